/*
 * Finds panels on the network by sending one UDP request and gathering the answers until the time
 * is up. The request asks for any device type and serial, so one broadcast can bring several
 * answers. Datagrams that do not decode are skipped.
 */
#include "client/Discovery.h"

#include "platform/FileDescriptor.h"
#include "protocol/Discovery.h"
#include "protocol/Frame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace client {

// False means that resolving or sending failed. Silence is not an error: the result is true and
// found is unchanged. New panels are appended to what found already holds.
bool discoverPanels(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout,
                    std::vector<DiscoveredPanel>& found, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &list); rc != 0) {
        error = "cannot resolve " + address + ": " + ::gai_strerror(rc);
        return false;
    }
    platform::FileDescriptor fd(::socket(list->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    bool sent = false;
    if (fd.valid()) {
        // Without this option Linux refuses to send to a broadcast address.
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        const auto request = protocol::encodeDiscoveryRequest(protocol::anyDeviceType, protocol::anySerial);
        sent = ::sendto(fd.get(), request.data(), request.size(), MSG_NOSIGNAL, list->ai_addr,
                        list->ai_addrlen) == static_cast<ssize_t>(request.size());
    }
    // The message is built before freeaddrinfo, which could change errno.
    if (!sent)
        error = "cannot send the discovery request to " + address + ": " + std::strerror(errno);
    ::freeaddrinfo(list);
    if (!sent)
        return false;

    // One deadline covers the whole wait, so a stream of answers cannot prolong it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            break;
        pollfd p{fd.get(), POLLIN, 0};
        // A timeout or an interrupting signal leads back to the deadline check, which decides
        // whether to go on.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        std::uint8_t buf[64];
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the call return the datagram's real length, so one longer than 64 bytes
        // is dropped instead of being decoded from its cut-off start.
        const ssize_t n =
            ::recvfrom(fd.get(), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0 || static_cast<std::size_t>(n) > sizeof buf)
            continue;
        const auto serial = protocol::decodeDiscoveryAnswer(std::span(buf, static_cast<std::size_t>(n)));
        if (!serial)
            continue;
        char host[NI_MAXHOST] = "";
        ::getnameinfo(reinterpret_cast<sockaddr*>(&from), fromLen, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST);
        const DiscoveredPanel panel{host, *serial};
        // A panel that answers twice from the same address is listed once.
        if (std::find(found.begin(), found.end(), panel) == found.end())
            found.push_back(panel);
    }
    return true;
}

} // namespace client
