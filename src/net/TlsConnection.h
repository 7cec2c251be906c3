#pragma once

#include "net/Connection.h"
#include "platform/FileDescriptor.h"
#include "tls/TlsConfig.h"
#include "tls/TlsSession.h"

#include <netinet/in.h>

namespace net {

// The byte stream of a TLS session over a non-blocking socket: a want-read or want-write of the TLS layer is
// WouldBlock; a close-notify or the end of the stream is Closed. Closing sends a close-notify as far as the
// socket takes it and resets the session for the next connection.
class TlsTransport final : public Transport {
public:
    // session: not owned; outlives the transport. fd: owned from here on.
    TlsTransport(tls::TlsSession& session, platform::FileDescriptor fd);
    ~TlsTransport() override { close(); }

    IoResult receive(std::span<std::uint8_t> into) override;
    IoResult send(std::span<const std::uint8_t> bytes) override;
    int handle() const override { return m_fd.get(); }
    void close() override;

private:
    tls::TlsSession& m_session;
    platform::FileDescriptor m_fd;
};

// A framed connection over TLS: the panel's end of the link to the remote server. One TLS session, set up
// once with the shared configuration, serves every connection in turn and is reset between them.
class TlsConnection final : public Connection {
public:
    enum class HandshakeResult { Done, WantRead, WantWrite, Failed };

    // pool, config: not owned; outlive the connection.
    TlsConnection(BufferPool& pool, tls::TlsConfig& config);
    // Closes while the session still exists (the transport uses it).
    ~TlsConnection() override { close(); }

    // Starts a TCP connection to address: Connecting, or Connected at once (the caller then runs the first
    // handshake step). False, and Closed, when no socket could be made or the attempt failed at once.
    // userTimeoutMs bounds how long sent data may stay unacknowledged before the system fails the socket.
    bool connect(const sockaddr_in& address, unsigned userTimeoutMs);
    // The attempt reported writable or readable: is it connected, or did it fail?
    bool completeConnect();
    // One step of the handshake; records which readiness the next step needs.
    HandshakeResult handshakeStep();

    bool handshakeDone() const { return m_session.handshakeDone(); }
    // Decrypted bytes waiting inside the session, readable without the socket.
    std::size_t pending() const { return m_session.pending(); }
    bool sessionReady() const { return m_session.ok(); }

    // What the last handshake step asked for; kept until the next step runs.
    bool wantRead = false;
    bool wantWrite = false;

private:
    tls::TlsSession m_session;
};

} // namespace net
