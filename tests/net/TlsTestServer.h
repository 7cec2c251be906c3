/*
 * Lets a test play the server end of a TLS-PSK connection without a second thread. The constructor
 * opens the listening socket and publishes its port; acceptTcp() then takes one connection and
 * builds the session that handshake(), nextFrame() and send() work on. Sockets are non-blocking,
 * so each of these retries in short polls until its deadline. Received bytes collect in one frame
 * reader, which close() empties together with the session and the descriptor.
 */
#pragma once

// A TLS-PSK server on a loopback port, driven by the test's own thread: it accepts the panel's link, finishes
// the handshake and exchanges frames, each step bounded in time.
#include "platform/FileDescriptor.h"
#include "protocol/Frame.h"
#include "tls/TlsConfig.h"
#include "tls/TlsSession.h"

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace nettest {

// The 32 key bytes all equal fill, so testKey(0x11) and testKey() share an identity but differ in
// key.
inline tls::PskCredentials testKey(std::uint8_t fill = 0x5A, std::string identity = "panel-model1") {
    return {std::move(identity), std::vector<std::uint8_t>(32, fill)};
}

// Holds one link at a time. handshake() and send() use the session unchecked, so acceptTcp() must
// have returned true before them.
class TlsTestServer {
public:
    using Clock = std::chrono::steady_clock;

    explicit TlsTestServer(const tls::PskCredentials& key) : m_config(tls::Role::Server, key) {
        m_listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address asks for port 0, so the kernel picks a free one at bind;
        // getsockname() reads it back.
        socklen_t len = sizeof a;
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listener.get(), 8);
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }

    // Accepts the next TCP connection within the limit (no handshake yet).
    bool acceptTcp(std::chrono::milliseconds limit) {
        // Drops the previous link first, even if no new connection arrives in time.
        close();
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd p{m_listener.get(), POLLIN, 0};
            // Waiting in 20 ms slices lets the loop look at the deadline again.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            m_fd.reset(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (m_fd.valid()) {
                m_session = std::make_unique<tls::TlsSession>(m_config);
                m_session->bind(m_fd.get());
                ++accepted;
                return true;
            }
        }
        return false;
    }

    // Runs the handshake to its end within the limit: Ok, Failed, or WantRead on time-out.
    tls::TlsStatus handshake(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const tls::TlsStatus s = m_session->handshake();
            if (s != tls::TlsStatus::WantRead && s != tls::TlsStatus::WantWrite)
                return s;
            if (Clock::now() >= deadline)
                return s;
            pollfd p{m_fd.get(), short(s == tls::TlsStatus::WantRead ? POLLIN : POLLOUT), 0};
            ::poll(&p, 1, 20);
        }
    }

    // Each half gets the full limit, so with the default the call can take about ten seconds.
    bool acceptLink(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return acceptTcp(limit) && handshake(limit) == tls::TlsStatus::Ok;
    }

    // The next whole frame from the panel within the limit.
    std::optional<protocol::FrameReader::Frame> nextFrame(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            // Buffered frames come first: one read may bring several, and they are returned even
            // when the limit is already used up.
            if (auto f = m_reader.next())
                return f;
            if (!m_session || Clock::now() >= deadline)
                return std::nullopt;
            std::uint8_t buf[600];
            const tls::TlsResult r = m_session->read(buf);
            if (r.status == tls::TlsStatus::Ok) {
                m_reader.feed(std::span(buf, r.count));
                continue;
            }
            if (r.status == tls::TlsStatus::Closed || r.status == tls::TlsStatus::Failed) {
                peerClosed = true;
                return std::nullopt;
            }
            pollfd p{m_fd.get(), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }

    // The next frame that is not a keep-alive.
    std::optional<protocol::FrameReader::Frame> nextNonKeepAlive(std::chrono::milliseconds limit) {
        for (;;) {
            auto f = nextFrame(limit);
            if (!f || !(f->kind == protocol::kind::keepAlive))
                return f;
        }
    }

    // Sends the bytes as one TLS write: several frames then travel in one record.
    bool send(const std::vector<std::uint8_t>& bytes) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            const tls::TlsResult r = m_session->write(bytes);
            // A write that took only part of the bytes counts as failure; the rest is not sent.
            if (r.status == tls::TlsStatus::Ok)
                return r.count == bytes.size();
            if (r.status != tls::TlsStatus::WantWrite && r.status != tls::TlsStatus::WantRead)
                return false;
            pollfd p{m_fd.get(), POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
        return false;
    }

    void close() {
        // The close notice needs the session and its socket, so it goes out before either is
        // released.
        if (m_session)
            m_session->closeNotify();
        m_session.reset();
        m_fd.reset();
        // A fresh reader keeps half a frame of the old link from running into the next one.
        m_reader = {};
    }

    std::uint16_t port = 0;
    int accepted = 0;
    // Set when a read ends in Closed or Failed; close() and a new accept leave it set.
    bool peerClosed = false;

private:
    tls::TlsConfig m_config;
    platform::FileDescriptor m_listener;
    platform::FileDescriptor m_fd;
    // Declared after the configuration and the descriptor it uses, so it is destroyed before them.
    std::unique_ptr<tls::TlsSession> m_session;
    protocol::FrameReader m_reader;
};

} // namespace nettest
