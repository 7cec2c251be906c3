#pragma once

#include "platform/FileDescriptor.h"
#include "platform/SystemClock.h"
#include "protocol/Frame.h"
#include "protocol/Relay.h"
#include "tevo-relay/PanelKeys.h"
#include "tevo-relay/RelayRouting.h"
#include "tls/TlsConfig.h"
#include "tls/TlsSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace relay {

struct RelaySettings {
    std::string listenAddress = "0.0.0.0";                     // IPv4 address both ports are bound to
    std::uint16_t panelPort = protocol::defaultRelayPanelPort; // 0: any free port (tests)
    std::uint16_t appPort = protocol::defaultRelayAppPort;     // 0: any free port (tests)
    std::size_t maxPanels = 64;
    std::size_t maxApps = 64;
    // A peer must finish its handshake and say hello (a panel) or name its panel (an application) in this
    // time.
    std::chrono::milliseconds helloTimeout{10'000};
    // A panel sends a keep-alive every 30 s; one not heard from for this long is gone.
    std::chrono::milliseconds panelSilence{100'000};
};

// The relay server: panels keep a TLS link on one port and say hello with their serial; applications connect
// over TLS to the other port with a key of their own, name a serial, and from then on their frames go to
// that panel and its replies and state events come back unchanged. The panel checks every login itself; the
// relay remembers which application a login reply belongs to and passes commands on only for applications
// whose login the panel accepted, so one application's login never lets another in. Everything is bounded:
// peers, frames (a header announcing more than 250 bytes drops the peer), queued output, the time to say
// hello. One thread runs everything; stop() may be called from any thread.
class RelayServer : private RelayRouting::Wire {
public:
    // One line of news for the owner (panels coming and going); never holds a key.
    using Log = std::function<void(const std::string&)>;

    // One key shared by every panel (one household's own relay).
    RelayServer(RelaySettings settings, const tls::PskCredentials& panelKey,
                const tls::PskCredentials& appKey, Log log = {});
    // Each panel with a key of its own, accepted only for the serial it belongs to.
    RelayServer(RelaySettings settings, const std::vector<PanelKey>& panelKeys,
                const tls::PskCredentials& appKey, Log log = {});
    ~RelayServer() override;
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds both ports; false with a reason when a port cannot be had or a key cannot be used.
    bool open(std::string& error);
    // Serves until stop().
    void run();
    // One pass: wait at most waitMs, then serve what is ready.
    void pass(int waitMs);
    // Ends run() at once; any thread.
    void stop();

    std::uint16_t panelPort() const;
    std::uint16_t appPort() const;
    std::size_t panelCount() const;
    std::size_t appCount() const;
    // Serials of the panels that have said hello.
    std::vector<std::uint32_t> panels() const;

    // Queued output a peer may have before it is dropped as one that does not read.
    static constexpr std::size_t maxQueuedBytes = 64 * protocol::maxFrame;
    // Connections on one port that have not finished their handshake and said hello (a panel) or joined a
    // panel (an application): they never count against --max-panels or --max-apps, and have a budget of
    // their own, so that clients without a key can never take the places of those with one. A newcomer
    // beyond it takes the place of the oldest such connection, from its own address first.
    static constexpr std::size_t maxPending = 16;
    static constexpr std::size_t maxPendingPerAddress = 4;
    // Replies a panel may owe at once; an application that asks for more is dropped.
    static constexpr std::size_t maxOutstanding = RelayRouting::maxOutstanding;

private:
    struct Peer;

    void accept(PeerRole role);
    void serve(Peer& p, short revents);
    void handshake(Peer& p);
    void readFrames(Peer& p);
    void flush(Peer& p);
    void drop(Peer& p, const std::string& why = {});
    void sweep();

    // What the routing asks of the TLS links.
    void send(RoutedPeer& p, protocol::MessageKind kind, std::span<const std::uint8_t> payload) override;
    void closeWhenSent(RoutedPeer& p) override;
    void closed(RoutedPeer& p) override;
    void say(const std::string& line) override;

    RelaySettings m_settings;
    std::unique_ptr<tls::TlsConfig> m_panelConfig;
    std::map<std::string, std::uint32_t> m_serialOfKey; // with a key per panel
    tls::TlsConfig m_appConfig;
    Log m_log;
    platform::FileDescriptor m_panelListener;
    platform::FileDescriptor m_appListener;
    platform::FileDescriptor m_wake; // eventfd: stop()
    platform::SystemClock m_clock;
    RelayRouting m_routing{*this, m_clock};
    std::atomic<bool> m_stopping{false};
};

} // namespace relay
