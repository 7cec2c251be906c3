#pragma once

#include "net/BufferPool.h"
#include "net/HostResolver.h"
#include "net/SocketSets.h"
#include "net/TlsConnection.h"
#include "platform/Clock.h"
#include "tls/TlsConfig.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace net {

// Where the remote server is and the key the panel proves itself with (from remote.conf).
struct RemoteSettings {
    std::string host;
    std::uint16_t port = 1978;
    tls::PskCredentials psk;
};

// The panel's one outgoing TLS link to the remote server, driven by the network loop: connect, handshake,
// one hello per connection, then frames as on a LAN connection, state events while up and keep-alives. Any
// failure resets the link; the next attempt waits 1 s, doubling up to 60 s, and a hello sent on an
// established link brings the wait back to 1 s. Only the network thread uses it.
class RemoteLink {
public:
    static constexpr std::int64_t connectLimitMs = 30'000; // TCP connect plus handshake
    static constexpr std::int64_t firstRetryMs = 1'000;
    static constexpr std::int64_t maxRetryMs = 60'000;
    static constexpr unsigned userTimeoutMs = 90'000; // unacknowledged data fails the socket

    // pool, clock: not owned; outlive the link.
    RemoteLink(BufferPool& pool, platform::Clock& clock, RemoteSettings settings);

    // Once a pass while remote access is on: connect when closed and the retry time has come, give up on an
    // attempt that has taken too long, send the hello when the handshake is done.
    void step(std::uint32_t serial);
    // Remote access is off: close without counting it as a failure.
    void disconnect();

    void addToSelectSets(SocketSets& sets);
    // Decrypted bytes are waiting in the TLS layer: the next wait must not sleep, and handleSelect reads them
    // whatever the socket says.
    bool readyWithoutWait() const;
    void handleSelect(const SocketSets& ready, FrameHandler& handler);

    // Queues a state event (its 12-byte payload) while up; false when nothing was sent.
    bool sendEvent(std::span<const std::uint8_t> event);
    // Queues a keep-alive while up; false when queueing failed (the link has been reset).
    bool sendKeepAlive();

    bool isUp() const;
    const std::string& host() const { return m_settings.host; }
    const Connection& connection() const { return m_conn; }
    bool configured() const { return m_config.ok(); }
    // Connections started so far (tests and the status of a link that keeps failing).
    std::uint64_t attempts() const { return m_attempts; }
    std::int64_t retryDelayMs() const { return m_retryMs; }

private:
    void fail();
    void handshake();

    BufferPool& m_pool;
    platform::Clock& m_clock;
    RemoteSettings m_settings;
    tls::TlsConfig m_config;
    TlsConnection m_conn;
    HostResolver m_resolver;
    bool m_resolving = false;
    bool m_helloSent = false;
    std::int64_t m_attemptStartMs = 0;
    std::int64_t m_nextAttemptMs = 0;
    std::int64_t m_retryMs = firstRetryMs;
    std::uint64_t m_attempts = 0;
};

} // namespace net
