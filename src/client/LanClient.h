#pragma once

#include "platform/FileDescriptor.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "tls/TlsConfig.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tls {
class TlsSession;
}

namespace client {

// A relay's address for applications, as HOST[:PORT] on a command line.
struct RelayAddress {
    std::string host;
    std::uint16_t port = 0;
};
// Parses HOST, HOST:PORT, [IPV6] or [IPV6]:PORT; the port defaults to defaultPort. Empty when malformed.
std::optional<RelayAddress> parseRelayAddress(const std::string& text, std::uint16_t defaultPort);

// A blocking client of the panel's framed protocol, for tools and tests: straight to a panel over TCP on the
// home network, or through a relay over TLS with a pre-shared key. Once connected both work alike: log in,
// run commands, watch events. Every call waits at most its time-out. State events that arrive while a reply
// is awaited are kept for nextEvent.
class LanClient {
public:
    using Timeout = std::chrono::milliseconds;

    LanClient();
    ~LanClient();
    LanClient(const LanClient&) = delete;
    LanClient& operator=(const LanClient&) = delete;

    // Straight to a panel: resolves host (a name, an IPv4 or an IPv6 address) and connects. On failure error
    // says why.
    bool connect(const std::string& host, std::uint16_t port, Timeout timeout, std::string& error);
    // Through a relay: connects to its application port, proves the key in a TLS handshake and asks for the
    // panel with this serial. The panel still wants its own login afterwards. On failure error says why (the
    // key itself is never part of it).
    bool connectThroughRelay(const RelayAddress& relay, const tls::PskCredentials& key, std::uint32_t serial,
                             Timeout timeout, std::string& error);
    bool connected() const { return m_fd.valid(); }
    void close();

    // The panel's answer to a login; empty when none came (error says why).
    std::optional<protocol::LoginResult> login(std::uint32_t serial, std::uint32_t password, Timeout timeout,
                                               std::string& error);
    // Runs one command and waits for its reply.
    std::optional<protocol::CommandReply> command(protocol::CommandCode code,
                                                  std::span<const std::uint8_t> args, Timeout timeout,
                                                  std::string& error);
    // The next state event; empty on time-out or a lost connection (error says which).
    std::optional<protocol::StateEvent> nextEvent(Timeout timeout, std::string& error);

    // Hands the connected socket of a direct connection over to the caller (benchmarks drive many at once);
    // the client is then closed. -1 for a connection through a relay.
    int releaseDescriptor();

    // Sends raw bytes (tests use it to misbehave).
    bool sendBytes(std::span<const std::uint8_t> bytes);

private:
    // Moves bytes over the socket, or through the TLS session when there is one; both wait until the
    // deadline.
    enum class Io { Ok, TimedOut, Closed };
    Io receiveSome(std::span<std::uint8_t> into, std::size_t& got,
                   std::chrono::steady_clock::time_point deadline);
    bool sendFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload);
    // Waits until a frame of kind arrives; state events are set aside on the way.
    std::optional<protocol::FrameReader::Frame> awaitFrame(protocol::MessageKind kind, Timeout timeout,
                                                           std::string& error);

    platform::FileDescriptor m_fd;
    // Through a relay only.
    std::unique_ptr<tls::TlsConfig> m_tlsConfig;
    std::unique_ptr<tls::TlsSession> m_tls;
    protocol::FrameReader m_reader;
    std::deque<protocol::StateEvent> m_events;
};

} // namespace client
