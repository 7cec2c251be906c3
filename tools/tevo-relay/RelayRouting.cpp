#include "tevo-relay/RelayRouting.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"
#include "protocol/Relay.h"

#include <algorithm>

namespace relay {

namespace kind = protocol::kind;

RoutedPeer& RelayRouting::add(std::unique_ptr<RoutedPeer> peer) {
    peer->id = m_nextId++;
    m_peers.push_back(std::move(peer));
    return *m_peers.back();
}

RoutedPeer* RelayRouting::find(std::uint64_t id) {
    for (auto& p : m_peers)
        if (p->id == id && !p->dead)
            return p.get();
    return nullptr;
}

void RelayRouting::removeDead() {
    m_peers.remove_if([](const auto& p) { return p->dead; });
}

std::size_t RelayRouting::count(PeerRole role) const {
    return std::count_if(m_peers.begin(), m_peers.end(), [role](const auto& p) { return p->role == role; });
}

std::vector<std::uint32_t> RelayRouting::panels() const {
    std::vector<std::uint32_t> out;
    for (const auto& p : m_peers)
        if (p->role == PeerRole::Panel && p->serial && !p->dead)
            out.push_back(*p->serial);
    return out;
}

void RelayRouting::drop(RoutedPeer& p, const std::string& why) {
    if (p.dead)
        return;
    p.dead = true;
    if (p.role == PeerRole::Panel && p.serial)
        m_wire.say("panel " + std::to_string(*p.serial) + " from " + p.address + " left" +
                   (why.empty() ? "" : ": " + why));
    // The applications of a panel that left have nobody to talk to.
    if (p.role == PeerRole::Panel)
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == p.id)
                drop(*other);
    m_wire.closed(p);
}

void RelayRouting::received(RoutedPeer& p, std::span<const std::uint8_t> bytes) {
    p.reader.feed(bytes);
    while (!p.dead) {
        auto f = p.reader.next();
        if (!f)
            break;
        if (p.role == PeerRole::Panel)
            onPanelFrame(p, *f);
        else
            onAppFrame(p, *f);
    }
    if (p.reader.broken())
        drop(p, "frame too long");
}

void RelayRouting::onPanelFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f) {
    if (!p.serial) {
        const auto serial = f.kind == kind::hello ? protocol::decodeHello(f.payload) : std::nullopt;
        if (!serial)
            return drop(p);
        // A panel that connects again replaces its old link, which is most likely dead.
        for (auto& other : m_peers)
            if (other->role == PeerRole::Panel && other->serial == *serial && !other->dead)
                drop(*other, "replaced by a new connection");
        p.serial = serial;
        m_wire.say("panel " + std::to_string(*serial) + " connected from " + p.address);
        return;
    }
    if (f.kind == kind::keepAlive || f.kind == kind::hello)
        return;
    if (f.kind == kind::stateEvent) {
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == p.id && other->loggedIn)
                m_wire.send(*other, f.kind, f.payload);
        return;
    }
    if (f.kind == kind::loginReply || f.kind == kind::commandReply) {
        // Replies come in the order of the requests; one nobody waits for is dropped.
        if (p.awaited.empty() || !(p.awaited.front().reply == f.kind))
            return drop(p, "a reply nobody asked for");
        const std::uint64_t appId = p.awaited.front().app;
        p.awaited.pop_front();
        RoutedPeer* app = find(appId);
        if (!app)
            return;
        if (f.kind == kind::loginReply) {
            const auto reply = protocol::decodeLoginReply(f.payload);
            app->loggedIn = reply && reply->result == protocol::LoginResult::Accepted;
        }
        m_wire.send(*app, f.kind, f.payload);
        return;
    }
    drop(p, "an unknown frame");
}

void RelayRouting::onAppFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f) {
    if (!p.panel) {
        const auto serial = f.kind == kind::relaySelect ? protocol::decodeHello(f.payload) : std::nullopt;
        if (!serial)
            return drop(p);
        for (auto& other : m_peers)
            if (other->role == PeerRole::Panel && other->serial == *serial && !other->dead)
                p.panel = other->id;
        m_wire.send(p, kind::relayAnswer,
                    protocol::encodeRelayAnswer(p.panel ? protocol::RelayAnswer::Joined
                                                        : protocol::RelayAnswer::NoSuchPanel));
        if (!p.panel)
            m_wire.closeWhenSent(p);
        return;
    }
    RoutedPeer* panel = find(*p.panel);
    if (!panel)
        return drop(p);
    if (f.kind == kind::keepAlive || f.kind == kind::commandKeepAlive)
        return;
    // What the panel would end its link for never reaches it: a malformed frame from one application must not
    // cut off the others.
    const bool login = f.kind == kind::loginRequest && f.payload.size() == protocol::loginRequestSize;
    const bool command =
        (f.kind == kind::commandRequest || f.kind == kind::commandNoReply) && f.payload.size() >= 2;
    if (!login && !command)
        return drop(p);
    if (f.kind == kind::commandNoReply) {
        if (p.loggedIn)
            m_wire.send(*panel, f.kind, f.payload);
        return;
    }
    if (f.kind == kind::commandRequest && !p.loggedIn) {
        // The panel's link may be logged in for another application; this one has not logged in.
        const auto reply = protocol::encodeCommandReply(protocol::getU16(f.payload, 0),
                                                        protocol::CommandResult::NOT_LOGGED_IN, {});
        return m_wire.send(p, kind::commandReply, reply);
    }
    if (panel->awaited.size() >= maxOutstanding)
        return drop(p, "too many requests at once");
    panel->awaited.push_back({p.id, login ? kind::loginReply : kind::commandReply});
    m_wire.send(*panel, f.kind, f.payload);
}

} // namespace relay
