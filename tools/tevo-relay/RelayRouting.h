#pragma once

#include "net/LoginLimiter.h"
#include "platform/Clock.h"
#include "protocol/Frame.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace relay {

enum class PeerRole { Panel, App };

// What the relay knows of one connection apart from its transport: who it is and where its frames go.
struct RoutedPeer {
    virtual ~RoutedPeer();

    PeerRole role = PeerRole::Panel;
    std::uint64_t id = 0;
    std::string address;
    std::uint32_t ipv4 = 0; // the peer's address in network order, for the login limit
    protocol::FrameReader reader;
    bool dead = false;
    using Bytes = std::vector<std::uint8_t>;

    // A panel: its serial once it said hello, and the replies it owes, in order. The relay asks some itself:
    // an application's login again (its own login is not the link's current one) and a probe that the link's
    // login still holds before state events go out.
    enum class Purpose { Forward, Relogin, Probe };
    struct Awaited {
        std::uint64_t app;
        protocol::MessageKind reply;
        Purpose purpose = Purpose::Forward;
        Bytes login; // the login request, for a login
    };
    std::optional<std::uint32_t> serial;
    // With a key of its own: the identity of that key and the only serial it may say hello as.
    std::string keyIdentity;
    std::optional<std::uint32_t> keySerial;
    std::deque<Awaited> awaited;
    // The login the panel was last seen to accept on its link; empty once it answered NOT_LOGGED_IN.
    std::optional<Bytes> linkLogin;
    std::deque<Bytes> heldEvents; // state events waiting for the probe
    bool verifying = false;
    std::unique_ptr<net::LoginLimiter> limiter; // wrong logins of its applications

    // An application: the panel it joined, whether that panel accepted its login and the login itself (in
    // memory for the connection only), and what waits for its login to be sent again.
    std::optional<std::uint64_t> panel;
    bool loggedIn = false;
    Bytes credentials;
    bool relogging = false;
    std::deque<std::pair<protocol::MessageKind, Bytes>> held;
};

// The relay's decisions on the bytes its peers send: hellos, an application's choice of panel, which frames
// pass to whom and which peers are dropped. It owns the peers and never touches a socket; the transport it
// is given carries out what it decides, so the same decisions run over TLS in the relay and over nothing in
// its fuzz target.
class RelayRouting {
public:
    class Wire {
    public:
        virtual ~Wire() = default;
        // Queues a frame for a peer; a dead peer gets nothing. May drop the peer (one that does not read).
        virtual void send(RoutedPeer& p, protocol::MessageKind kind,
                          std::span<const std::uint8_t> payload) = 0;
        // The peer is to be closed once what is queued for it is out.
        virtual void closeWhenSent(RoutedPeer& p) = 0;
        // The peer was dropped; its transport ends now.
        virtual void closed(RoutedPeer& p) = 0;
        // One line of news for the owner; never holds a key.
        virtual void say(const std::string& line) = 0;
    };

    // clock: not owned; outlives the routing.
    RelayRouting(Wire& wire, platform::Clock& clock) : m_wire(wire), m_clock(clock) {}

    // Takes a new connection and gives it its id.
    RoutedPeer& add(std::unique_ptr<RoutedPeer> peer);
    // Bytes a peer sent: every whole frame in them is acted on.
    void received(RoutedPeer& p, std::span<const std::uint8_t> bytes);
    void drop(RoutedPeer& p, const std::string& why = {});
    RoutedPeer* find(std::uint64_t id);
    // Forgets the dropped peers.
    void removeDead();

    std::list<std::unique_ptr<RoutedPeer>>& peers() { return m_peers; }
    std::size_t count(PeerRole role) const;
    // Panels that said hello, applications that joined a panel.
    std::size_t greeted(PeerRole role) const;
    static bool isGreeted(const RoutedPeer& p) {
        return p.role == PeerRole::Panel ? p.serial.has_value() : p.panel.has_value();
    }
    // How many panels and applications may have greeted at once; beyond that a panel's hello ends it and an
    // application is answered "full".
    void setLimits(std::size_t maxPanels, std::size_t maxApps) {
        m_maxPanels = maxPanels;
        m_maxApps = maxApps;
    }
    // Serials of the panels that have said hello.
    std::vector<std::uint32_t> panels() const;

    // Replies a panel may owe at once; an application that asks for more is dropped.
    static constexpr std::size_t maxOutstanding = 64;
    // State events kept while the relay checks the link's login; older ones are dropped.
    static constexpr std::size_t maxHeldEvents = 16;
    // Wrong logins a minute the relay lets through to one panel: per application address, and in total
    // (addresses that logged in within 7 days exempt). Both below the panel's own 5 a minute on its link, so
    // the relay refuses an attacker before the panel locks the link for everyone.
    static constexpr int maxFailuresPerAddress = 2;
    static constexpr int maxFailuresInTotal = 4;

private:
    void onPanelFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f);
    void onAppFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f);
    void onLoginReply(RoutedPeer& panel, RoutedPeer::Awaited& a, RoutedPeer* app, bool accepted);
    void onCommandReply(RoutedPeer& panel, RoutedPeer::Awaited& a, RoutedPeer* app,
                        std::span<const std::uint8_t> payload);
    // Passes a command of a logged-in application on, or holds it while its login is sent again.
    void forwardCommand(RoutedPeer& panel, RoutedPeer& app, protocol::MessageKind kind,
                        std::span<const std::uint8_t> payload);
    void relogin(RoutedPeer& panel, RoutedPeer& app);
    void clearLogin(RoutedPeer& app);
    void verifyForEvents(RoutedPeer& panel);
    void deliverEvents(RoutedPeer& panel);
    bool ask(RoutedPeer& panel, RoutedPeer::Awaited a, protocol::MessageKind kind,
             std::span<const std::uint8_t> payload);

    Wire& m_wire;
    platform::Clock& m_clock;
    std::size_t m_maxPanels = std::numeric_limits<std::size_t>::max();
    std::size_t m_maxApps = std::numeric_limits<std::size_t>::max();
    std::list<std::unique_ptr<RoutedPeer>> m_peers;
    std::uint64_t m_nextId = 1;
};

} // namespace relay
