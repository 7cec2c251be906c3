#pragma once

#include "protocol/Frame.h"

#include <cstdint>
#include <deque>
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
    virtual ~RoutedPeer() = default;

    PeerRole role = PeerRole::Panel;
    std::uint64_t id = 0;
    std::string address;
    protocol::FrameReader reader;
    bool dead = false;
    // A panel: its serial once it said hello, and the applications owed a reply, in order.
    struct Awaited {
        std::uint64_t app;
        protocol::MessageKind reply;
    };
    std::optional<std::uint32_t> serial;
    std::deque<Awaited> awaited;
    // An application: the panel it joined, and whether that panel accepted its login.
    std::optional<std::uint64_t> panel;
    bool loggedIn = false;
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

    explicit RelayRouting(Wire& wire) : m_wire(wire) {}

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
    // Serials of the panels that have said hello.
    std::vector<std::uint32_t> panels() const;

    // Replies a panel may owe at once; an application that asks for more is dropped.
    static constexpr std::size_t maxOutstanding = 64;

private:
    void onPanelFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f);
    void onAppFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f);

    Wire& m_wire;
    std::list<std::unique_ptr<RoutedPeer>> m_peers;
    std::uint64_t m_nextId = 1;
};

} // namespace relay
