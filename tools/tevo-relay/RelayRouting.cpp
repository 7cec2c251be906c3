/*
 * Decides the fate of each frame that panels and applications send. received cuts the bytes into
 * frames and hands them to onPanelFrame or onAppFrame by role. Requests that expect an answer go
 * out through ask, which notes who waits in the panel's awaited queue, and the next reply is
 * matched with its front. Since a panel's link carries one login for many applications,
 * forwardCommand holds commands and relogin sends the right login first when linkLogin differs.
 * State events wait in heldEvents until the link's login is confirmed. Dropped peers are only
 * marked dead and stay listed until removeDead.
 */
#include "tevo-relay/RelayRouting.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"
#include "protocol/Relay.h"

#include <algorithm>

namespace relay {

namespace kind = protocol::kind;

// Ids start at 1 and are not reused, so an awaited entry or a panel field that names a peer since
// gone finds nothing rather than a stranger. The 0 that probes carry belongs to no peer.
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

// Destroys the peers, so it must not run while a reference to one is in use or m_peers is being
// walked, for instance from inside a Wire call.
void RelayRouting::removeDead() {
    m_peers.remove_if([](const auto& p) { return p->dead; });
}

std::size_t RelayRouting::count(PeerRole role) const {
    return std::count_if(m_peers.begin(), m_peers.end(), [role](const auto& p) { return p->role == role; });
}

std::size_t RelayRouting::greeted(PeerRole role) const {
    return std::count_if(m_peers.begin(), m_peers.end(),
                         [role](const auto& p) { return p->role == role && !p->dead && isGreeted(*p); });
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
    // Marked before anything else happens, so a second drop of the same peer, from a Wire call or
    // a loop further up, ends at the check above. The recursion below goes one level deep, as
    // applications have nobody depending on them.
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
    // Handling a frame can drop the peer, so dead is tested again before the next one is taken;
    // frames behind it are then not acted on.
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
        if (p.keySerial && *p.keySerial != *serial) {
            // Someone holding one panel's key must not take another panel's place and its owners' logins.
            m_wire.say("panel key " + p.keyIdentity + " from " + p.address + " said hello as serial " +
                       std::to_string(*serial) + ", not as its own " + std::to_string(*p.keySerial) +
                       ": refused");
            return drop(p);
        }
        // Counts other serials only, so a panel that reconnects to a full relay can still take its
        // own place. With a limit of 64 and its old link among 64 panels, it sees 63 and passes; a
        // new serial sees 64 and is turned away.
        const auto others = std::count_if(m_peers.begin(), m_peers.end(), [&](const auto& o) {
            return o->role == PeerRole::Panel && !o->dead && o->serial && o->serial != *serial;
        });
        if (static_cast<std::size_t>(others) >= m_maxPanels) {
            m_wire.say("panel " + std::to_string(*serial) + " from " + p.address +
                       " turned away: relay full");
            return drop(p);
        }
        // A panel that connects again replaces its old link, which is most likely dead.
        for (auto& other : m_peers)
            if (other->role == PeerRole::Panel && other->serial == *serial && !other->dead)
                drop(*other, "replaced by a new connection");
        // Set only after the loop above, which would otherwise match p itself and drop it.
        p.serial = serial;
        p.limiter = std::make_unique<net::LoginLimiter>(m_clock, maxFailuresPerAddress, maxFailuresInTotal);
        m_wire.say("panel " + std::to_string(*serial) + " connected from " + p.address);
        return;
    }
    if (f.kind == kind::keepAlive || f.kind == kind::hello)
        return;
    if (f.kind == kind::stateEvent) {
        // Without a logged-in application the event is discarded at once, which also saves the
        // panel a probe.
        const bool anyone = std::any_of(m_peers.begin(), m_peers.end(), [&](const auto& o) {
            return o->role == PeerRole::App && o->panel == p.id && o->loggedIn && !o->dead;
        });
        if (!anyone)
            return;
        if (p.heldEvents.size() >= maxHeldEvents)
            p.heldEvents.pop_front();
        p.heldEvents.emplace_back(f.payload.begin(), f.payload.end());
        if (!p.verifying) {
            // One check serves the events that arrive while it runs. The flag goes up before the
            // call because verifyForEvents takes it down again when it cannot start a check.
            p.verifying = true;
            verifyForEvents(p);
        }
        return;
    }
    if (f.kind == kind::loginReply || f.kind == kind::commandReply) {
        // Replies come in the order of the requests; one nobody waits for is dropped.
        if (p.awaited.empty() || !(p.awaited.front().reply == f.kind))
            return drop(p, "a reply nobody asked for");
        // Taken off the queue before the handlers run, because they may ask the panel again and
        // append entries of their own. app is null when the asker has left; an accepted login
        // still counts for the link then.
        RoutedPeer::Awaited a = std::move(p.awaited.front());
        p.awaited.pop_front();
        RoutedPeer* app = a.purpose == RoutedPeer::Purpose::Probe ? nullptr : find(a.app);
        if (f.kind == kind::loginReply) {
            const auto reply = protocol::decodeLoginReply(f.payload);
            onLoginReply(p, a, app, reply && reply->result == protocol::LoginResult::Accepted);
            if (app && !app->dead && a.purpose == RoutedPeer::Purpose::Forward)
                m_wire.send(*app, f.kind, f.payload);
        } else {
            onCommandReply(p, a, app, f.payload);
        }
        std::fill(a.login.begin(), a.login.end(), 0);
        return;
    }
    drop(p, "an unknown frame");
}

