#include "tls/TlsSession.h"

#include "tls/TlsConfigImpl.h"

#include <cerrno>
#include <mbedtls/net_sockets.h>
#include <string>
#include <sys/socket.h>

namespace tls {

struct TlsSession::Impl {
    mbedtls_ssl_context ssl;
    std::string peerIdentity; // the key's identity on a server with several keys, once the handshake is done
    std::string namedIdentity;
};

TlsSession::TlsSession(TlsConfig& config) : m_impl(std::make_unique<Impl>()), m_config(config) {
    mbedtls_ssl_init(&m_impl->ssl);
    m_ok = config.ok() && mbedtls_ssl_setup(&m_impl->ssl, &config.impl().conf) == 0;
    // No receive time-out: the socket is non-blocking and the owner's wait decides when to come back.
    mbedtls_ssl_set_bio(&m_impl->ssl, this, &TlsSession::sendCallback, &TlsSession::receiveCallback, nullptr);
}

TlsSession::~TlsSession() {
    mbedtls_ssl_free(&m_impl->ssl);
}

void TlsSession::bind(int fd) {
    m_fd = fd;
}

int TlsSession::sendCallback(void* self, const unsigned char* buf, std::size_t len) {
    const int fd = static_cast<TlsSession*>(self)->m_fd;
    if (fd < 0)
        return MBEDTLS_ERR_NET_SEND_FAILED;
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone must not end the program.
        const ssize_t n = ::send(fd, buf, len, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return MBEDTLS_ERR_SSL_WANT_WRITE;
        return errno == EPIPE || errno == ECONNRESET ? MBEDTLS_ERR_NET_CONN_RESET
                                                     : MBEDTLS_ERR_NET_SEND_FAILED;
    }
}

int TlsSession::receiveCallback(void* self, unsigned char* buf, std::size_t len) {
    const int fd = static_cast<TlsSession*>(self)->m_fd;
    if (fd < 0)
        return MBEDTLS_ERR_NET_RECV_FAILED;
    for (;;) {
        const ssize_t n = ::recv(fd, buf, len, 0);
        if (n >= 0)
            return static_cast<int>(n); // 0: the end of the stream, which the library reports
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return MBEDTLS_ERR_SSL_WANT_READ;
        return errno == ECONNRESET ? MBEDTLS_ERR_NET_CONN_RESET : MBEDTLS_ERR_NET_RECV_FAILED;
    }
}

namespace {

TlsStatus statusOf(int rc) {
    switch (rc) {
    case MBEDTLS_ERR_SSL_WANT_READ:
        return TlsStatus::WantRead;
    case MBEDTLS_ERR_SSL_WANT_WRITE:
        return TlsStatus::WantWrite;
    case MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY:
    case MBEDTLS_ERR_SSL_CONN_EOF:
    case MBEDTLS_ERR_NET_CONN_RESET:
        return TlsStatus::Closed;
    default:
        return TlsStatus::Failed;
    }
}

} // namespace

TlsStatus TlsSession::handshake() {
    if (!m_ok)
        return TlsStatus::Failed;
    if (m_handshakeDone)
        return TlsStatus::Ok;
    // The configuration's key callback, if any, runs inside this step and says which identity it chose.
    TlsConfig::Impl& config = m_config.impl();
    config.namedIdentity = &m_impl->namedIdentity;
    const int rc = mbedtls_ssl_handshake(&m_impl->ssl);
    config.namedIdentity = nullptr;
    if (rc == 0) {
        // Only a completed handshake proves the key of that identity.
        m_impl->peerIdentity = m_impl->namedIdentity;
        m_handshakeDone = true;
        return TlsStatus::Ok;
    }
    const TlsStatus s = statusOf(rc);
    // A peer that closes during the handshake has failed it.
    return s == TlsStatus::Closed ? TlsStatus::Failed : s;
}

TlsResult TlsSession::read(std::span<std::uint8_t> into) {
    if (!m_handshakeDone)
        return {TlsStatus::Failed, 0};
    if (into.empty())
        return {TlsStatus::Ok, 0};
    const int rc = mbedtls_ssl_read(&m_impl->ssl, into.data(), into.size());
    if (rc > 0)
        return {TlsStatus::Ok, static_cast<std::size_t>(rc)};
    if (rc == 0)
        return {TlsStatus::Closed, 0};
    return {statusOf(rc), 0};
}

TlsResult TlsSession::write(std::span<const std::uint8_t> bytes) {
    if (!m_handshakeDone)
        return {TlsStatus::Failed, 0};
    if (bytes.empty())
        return {TlsStatus::Ok, 0};
    const int rc = mbedtls_ssl_write(&m_impl->ssl, bytes.data(), bytes.size());
    if (rc >= 0)
        return {TlsStatus::Ok, static_cast<std::size_t>(rc)};
    const TlsStatus s = statusOf(rc);
    return {s == TlsStatus::Closed ? TlsStatus::Failed : s, 0};
}

std::size_t TlsSession::pending() const {
    return m_handshakeDone ? mbedtls_ssl_get_bytes_avail(&m_impl->ssl) : 0;
}

void TlsSession::closeNotify() {
    if (m_handshakeDone && m_fd >= 0)
        (void)mbedtls_ssl_close_notify(&m_impl->ssl);
}

std::string TlsSession::peerIdentity() const {
    return m_impl->peerIdentity;
}

void TlsSession::reset() {
    m_impl->peerIdentity.clear();
    m_impl->namedIdentity.clear();
    m_handshakeDone = false;
    m_fd = -1;
    if (m_ok)
        m_ok = mbedtls_ssl_session_reset(&m_impl->ssl) == 0;
}

} // namespace tls
