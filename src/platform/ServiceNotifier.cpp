#include "platform/ServiceNotifier.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

LinuxServiceNotifier::LinuxServiceNotifier(std::string socketPath) : m_path(std::move(socketPath)) {
    // An address that cannot fit sockaddr_un cannot be reached; such a notifier stays inactive.
    if (m_path.empty() || m_path.size() >= sizeof(sockaddr_un::sun_path))
        return;
    if (m_path[0] != '/' && m_path[0] != '@')
        return;
    m_socket.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

bool LinuxServiceNotifier::notify(std::string_view state) {
    if (!m_socket.valid() || state.empty())
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_path.data(), m_path.size());
    if (m_path[0] == '@')
        addr.sun_path[0] = '\0'; // abstract namespace: the name follows a zero byte
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_path.size());
    const ssize_t sent = ::sendto(m_socket.get(), state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&addr), len);
    return sent == static_cast<ssize_t>(state.size());
}

namespace {

std::string takeVariable(const char* name) {
    const char* v = std::getenv(name);
    std::string value = v ? v : "";
    ::unsetenv(name);
    return value;
}

std::int64_t parsePositive(const std::string& text) {
    std::int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v <= 0)
        return 0;
    return v;
}

} // namespace

ServiceEnvironment takeServiceEnvironment() {
    ServiceEnvironment env;
    env.notifySocket = takeVariable("NOTIFY_SOCKET");
    const std::string usec = takeVariable("WATCHDOG_USEC");
    const std::string pid = takeVariable("WATCHDOG_PID");
    // A watchdog meant for another process (the one that started us) is not ours to feed.
    if (!pid.empty() && parsePositive(pid) != static_cast<std::int64_t>(::getpid()))
        return env;
    env.watchdogUsec = parsePositive(usec);
    return env;
}

} // namespace platform
