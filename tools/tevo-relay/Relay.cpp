/*
 * Runs a relay as one poll loop over two listeners and all their TLS connections. Each pass polls,
 * serves the peers, accepts newcomers and sweeps; decrypted bytes go to m_routing, which answers
 * through the Wire methods send, closeWhenSent and closed. Dropping a peer marks it dead and shuts
 * its link, but the object stays until sweep removes it at the end of the pass, so Peer pointers
 * hold until then and code must test dead after any call that can drop. open must succeed before
 * run.
 */
#include "tevo-relay/Relay.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relay {
namespace {

using Clock = std::chrono::steady_clock;
using protocol::MessageKind;

// Gives an invalid descriptor with error set on failure. The listener is non-blocking: a
// connection that vanishes between poll and accept4 must not hold up the one thread.
platform::FileDescriptor listenOn(const std::string& address, std::uint16_t port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return {};
    }
    platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    // Lets a restarted relay bind its port while connections of the previous run are still in
    // TIME_WAIT.
    if (fd.valid())
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

// Asks the system for the bound port, which differs from the setting when that is 0. Gives 0 while
// nothing is bound.
std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// The system probes an idle peer, so a connection whose other end vanished without a word is found out.
void keepProbing(int fd) {
    // A vanished peer is noticed after about 60 + 6 * 10 = 120 s without traffic. Applications
    // depend on this, as sweep's silence limit applies to panels alone. TCP_NODELAY sends small
    // frames at once.
    const int one = 1, idle = 60, interval = 10, count = 6;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Both mean "call again when the socket is ready", not a failure; callers drop the peer on any
// other status but Ok.
bool isWant(tls::TlsStatus s) {
    return s == tls::TlsStatus::WantRead || s == tls::TlsStatus::WantWrite;
}

} // namespace

// One connection: what the routing knows of it, and its TLS link.
struct RelayServer::Peer : RoutedPeer {
    platform::FileDescriptor fd;
    std::unique_ptr<tls::TlsSession> tls;
    Clock::time_point acceptedAt;
    Clock::time_point lastHeard;
    tls::TlsStatus want = tls::TlsStatus::WantRead; // what the last handshake or write step waits for
    std::vector<std::uint8_t> out;
    std::size_t retryLength = 0; // a write that wanted to wait must be repeated with the same length
    bool closing = false;        // drop once the output is out
};

// m_serialOfKey stays empty with a shared key, and handshake takes that as the sign to skip the
// identity lookup.
RelayServer::RelayServer(RelaySettings settings, const tls::PskCredentials& panelKey,
                         const tls::PskCredentials& appKey, Log log)
    : m_settings(std::move(settings)),
      m_panelConfig(std::make_unique<tls::TlsConfig>(tls::Role::Server, panelKey)),
      m_appConfig(tls::Role::Server, appKey), m_log(std::move(log)),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_routing.setLimits(m_settings.maxPanels, m_settings.maxApps);
}

RelayServer::RelayServer(RelaySettings settings, const std::vector<PanelKey>& panelKeys,
                         const tls::PskCredentials& appKey, Log log)
    : m_settings(std::move(settings)), m_appConfig(tls::Role::Server, appKey), m_log(std::move(log)),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // The TLS configuration needs the full key list, so it is built in the body once the loop has
    // collected it. The map and the list come from the same entries, so a panel's identity can be
    // looked up after its handshake.
    std::vector<tls::PskCredentials> keys;
    for (const auto& k : panelKeys) {
        keys.push_back(k.psk);
        m_serialOfKey[k.psk.identity] = k.serial;
    }
    m_panelConfig = std::make_unique<tls::TlsConfig>(keys);
    m_routing.setLimits(m_settings.maxPanels, m_settings.maxApps);
}

RelayServer::~RelayServer() = default;

