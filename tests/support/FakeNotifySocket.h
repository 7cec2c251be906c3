#pragma once

// Plays the service manager's end of the notify channel: a UNIX datagram socket bound in a private folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

class FakeNotifySocket {
public:
    // name: a file name in the temporary folder, unique per test process.
    explicit FakeNotifySocket(const std::string& name) {
        m_path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove(m_path);
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        m_path.native().copy(addr.sun_path, sizeof addr.sun_path - 1);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~FakeNotifySocket() {
        ::close(m_fd);
        std::filesystem::remove(m_path);
    }
    FakeNotifySocket(const FakeNotifySocket&) = delete;
    FakeNotifySocket& operator=(const FakeNotifySocket&) = delete;

    bool bound() const { return m_bound; }
    std::string path() const { return m_path.string(); }

    // The next datagram within the time-out.
    std::optional<std::string> receive(std::chrono::milliseconds timeout) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        char buf[512];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0)
            return std::nullopt;
        return std::string(buf, static_cast<std::size_t>(n));
    }
    // Drops whatever arrived so far; returns how many datagrams that was.
    int drain() {
        int n = 0;
        while (receive(std::chrono::milliseconds(0)))
            ++n;
        return n;
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace testsupport