void RelayRouting::onLoginReply(RoutedPeer& panel, RoutedPeer::Awaited& a, RoutedPeer* app, bool accepted) {
    if (app && panel.limiter)
        panel.limiter->record(app->ipv4, accepted);
    if (accepted) {
        // The panel has one password: whoever logged in with another one is locked out by it now.
        panel.linkLogin = a.login;
        // app itself can be among these when it has just logged in with a new password: what it
        // held is answered NOT_LOGGED_IN before the new login is stored below.
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == panel.id && other->loggedIn &&
                other->credentials != a.login)
                clearLogin(*other);
        if (app) {
            app->loggedIn = true;
            app->credentials = a.login;
            app->relogging = false;
            // What waited for this login goes on now, in order.
            auto held = std::move(app->held);
            app->held.clear();
            // relogging is already false and linkLogin equals the credentials, so these commands
            // go to the panel instead of back into held. A full awaited queue can drop the app
            // halfway, hence the dead test.
            for (auto& [k, payload] : held)
                if (!app->dead)
                    forwardCommand(panel, *app, k, payload);
        }
        if (panel.verifying)
            deliverEvents(panel);
        return;
    }
    if (a.purpose == RoutedPeer::Purpose::Relogin) {
        // The panel no longer takes that login from anyone.
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == panel.id && other->loggedIn &&
                other->credentials == a.login)
                clearLogin(*other);
        if (app)
            clearLogin(*app);
        // Goes on with what is left: a probe if the link still has a login, else the next
        // logged-in application's login.
        if (panel.verifying)
            verifyForEvents(panel);
    } else if (app) {
        clearLogin(*app);
    }
}

void RelayRouting::onCommandReply(RoutedPeer& panel, RoutedPeer::Awaited& a, RoutedPeer* app,
                                  std::span<const std::uint8_t> payload) {
    // The result sits at bytes 2 and 3; a shorter reply is not read and counts as 0xFFFF.
    const std::uint16_t result = payload.size() >= 4 ? protocol::getU16(payload, 2) : 0xFFFF;
    const bool notLoggedIn = result == static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN);
    // With linkLogin empty, the next command of another logged-in application fails the comparison
    // in forwardCommand and has its login sent first.
    if (notLoggedIn)
        panel.linkLogin.reset();
    if (a.purpose == RoutedPeer::Purpose::Probe) {
        if (result == static_cast<std::uint16_t>(protocol::CommandResult::OK))
            deliverEvents(panel);
        else if (notLoggedIn)
            verifyForEvents(panel);
        else {
            panel.heldEvents.clear();
            panel.verifying = false;
        }
        return;
    }
    if (!app)
        return;
    if (notLoggedIn)
        clearLogin(*app);
    m_wire.send(*app, kind::commandReply, payload);
}

bool RelayRouting::ask(RoutedPeer& panel, RoutedPeer::Awaited a, protocol::MessageKind k,
                       std::span<const std::uint8_t> payload) {
    if (panel.awaited.size() >= maxOutstanding)
        return false;
    // Queue entry and frame are added together, so the queue mirrors the order of replies. With 64
    // replies owed nothing is queued or sent, and the caller decides what to give up.
    panel.awaited.push_back(std::move(a));
    m_wire.send(panel, k, payload);
    return true;
}

void RelayRouting::clearLogin(RoutedPeer& app) {
    app.loggedIn = false;
    app.relogging = false;
    std::fill(app.credentials.begin(), app.credentials.end(), 0);
    app.credentials.clear();
    // Held requests get NOT_LOGGED_IN so that the application does not wait for them; held
    // commandNoReply frames just vanish. Reading two bytes of each payload is within bounds
    // because onAppFrame lets no shorter command through.
    auto held = std::move(app.held);
    app.held.clear();
    for (auto& [k, payload] : held)
        if (k == kind::commandRequest && !app.dead)
            m_wire.send(app, kind::commandReply,
                        protocol::encodeCommandReply(protocol::getU16(payload, 0),
                                                     protocol::CommandResult::NOT_LOGGED_IN, {}));
}