// Constructors cannot report a key that the TLS layer refused, so it comes out here, before a port
// is bound.
bool RelayServer::open(std::string& error) {
    if (!m_panelConfig->ok() || !m_appConfig.ok()) {
        error = "the TLS layer refused a key or could not seed its random generator";
        return false;
    }
    m_panelListener = listenOn(m_settings.listenAddress, m_settings.panelPort, error);
    if (!m_panelListener.valid())
        return false;
    m_appListener = listenOn(m_settings.listenAddress, m_settings.appPort, error);
    return m_appListener.valid();
}

std::uint16_t RelayServer::panelPort() const {
    return portOf(m_panelListener.get());
}

std::uint16_t RelayServer::appPort() const {
    return portOf(m_appListener.get());
}

std::size_t RelayServer::panelCount() const {
    return m_routing.count(PeerRole::Panel);
}

std::size_t RelayServer::appCount() const {
    return m_routing.count(PeerRole::App);
}

std::vector<std::uint32_t> RelayServer::panels() const {
    return m_routing.panels();
}

void RelayServer::say(const std::string& line) {
    if (m_log)
        m_log(line);
}

void RelayServer::stop() {
    // Set before the wake-up: otherwise run could wake, still see false and wait once more.
    // Without a valid eventfd the loop ends all the same, when its current wait of at most 1000 ms
    // is over.
    m_stopping = true;
    const std::uint64_t one = 1;
    if (m_wake.valid())
        (void)!::write(m_wake.get(), &one, sizeof one);
}

// The wait is bounded so that sweep's time limits are checked about once a second even when no
// socket stirs.
void RelayServer::run() {
    while (!m_stopping)
        pass(1000);
}

// Takes one connection a call; poll reports the listener again on the next pass while more are
// queued.
void RelayServer::accept(PeerRole role) {
    const int listener = role == PeerRole::Panel ? m_panelListener.get() : m_appListener.get();
    sockaddr_in from{};
    socklen_t len = sizeof from;
    platform::FileDescriptor fd(
        ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid())
        return;
    // Makes room among the connections not yet greeted: the oldest from the newcomer's address when that
    // address has its share, then the oldest of all when the budget is spent.
    const auto makeRoom = [&](bool sameAddressOnly, std::size_t budget) {
        // The first match stands for the oldest, which relies on peers() keeping arrival order.
        // The drop comes after the loop. With a budget of 4, a fifth pending connection from one
        // address finds n = 4, the oldest goes, and the newcomer brings the count back to 4. Ports
        // have separate budgets, since the role must match.
        RoutedPeer* oldest = nullptr;
        std::size_t n = 0;
        for (auto& q : m_routing.peers())
            if (!q->dead && q->role == role && !RelayRouting::isGreeted(*q) &&
                (!sameAddressOnly || q->ipv4 == from.sin_addr.s_addr)) {
                ++n;
                if (!oldest)
                    oldest = q.get();
            }
        if (n >= budget && oldest)
            drop(static_cast<Peer&>(*oldest));
    };
    makeRoom(true, maxPendingPerAddress);
    makeRoom(false, maxPending);
    keepProbing(fd.get());
    auto p = std::make_unique<Peer>();
    p->role = role;
    p->acceptedAt = p->lastHeard = Clock::now();
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    p->address = text;
    p->ipv4 = from.sin_addr.s_addr;
    p->tls = std::make_unique<tls::TlsSession>(role == PeerRole::Panel ? *m_panelConfig : m_appConfig);
    p->fd = std::move(fd);
    // Bound after the move, through p->fd, because the local fd no longer holds the descriptor.
    p->tls->bind(p->fd.get());
    // The peer must be in the routing before the first handshake step, as that step may already
    // drop it or read frames. The cast holds because every peer added is a Peer.
    handshake(static_cast<Peer&>(m_routing.add(std::move(p))));
}

void RelayServer::drop(Peer& p, const std::string& why) {
    m_routing.drop(p, why);
}

