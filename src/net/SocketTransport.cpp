/*
 * Moves bytes through a non-blocking socket and turns the outcome of each system call into an
 * IoStatus, so callers need not look at errno.
 */
#include "net/SocketTransport.h"

#include <cerrno>
#include <sys/socket.h>

namespace net {
namespace {

bool wouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}

} // namespace

IoResult SocketTransport::receive(std::span<std::uint8_t> into) {
    if (!m_fd.valid())
        return {IoStatus::Error, 0};
    for (;;) {
        const ssize_t n = ::recv(m_fd.get(), into.data(), into.size(), 0);
        if (n > 0)
            return {IoStatus::Ok, static_cast<std::size_t>(n)};
        // recv also returns 0 for an empty buffer, which says nothing about the peer, so only a
        // non-empty read reports Closed.
        if (n == 0)
            return {into.empty() ? IoStatus::Ok : IoStatus::Closed, 0};
        if (errno == EINTR)
            continue;
        return {wouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Error, 0};
    }
}

IoResult SocketTransport::send(std::span<const std::uint8_t> bytes) {
    if (!m_fd.valid())
        return {IoStatus::Error, 0};
    for (;;) {
        const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0)
            return {IoStatus::Ok, static_cast<std::size_t>(n)};
        // The signal came before any byte moved, so repeating the call sends nothing twice.
        if (errno == EINTR)
            continue;
        return {wouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Error, 0};
    }
}

} // namespace net
