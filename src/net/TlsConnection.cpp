/*
 * Runs a TLS session over a TCP socket beneath the framed Connection. connect opens the socket and
 * attaches a TlsTransport, completeConnect checks the outcome of a pending TCP connect, and
 * handshakeStep is repeated until it reports Done. The transport then carries the decrypted bytes,
 * and closing it readies the session for the next connect.
 */
#include "net/TlsConnection.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace net {

TlsTransport::TlsTransport(tls::TlsSession& session, platform::FileDescriptor fd)
    : m_session(session), m_fd(std::move(fd)) {
    m_session.bind(m_fd.get());
}

namespace {

IoResult ioOf(const tls::TlsResult& r) {
    switch (r.status) {
    case tls::TlsStatus::Ok:
        return {IoStatus::Ok, r.count};
    case tls::TlsStatus::WantRead:
    case tls::TlsStatus::WantWrite:
        return {IoStatus::WouldBlock, 0};
    case tls::TlsStatus::Closed:
        return {IoStatus::Closed, 0};
    case tls::TlsStatus::Failed:
        break;
    }
    return {IoStatus::Error, 0};
}

} // namespace

IoResult TlsTransport::receive(std::span<std::uint8_t> into) {
    if (!m_fd.valid())
        return {IoStatus::Error, 0};
    return ioOf(m_session.read(into));
}

IoResult TlsTransport::send(std::span<const std::uint8_t> bytes) {
    if (!m_fd.valid())
        return {IoStatus::Error, 0};
    const IoResult r = ioOf(m_session.write(bytes));
    // IoStatus::Closed is meant for reads only, so a stream found closed while sending is reported
    // as Error.
    return r.status == IoStatus::Closed ? IoResult{IoStatus::Error, 0} : r;
}

void TlsTransport::close() {
    // The destructor closes again; without this check a second close would reset a session that a
    // later transport may already have bound.
    if (!m_fd.valid())
        return;
    // The close-notify needs both the live session and the open socket, so it goes first and the
    // descriptor last.
    m_session.closeNotify();
    m_session.reset();
    m_fd.reset();
}

TlsConnection::TlsConnection(BufferPool& pool, tls::TlsConfig& config)
    : Connection(pool, nullptr, ConnectionState::Closed), m_session(config) {}

bool TlsConnection::connect(const sockaddr_in& address, unsigned userTimeoutMs) {
    wantRead = wantWrite = false;
    platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return false;
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Keep-alives that go unanswered fail the socket after this long instead of the system's many minutes.
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
    int rc = 0;
    do
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect. On other errors fd closes the
    // socket as it goes out of scope.
    if (rc != 0 && errno != EINPROGRESS)
        return false;
    // Building the transport binds the shared session to the new socket, so the previous transport
    // must be closed by now: closing it later would reset the session under the new one.
    attach(std::make_unique<TlsTransport>(m_session, std::move(fd)),
           rc == 0 ? ConnectionState::Connected : ConnectionState::Connecting);
    return true;
}

bool TlsConnection::completeConnect() {
    if (state() != ConnectionState::Connecting)
        return state() == ConnectionState::Connected;
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the outcome of the connect. It is also 0 while the attempt is still pending,
    // so call this only after the socket was reported ready.
    if (::getsockopt(handle(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return false;
    markConnected();
    return true;
}

TlsConnection::HandshakeResult TlsConnection::handshakeStep() {
    // Cleared first, so that neither flag stays set after Done or Failed.
    wantRead = wantWrite = false;
    switch (m_session.handshake()) {
    case tls::TlsStatus::Ok:
        return HandshakeResult::Done;
    case tls::TlsStatus::WantRead:
        wantRead = true;
        return HandshakeResult::WantRead;
    case tls::TlsStatus::WantWrite:
        wantWrite = true;
        return HandshakeResult::WantWrite;
    case tls::TlsStatus::Closed:
    case tls::TlsStatus::Failed:
        break;
    }
    return HandshakeResult::Failed;
}

} // namespace net
