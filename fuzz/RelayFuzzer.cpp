// What panels and applications send to tevo-relay: a script of peers connecting, sending bytes, reading or
// not reading their output and going away, played against the relay's routing without sockets. Each step is
// one byte: 0 a panel connects, 1 an application connects, 2-5 the peer the next byte picks sends as many
// bytes as the byte after says (what follows), 6 every peer reads what waits for it and the dropped ones are
// forgotten, 7 the picked peer's connection is lost.
#include "FuzzSupport.h"
#include "platform/VirtualClock.h"
#include "protocol/Messages.h"
#include "protocol/Relay.h"
#include "tevo-relay/RelayRouting.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace {

namespace kind = protocol::kind;
using relay::PeerRole;
using relay::RoutedPeer;

// Output a peer may have waiting before it counts as one that does not read; small, so that this happens.
constexpr std::size_t kMaxQueued = 4 * protocol::maxFrame;

struct Wire : relay::RelayRouting::Wire {
    relay::RelayRouting* routing = nullptr;
    RoutedPeer* from = nullptr; // whose bytes are being acted on
    std::map<std::uint64_t, std::size_t> queued;
    std::map<std::uint64_t, bool> answered; // an application has had its relay answer

    void send(RoutedPeer& p, protocol::MessageKind k, std::span<const std::uint8_t> payload) override {
        if (p.dead)
            return;
        fuzz::check(payload.size() <= protocol::maxPayload);
        fuzz::check(from != nullptr);
        if (p.role == PeerRole::Panel) {
            const bool login = k == kind::loginRequest && payload.size() == protocol::loginRequestSize;
            if (from->role == PeerRole::App) {
                // Only a logged-in application's commands and anyone's well-formed login reach a panel.
                fuzz::check(from->panel == p.id);
                const bool command = (k == kind::commandRequest || k == kind::commandNoReply) &&
                                     payload.size() >= 2 && from->loggedIn;
                fuzz::check(login || command);
            } else {
                // In answer to the panel itself: an application's login sent again, the commands that waited
                // for it, or the probe before state events.
                fuzz::check(from == &p);
                fuzz::check(login || ((k == kind::commandRequest || k == kind::commandNoReply) &&
                                      payload.size() >= 2));
            }
            fuzz::check(p.awaited.size() <= relay::RelayRouting::maxOutstanding);
        } else if (k == kind::relayAnswer) {
            fuzz::check(!answered[p.id] && from == &p);
            fuzz::check(protocol::decodeRelayAnswer(payload).has_value());
            answered[p.id] = true;
        } else {
            fuzz::check(answered[p.id] && p.panel.has_value());
            if (from->role == PeerRole::Panel) {
                // A panel's frame reaches only the applications that joined it.
                fuzz::check(from->id == *p.panel);
                fuzz::check(k == kind::loginReply || k == kind::commandReply ||
                            (k == kind::stateEvent && p.loggedIn));
            } else {
                // The relay itself answers a command of an application that has not logged in, and refuses
                // a login beyond the limit unchecked.
                fuzz::check(from == &p);
                if (k == kind::loginReply) {
                    const auto reply = protocol::decodeLoginReply(payload);
                    fuzz::check(reply && reply->result == protocol::LoginResult::Refused);
                } else {
                    fuzz::check(k == kind::commandReply && !p.loggedIn);
                }
            }
        }
        queued[p.id] += protocol::headerSize + payload.size();
        if (queued[p.id] > kMaxQueued)
            routing->drop(p, "it does not read");
    }
    // The relay's answer goes out at once to a peer that reads, and the peer with it.
    void closeWhenSent(RoutedPeer& p) override {
        fuzz::check(p.role == PeerRole::App && !p.panel);
        routing->drop(p);
    }
    void closed(RoutedPeer& p) override { fuzz::check(p.dead); }
    void say(const std::string& line) override { fuzz::check(!line.empty()); }

    void drain() {
        for (auto& p : routing->peers())
            queued[p->id] = 0;
    }
};

RoutedPeer* pick(relay::RelayRouting& routing, std::uint8_t which) {
    std::size_t live = 0;
    for (auto& p : routing.peers())
        live += !p->dead;
    if (live == 0)
        return nullptr;
    std::size_t n = which % live;
    for (auto& p : routing.peers())
        if (!p->dead && n-- == 0)
            return p.get();
    return nullptr;
}

void checkInvariants(relay::RelayRouting& routing) {
    std::map<std::uint32_t, int> serials;
    for (auto& p : routing.peers()) {
        if (p->dead)
            continue;
        if (p->role == PeerRole::Panel) {
            fuzz::check(!p->panel && !p->loggedIn);
            fuzz::check(p->awaited.size() <= relay::RelayRouting::maxOutstanding);
            if (p->serial)
                fuzz::check(++serials[*p->serial] == 1); // one live link per panel
            else
                fuzz::check(p->awaited.empty());
        } else {
            fuzz::check(!p->serial && p->awaited.empty());
            // A live application's panel is a live panel.
            if (p->panel) {
                const RoutedPeer* panel = routing.find(*p->panel);
                fuzz::check(panel != nullptr && panel->role == PeerRole::Panel && panel->serial);
            }
            fuzz::check(!p->loggedIn || p->panel);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wire wire;
    platform::VirtualClock clock;
    relay::RelayRouting routing(wire, clock);
    wire.routing = &routing;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t op = data[i++] % 8;
        if (op <= 1) {
            if (routing.peers().size() < 8) {
                auto p = std::make_unique<RoutedPeer>();
                p->role = op == 0 ? PeerRole::Panel : PeerRole::App;
                p->address = "127.0.0.1";
                routing.add(std::move(p));
            }
        } else if (op <= 5) {
            if (i + 2 > size)
                break;
            RoutedPeer* p = pick(routing, data[i]);
            const std::size_t n = std::min<std::size_t>(data[i + 1], size - i - 2);
            i += 2;
            if (p) {
                wire.from = p;
                routing.received(*p, std::span(data + i, n));
                wire.from = nullptr;
            }
            i += n;
        } else if (op == 6) {
            wire.drain();
            routing.removeDead();
        } else {
            if (i >= size)
                break;
            if (RoutedPeer* p = pick(routing, data[i]))
                routing.drop(*p);
            ++i;
        }
        checkInvariants(routing);
    }
    return 0;
}
