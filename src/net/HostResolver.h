#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace net {

// Turns a host name into an IPv4 address without holding up the network thread: a dotted address is taken
// at once, a name is looked up on a helper thread whose answer a later pass picks up. One lookup at a time.
class HostResolver {
public:
    enum class State { Idle, Running, Done, Failed };

    HostResolver() = default;
    // A lookup still running is left to finish on its own; its answer is then dropped.
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    // Starts looking up host for port unless a lookup is running. False when no helper thread could be had.
    bool start(const std::string& host, std::uint16_t port);
    // Running while the helper works; Done (address filled in) or Failed once, after which it is Idle again.
    State poll(sockaddr_in& address);

private:
    struct Job;
    std::shared_ptr<Job> m_job;
};

} // namespace net
