/*
 * Opens, accepts and queries IPv4 sockets through plain system calls. Both open functions share
 * bound(), which creates and binds the socket; the TCP one then adds listen(). Failures are
 * reported in the return value, as an invalid descriptor or a zero.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
namespace {

// address is already in network byte order and stored as it is; port is in host order and
// converted here.
FileDescriptor bound(int type, std::uint16_t port, std::uint32_t address) {
    FileDescriptor fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return {};
    const int one = 1;
    // Has to be set before bind() to influence it. UDP goes without, so binding a port that is
    // already taken fails instead of sharing it.
    if (type == SOCK_STREAM)
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return {};
    return fd;
}

} // namespace

FileDescriptor openTcpListener(std::uint16_t port, std::uint32_t address) {
    FileDescriptor fd = bound(SOCK_STREAM, port, address);
    if (fd.valid() && ::listen(fd.get(), SOMAXCONN) != 0)
        return {};
    return fd;
}

FileDescriptor openUdpSocket(std::uint16_t port) {
    return bound(SOCK_DGRAM, port, htonl(INADDR_ANY));
}

FileDescriptor acceptConnection(int listener, std::uint32_t& peerAddress) {
    // Starts zeroed, so after a failed accept the family is not AF_INET and peerAddress becomes 0.
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    // Accepted sockets do not inherit non-blocking on Linux; one client that stops reading must not block the
    // network thread.
    FileDescriptor fd(
        ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    peerAddress =
        from.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&from)->sin_addr.s_addr : 0;
    return fd;
}

// For a socket opened with port 0 this yields the port the system picked.
std::uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return 0;
    return ntohs(a.sin_port);
}

std::uint32_t boundAddress(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return 0;
    return a.sin_addr.s_addr;
}

} // namespace platform