void RelayRouting::relogin(RoutedPeer& panel, RoutedPeer& app) {
    if (app.relogging)
        return;
    // Commands that arrive before the answer queue up in held behind this one login request.
    app.relogging = true;
    const RoutedPeer::Bytes login = app.credentials;
    if (!ask(panel, {app.id, kind::loginReply, RoutedPeer::Purpose::Relogin, login}, kind::loginRequest,
             login))
        drop(app, "too many requests at once");
}

void RelayRouting::forwardCommand(RoutedPeer& panel, RoutedPeer& app, protocol::MessageKind k,
                                  std::span<const std::uint8_t> payload) {
    // The panel keeps one login for its whole link: a command passes only under this application's own
    // login, so a login the panel no longer takes never rides on another application's.
    if (app.relogging || panel.linkLogin != app.credentials) {
        // Commands are held during a relogin even if the link's login matches by then, which keeps
        // them in order. The 65th held command drops the application.
        if (app.held.size() >= maxOutstanding)
            return drop(app, "too many requests at once");
        app.held.emplace_back(k, RoutedPeer::Bytes(payload.begin(), payload.end()));
        return relogin(panel, app);
    }
    // Sent without an awaited entry: no reply would ever take it off, and later replies would be
    // matched with the wrong request.
    if (k == kind::commandNoReply)
        return m_wire.send(panel, k, payload);
    if (!ask(panel, {app.id, kind::commandReply, RoutedPeer::Purpose::Forward, {}}, k, payload))
        drop(app, "too many requests at once");
}

void RelayRouting::verifyForEvents(RoutedPeer& panel) {
    if (panel.linkLogin) {
        // A command the panel answers only under a login that still holds.
        const auto probe = protocol::encodeCommandRequest(
            static_cast<std::uint16_t>(protocol::CommandCode::GET_PROTOCOL), {});
        if (ask(panel, {0, kind::commandReply, RoutedPeer::Purpose::Probe, {}}, kind::commandRequest, probe))
            return;
    } else {
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == panel.id && other->loggedIn && !other->dead) {
                if (!other->relogging)
                    relogin(panel, *other);
                return; // its answer decides
            }
    }
    // Reached when no login is left to try or the panel already owes 64 replies. verifying has to
    // fall, or later events would pile up without starting a check.
    panel.heldEvents.clear();
    panel.verifying = false;
}

void RelayRouting::deliverEvents(RoutedPeer& panel) {
    panel.verifying = false;
    auto events = std::move(panel.heldEvents);
    panel.heldEvents.clear();
    if (!panel.linkLogin)
        return;
    for (const auto& e : events)
        for (auto& other : m_peers)
            if (other->role == PeerRole::App && other->panel == panel.id && other->loggedIn &&
                other->credentials == *panel.linkLogin)
                m_wire.send(*other, kind::stateEvent, e);
}

void RelayRouting::onAppFrame(RoutedPeer& p, const protocol::FrameReader::Frame& f) {
    if (!p.panel) {
        const auto serial = f.kind == kind::relaySelect ? protocol::decodeHello(f.payload) : std::nullopt;
        if (!serial)
            return drop(p);
        if (greeted(PeerRole::App) >= m_maxApps) {
            m_wire.send(p, kind::relayAnswer, protocol::encodeRelayAnswer(protocol::RelayAnswer::Full));
            // drop would end the transport before the answer is out.
            return m_wire.closeWhenSent(p);
        }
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
    if (login) {
        if (panel->limiter && !panel->limiter->mayTry(p.ipv4)) {
            // Refused unchecked, before the panel's own limit would lock its link for every application.
            const auto request = protocol::decodeLoginRequest(f.payload);
            // The request's tag is echoed so that the application can match the refusal; it is 0
            // if the request does not decode.
            return m_wire.send(p, kind::loginReply,
                               protocol::encodeLoginReply({request ? request->tag : std::uint16_t{0},
                                                           protocol::LoginResult::Refused}));
        }
        if (!ask(*panel,
                 {p.id, kind::loginReply, RoutedPeer::Purpose::Forward, {f.payload.begin(), f.payload.end()}},
                 f.kind, f.payload))
            drop(p, "too many requests at once");
        return;
    }
    if (!p.loggedIn) {
        // The panel's link may be logged in for another application; this one has not logged in.
        if (f.kind == kind::commandRequest)
            m_wire.send(p, kind::commandReply,
                        protocol::encodeCommandReply(protocol::getU16(f.payload, 0),
                                                     protocol::CommandResult::NOT_LOGGED_IN, {}));
        return;
    }
    forwardCommand(*panel, p, f.kind, f.payload);
}

RoutedPeer::~RoutedPeer() {
    std::fill(credentials.begin(), credentials.end(), 0);
    for (auto& a : awaited)
        std::fill(a.login.begin(), a.login.end(), 0);
}

} // namespace relay