// The order matters: the close notice needs the socket, and the session must let go of the
// descriptor before it is closed, as the system may give the same number to the next connection.
void RelayServer::closed(RoutedPeer& routed) {
    auto& p = static_cast<Peer&>(routed);
    p.tls->closeNotify();
    p.tls->bind(-1);
    p.fd.reset();
}

// Does one step and is called again from serve until the session is done. p.want records what to
// poll for in between.
void RelayServer::handshake(Peer& p) {
    const tls::TlsStatus s = p.tls->handshake();
    if (s == tls::TlsStatus::Ok) {
        // With a key per panel, the identity proven in the handshake decides which serial the peer
        // may use. It must be stored before readFrames below, which may already find the hello.
        if (p.role == PeerRole::Panel && !m_serialOfKey.empty()) {
            const auto key = m_serialOfKey.find(p.tls->peerIdentity());
            if (key == m_serialOfKey.end())
                return drop(p);
            p.keyIdentity = key->first;
            p.keySerial = key->second;
        }
        p.want = tls::TlsStatus::WantRead;
        readFrames(p); // the peer may have sent its first frame right behind the handshake
        return;
    }
    if (!isWant(s))
        return drop(p);
    p.want = s;
}

// May be called for a peer other than the one being read, from inside m_routing.received. The
// queue limit is tested before the frame is added, so a peer that stops reading costs at most
// maxQueuedBytes. flush tries to write at once, and what the socket does not take waits for serve.
void RelayServer::send(RoutedPeer& routed, MessageKind k, std::span<const std::uint8_t> payload) {
    auto& p = static_cast<Peer&>(routed);
    if (p.dead)
        return;
    const auto frame = protocol::encodeFrame(k, payload);
    if (p.out.size() + frame.size() > maxQueuedBytes)
        return drop(p, "it does not read");
    p.out.insert(p.out.end(), frame.begin(), frame.end());
    flush(p);
}

// With nothing queued, flush drops the peer right away; otherwise the flush that empties the queue
// does.
void RelayServer::closeWhenSent(RoutedPeer& routed) {
    auto& p = static_cast<Peer&>(routed);
    p.closing = true;
    flush(p);
}

void RelayServer::flush(Peer& p) {
    while (!p.dead && !p.out.empty()) {
        // The TLS layer wants a write that had to wait repeated with the same length.
        const std::size_t len = p.retryLength ? p.retryLength : std::min(p.out.size(), tls::maxFragmentBytes);
        const tls::TlsResult r = p.tls->write(std::span(p.out).first(len));
        if (isWant(r.status)) {
            p.retryLength = len;
            p.want = r.status;
            return;
        }
        p.retryLength = 0;
        if (r.status != tls::TlsStatus::Ok)
            return drop(p);
        // A write may take fewer bytes than offered, so just the count it reports leaves the
        // queue.
        p.out.erase(p.out.begin(), p.out.begin() + static_cast<std::ptrdiff_t>(r.count));
    }
    // Tested after the loop, so a peer marked closing still gets everything queued for it.
    if (!p.dead && p.closing && p.out.empty())
        drop(p);
}

void RelayServer::readFrames(Peer& p) {
    // A bounded amount per pass, so one busy peer cannot starve the others; what is left comes next pass.
    for (int i = 0; i < 8 && !p.dead; ++i) {
        // One read need not match one frame, so the bytes are handed on as they come.
        std::uint8_t buf[tls::maxFragmentBytes];
        const tls::TlsResult r = p.tls->read(buf);
        if (isWant(r.status))
            break;
        // The other end closing the connection comes through here too, not just errors.
        if (r.status != tls::TlsStatus::Ok)
            return drop(p);
        // Set by decrypted data alone: the system's keep-alive probes do not make a panel count as
        // heard.
        p.lastHeard = Clock::now();
        m_routing.received(p, std::span(buf, r.count));
        if (p.dead)
            return;
    }
}

