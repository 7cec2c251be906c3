#pragma once

#include "platform/FileDescriptor.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The service manager's notify channel (systemd's NOTIFY_SOCKET): readiness, stopping and the watchdog's
// keep-alive, one datagram each. Without a manager every call does nothing.
class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;
    // Sends one state line such as "READY=1", "WATCHDOG=1" or "STOPPING=1". False when there is no manager or
    // the datagram could not be sent; a manager that misses one simply sees the next. Any thread.
    virtual bool notify(std::string_view state) = 0;
};

// The notify datagrams on Linux: to a UNIX datagram socket given by a path, or by "@name" for an abstract
// socket, through one close-on-exec socket of our own.
class LinuxServiceNotifier final : public ServiceNotifier {
public:
    // socketPath: empty when the program does not run under a manager.
    explicit LinuxServiceNotifier(std::string socketPath);
    bool notify(std::string_view state) override;
    bool active() const { return m_socket.valid(); }

private:
    std::string m_path;
    FileDescriptor m_socket;
};

// What the service manager told the program through its environment when it started it.
struct ServiceEnvironment {
    std::string notifySocket;      // NOTIFY_SOCKET; empty: not run by a manager
    std::int64_t watchdogUsec = 0; // the watchdog time-out when it watches this process; 0: none
};

// Reads the manager's variables and removes them from the environment, so that programs started later (a
// restart command, the service tool) cannot speak to the manager in the panel's name. Call it before any
// other thread exists: the environment is not thread-safe.
ServiceEnvironment takeServiceEnvironment();

} // namespace platform
