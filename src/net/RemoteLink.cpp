/*
 * Keeps one outgoing TLS connection to the configured server alive, without blocking on the name
 * lookup. step() starts lookups and connections, enforces the time limit and sends the hello;
 * addToSelectSets() and handleSelect() carry the connect and handshake forward around the caller's
 * wait. Failures at each stage end in fail(), which closes the connection and sets the time before
 * which step() will not try again.
 */
#include "net/RemoteLink.h"

#include "protocol/Messages.h"

#include <algorithm>

namespace net {

// Members are initialised in order of declaration, so m_settings must be declared before m_config,
// which reads the key from it, and m_config before m_conn.
RemoteLink::RemoteLink(BufferPool& pool, platform::Clock& clock, RemoteSettings settings)
    : m_pool(pool), m_clock(clock), m_settings(std::move(settings)),
      m_config(tls::Role::Client, m_settings.psk), m_conn(pool, m_config) {
    // The configuration keeps its own copy of the key.
    m_settings.psk.clear();
}

// Leaves the retry time and a running lookup alone: a deliberate disconnect adds no delay, and a
// later step() picks the lookup up again.
void RemoteLink::disconnect() {
    m_conn.close();
    m_conn.wantRead = m_conn.wantWrite = false;
    m_helloSent = false;
}

void RemoteLink::fail() {
    disconnect();
    // The current delay is used before it is doubled, so failures after a good connection wait
    // firstRetryMs, then twice that, and so on up to maxRetryMs.
    m_nextAttemptMs = m_clock.monotonicMs() + m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, maxRetryMs);
}

void RemoteLink::handshake() {
    if (m_conn.handshakeStep() == TlsConnection::HandshakeResult::Failed)
        fail();
}

void RemoteLink::step(std::uint32_t serial) {
    const std::int64_t now = m_clock.monotonicMs();
    // The hello belongs to one connection; this also covers a connection that closed without going
    // through disconnect().
    if (m_conn.state() != ConnectionState::Connected)
        m_helloSent = false;
    if (m_conn.state() == ConnectionState::Closed) {
        if (now < m_nextAttemptMs || !m_conn.sessionReady())
            return;
        // The flag carries a lookup over several calls: while it runs, step() returns and the next
        // call polls it instead of starting another.
        if (!m_resolving) {
            if (!m_resolver.start(m_settings.host, m_settings.port))
                return fail();
            m_resolving = true;
        }
        sockaddr_in address{};
        switch (m_resolver.poll(address)) {
        case HostResolver::State::Idle:
        case HostResolver::State::Running:
            return;
        case HostResolver::State::Failed:
            m_resolving = false;
            return fail();
        case HostResolver::State::Done:
            m_resolving = false;
            break;
        }
        ++m_attempts;
        // Taken once the address is known, so time spent on the lookup does not count towards
        // connectLimitMs.
        m_attemptStartMs = now;
        if (!m_conn.connect(address, userTimeoutMs))
            return fail();
        // A connect that completes at once starts its handshake here; otherwise handleSelect()
        // does so when the socket reports.
        if (m_conn.state() == ConnectionState::Connected)
            handshake();
        return;
    }
    // An attempt that neither completes nor fails is not left hanging.
    if (!m_conn.handshakeDone()) {
        // The handshake is also not done while still connecting, so one limit covers both phases
        // together.
        if (now - m_attemptStartMs >= connectLimitMs)
            fail();
        return;
    }
    if (m_conn.state() == ConnectionState::Connected && !m_helloSent) {
        const auto hello = protocol::encodeHello(serial);
        if (m_conn.sendFrame(protocol::kind::hello, hello) == SendResult::Failed)
            return fail();
        m_helloSent = true;
        // The delay is reset only here, so a server that accepts connections but fails the
        // handshake still meets growing waits.
        m_retryMs = firstRetryMs;
    }
}

void RemoteLink::addToSelectSets(SocketSets& sets) {
    const int h = m_conn.handle();
    if (h < 0)
        return;
    if (m_conn.state() == ConnectionState::Connecting || m_conn.handshakeDone()) {
        m_conn.addToSelectSets(sets);
        return;
    }
    // Handshaking: wait for what the last step asked for. The flags stay until the next step runs, so a wait
    // that times out or is woken by another socket registers them again.
    sets.add(SocketSets::Error, h);
    if (m_conn.wantWrite)
        sets.add(SocketSets::Writable, h);
    if (m_conn.wantRead)
        sets.add(SocketSets::Readable, h);
}

bool RemoteLink::readyWithoutWait() const {
    return m_conn.handle() >= 0 && m_conn.handshakeDone() && m_conn.pending() > 0;
}

void RemoteLink::handleSelect(const SocketSets& ready, FrameHandler& handler) {
    const int h = m_conn.handle();
    if (h < 0)
        return;
    if (m_conn.handshakeDone()) {
        SocketSets seen = ready;
        // Bytes already decrypted do not show up in the socket's readiness, so Readable is added
        // to a copy of the sets to have them read.
        if (m_conn.pending() > 0)
            seen.add(SocketSets::Readable, h);
        if (m_conn.handleSelect(seen, handler) == Verdict::Drop)
            fail();
        return;
    }
    if (ready.contains(SocketSets::Error, h))
        return fail();
    if (!ready.contains(SocketSets::Writable, h) && !ready.contains(SocketSets::Readable, h))
        return;
    // Runs on every handshake round, not just the first one after connecting.
    if (!m_conn.completeConnect())
        return fail();
    handshake();
}

// An event is dropped, not queued, when the link is not up; false tells the caller so.
bool RemoteLink::sendEvent(std::span<const std::uint8_t> event) {
    if (!isUp())
        return false;
    if (m_conn.sendFrame(protocol::kind::stateEvent, event) == SendResult::Failed) {
        fail();
        return false;
    }
    return true;
}

bool RemoteLink::sendKeepAlive() {
    if (m_conn.state() != ConnectionState::Connected || !m_conn.handshakeDone())
        return false;
    if (m_conn.sendFrame(protocol::kind::keepAlive, {}) == SendResult::Failed) {
        fail();
        return false;
    }
    return true;
}

bool RemoteLink::isUp() const {
    // Requiring the hello keeps sendEvent() from putting a state event on the connection ahead of
    // it.
    return m_conn.state() == ConnectionState::Connected && m_conn.handshakeDone() && m_helloSent;
}

} // namespace net