void RelayServer::sweep() {
    const auto now = Clock::now();
    for (auto& routed : m_routing.peers()) {
        auto* p = static_cast<Peer*>(routed.get());
        if (p->dead)
            continue;
        // A panel is greeted once its serial is known, an application once it is joined to a
        // panel. With the default of 10 s and a pass at least about every second, a silent
        // newcomer is gone after roughly 11 s.
        const bool greeted = p->role == PeerRole::Panel ? p->serial.has_value() : p->panel.has_value();
        if (!greeted && now - p->acceptedAt >= m_settings.helloTimeout)
            drop(*p);
        else if (p->role == PeerRole::Panel && now - p->lastHeard >= m_settings.panelSilence)
            drop(*p, "silent");
    }
    // After the loop, since removing peers inside it would upset the iteration.
    m_routing.removeDead();
}

void RelayServer::serve(Peer& p, short revents) {
    // An earlier peer in the same pass may have caused this one to be dropped.
    if (p.dead)
        return;
    if (revents & (POLLERR | POLLNVAL))
        return drop(p);
    // Returns even when this step completes the handshake: handshake has then read the first
    // frames itself.
    if (!p.tls->handshakeDone()) {
        if (revents & (POLLIN | POLLOUT | POLLHUP))
            handshake(p);
        return;
    }
    // POLLIN counts as well, because a TLS write can be waiting for incoming data.
    if (!p.out.empty() && (revents & (POLLIN | POLLOUT)))
        flush(p);
    // A hang-up is handled by reading: data that arrived before it is still delivered, and the
    // read then reports the end.
    if (!p.dead && (revents & (POLLIN | POLLHUP)))
        readFrames(p);
}

void RelayServer::pass(int waitMs) {
    // The first three entries are fixed: wake-up, panel listener, application listener. Peer i of
    // who is therefore at fds[i + 3], and both vectors must grow together.
    std::vector<pollfd> fds;
    std::vector<Peer*> who;
    fds.push_back({m_wake.get(), POLLIN, 0});
    fds.push_back({m_panelListener.get(), POLLIN, 0});
    fds.push_back({m_appListener.get(), POLLIN, 0});
    bool ready = false;
    for (auto& routed : m_routing.peers()) {
        auto* p = static_cast<Peer*>(routed.get());
        short events = 0;
        if (!p->tls->handshakeDone())
            events = p->want == tls::TlsStatus::WantWrite ? POLLOUT : POLLIN;
        else {
            events = POLLIN;
            // Asking for POLLOUT while the write waits for input would make poll return at once,
            // again and again, as the socket is usually writable.
            if (!p->out.empty())
                events |= p->want == tls::TlsStatus::WantRead ? POLLIN : POLLOUT;
            // Decrypted bytes waiting inside the session do not make the socket readable.
            ready = ready || p->tls->pending() > 0;
        }
        fds.push_back({p->fd.get(), events, 0});
        who.push_back(p);
    }
    int n = 0;
    do
        n = ::poll(fds.data(), fds.size(), ready ? 0 : waitMs);
    while (n < 0 && errno == EINTR);
    // Reading resets the eventfd's counter; left alone it would stay readable and no later pass
    // would wait.
    if (fds[0].revents) {
        std::uint64_t count = 0;
        (void)!::read(m_wake.get(), &count, sizeof count);
    }
    for (std::size_t i = 0; i < who.size(); ++i) {
        short revents = fds[i + 3].revents;
        // Gives a peer its turn when its data is already decrypted and poll sees nothing, such as
        // what readFrames left after its eight reads.
        if (who[i]->tls->pending() > 0)
            revents |= POLLIN;
        serve(*who[i], revents);
    }
    // Accepting comes after the peers are served, so newcomers, which have no entry in fds, do not
    // shift the pairing with who.
    if (fds[1].revents & POLLIN)
        accept(PeerRole::Panel);
    if (fds[2].revents & POLLIN)
        accept(PeerRole::App);
    sweep();
}

} // namespace relay
