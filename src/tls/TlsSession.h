#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tls {

class TlsConfig;

enum class TlsStatus {
    Ok,        // done, or count bytes moved
    WantRead,  // call again once the socket is readable
    WantWrite, // call again once the socket is writable
    Closed,    // the peer ended the session (close-notify or end of stream)
    Failed,    // the handshake failed (for example another key) or the session broke
};

struct TlsResult {
    TlsStatus status = TlsStatus::Failed;
    std::size_t count = 0;
};

// One TLS session over a non-blocking stream socket. It never waits: every step that cannot go on says which
// readiness it needs. Set up once with a configuration; reset() makes it ready for the next connection
// without building it again.
class TlsSession {
public:
    // config: not owned; outlives the session.
    explicit TlsSession(TlsConfig& config);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    bool ok() const { return m_ok; }

    // The socket the session reads and writes (not owned); -1 detaches it.
    void bind(int fd);
    int boundFd() const { return m_fd; }

    // One step of the handshake; Ok once it is complete.
    TlsStatus handshake();
    bool handshakeDone() const { return m_handshakeDone; }

    // Plain bytes in and out, after the handshake. A read of 0 bytes never comes back as Ok: the end of the
    // stream is Closed.
    TlsResult read(std::span<std::uint8_t> into);
    TlsResult write(std::span<const std::uint8_t> bytes);
    // Plain bytes already decrypted and waiting inside the session: readable without the socket.
    std::size_t pending() const;

    // Tells the peer, as far as the socket takes it now, that the session ends. Never waits.
    void closeNotify();
    // Forgets the connection: ready for a new handshake on another socket.
    void reset();

    // The identity whose key the peer proved, on a server configured with several keys; empty otherwise.
    std::string peerIdentity() const;

private:
    static int sendCallback(void* self, const unsigned char* buf, std::size_t len);
    static int receiveCallback(void* self, unsigned char* buf, std::size_t len);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    TlsConfig& m_config;
    int m_fd = -1;
    bool m_ok = false;
    bool m_handshakeDone = false;
};

} // namespace tls
