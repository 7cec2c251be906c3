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
namespace kind = protocol::kind;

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
    if (fd.valid())
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// The system probes an idle peer, so a connection whose other end vanished without a word is found out.
void keepProbing(int fd) {
    const int one = 1, idle = 60, interval = 10, count = 6;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool isWant(tls::TlsStatus s) {
    return s == tls::TlsStatus::WantRead || s == tls::TlsStatus::WantWrite;
}

} // namespace

struct RelayServer::Peer {
    Role role;
    std::uint64_t id;
    platform::FileDescriptor fd;
    std::unique_ptr<tls::TlsSession> tls;
    Clock::time_point acceptedAt;
    Clock::time_point lastHeard;
    std::string address;
    tls::TlsStatus want = tls::TlsStatus::WantRead; // what the last handshake or write step waits for
    protocol::FrameReader reader;
    std::vector<std::uint8_t> out;
    std::size_t retryLength = 0; // a write that wanted to wait must be repeated with the same length
    bool closing = false;        // drop once the output is out
    bool dead = false;
    // A panel: its serial once it said hello, and the applications owed a reply, in order.
    std::optional<std::uint32_t> serial;
    std::deque<Awaited> awaited;
    // An application: the panel it joined, and whether that panel accepted its login.
    std::optional<std::uint64_t> panel;
    bool loggedIn = false;
};

RelayServer::RelayServer(RelaySettings settings, const tls::PskCredentials& panelKey,
                         const tls::PskCredentials& appKey, Log log)
    : m_settings(std::move(settings)), m_panelConfig(tls::Role::Server, panelKey),
      m_appConfig(tls::Role::Server, appKey), m_log(std::move(log)),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RelayServer::~RelayServer() = default;

bool RelayServer::open(std::string& error) {
    if (!m_panelConfig.ok() || !m_appConfig.ok()) {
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
    return std::count_if(m_peers.begin(), m_peers.end(),
                         [](const auto& p) { return p->role == Role::Panel; });
}

std::size_t RelayServer::appCount() const {
    return std::count_if(m_peers.begin(), m_peers.end(), [](const auto& p) { return p->role == Role::App; });
}

std::vector<std::uint32_t> RelayServer::panels() const {
    std::vector<std::uint32_t> out;
    for (const auto& p : m_peers)
        if (p->role == Role::Panel && p->serial && !p->dead)
            out.push_back(*p->serial);
    return out;
}

void RelayServer::say(const std::string& line) const {
    if (m_log)
        m_log(line);
}

void RelayServer::stop() {
    m_stopping = true;
    const std::uint64_t one = 1;
    if (m_wake.valid())
        (void)!::write(m_wake.get(), &one, sizeof one);
}

void RelayServer::run() {
    while (!m_stopping)
        pass(1000);
}

RelayServer::Peer* RelayServer::find(std::uint64_t id) {
    for (auto& p : m_peers)
        if (p->id == id && !p->dead)
            return p.get();
    return nullptr;
}

void RelayServer::accept(Role role) {
    const int listener = role == Role::Panel ? m_panelListener.get() : m_appListener.get();
    sockaddr_in from{};
    socklen_t len = sizeof from;
    platform::FileDescriptor fd(
        ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid())
        return;
    const std::size_t limit = role == Role::Panel ? m_settings.maxPanels : m_settings.maxApps;
    if ((role == Role::Panel ? panelCount() : appCount()) >= limit)
        return; // full: closed at once, so that it does not wait in the queue either
    keepProbing(fd.get());
    auto p = std::make_unique<Peer>();
    p->role = role;
    p->id = m_nextId++;
    p->acceptedAt = p->lastHeard = Clock::now();
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    p->address = text;
    p->tls = std::make_unique<tls::TlsSession>(role == Role::Panel ? m_panelConfig : m_appConfig);
    p->fd = std::move(fd);
    p->tls->bind(p->fd.get());
    m_peers.push_back(std::move(p));
    handshake(*m_peers.back());
}

void RelayServer::drop(Peer& p, const std::string& why) {
    if (p.dead)
        return;
    p.dead = true;
    if (p.role == Role::Panel && p.serial)
        say("panel " + std::to_string(*p.serial) + " from " + p.address + " left" +
            (why.empty() ? "" : ": " + why));
    // The applications of a panel that left have nobody to talk to.
    if (p.role == Role::Panel)
        for (auto& other : m_peers)
            if (other->role == Role::App && other->panel == p.id)
                drop(*other);
    p.tls->closeNotify();
    p.tls->bind(-1);
    p.fd.reset();
}

void RelayServer::handshake(Peer& p) {
    const tls::TlsStatus s = p.tls->handshake();
    if (s == tls::TlsStatus::Ok) {
        p.want = tls::TlsStatus::WantRead;
        readFrames(p); // the peer may have sent its first frame right behind the handshake
        return;
    }
    if (!isWant(s))
        return drop(p);
    p.want = s;
}

void RelayServer::queue(Peer& p, MessageKind k, std::span<const std::uint8_t> payload) {
    if (p.dead)
        return;
    const auto frame = protocol::encodeFrame(k, payload);
    if (p.out.size() + frame.size() > maxQueuedBytes)
        return drop(p, "it does not read");
    p.out.insert(p.out.end(), frame.begin(), frame.end());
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
        p.out.erase(p.out.begin(), p.out.begin() + static_cast<std::ptrdiff_t>(r.count));
    }
    if (!p.dead && p.closing && p.out.empty())
        drop(p);
}

void RelayServer::readFrames(Peer& p) {
    // A bounded amount per pass, so one busy peer cannot starve the others; what is left comes next pass.
    for (int i = 0; i < 8 && !p.dead; ++i) {
        std::uint8_t buf[tls::maxFragmentBytes];
        const tls::TlsResult r = p.tls->read(buf);
        if (isWant(r.status))
            break;
        if (r.status != tls::TlsStatus::Ok)
            return drop(p);
        p.lastHeard = Clock::now();
        p.reader.feed(std::span(buf, r.count));
        while (!p.dead) {
            auto f = p.reader.next();
            if (!f)
                break;
            if (p.role == Role::Panel)
                onPanelFrame(p, *f);
            else
                onAppFrame(p, *f);
        }
        if (p.reader.broken())
            return drop(p, "frame too long");
    }
}

void RelayServer::onPanelFrame(Peer& p, const protocol::FrameReader::Frame& f) {
    if (!p.serial) {
        const auto serial = f.kind == kind::hello ? protocol::decodeHello(f.payload) : std::nullopt;
        if (!serial)
            return drop(p);
        // A panel that connects again replaces its old link, which is most likely dead.
        for (auto& other : m_peers)
            if (other->role == Role::Panel && other->serial == *serial && !other->dead)
                drop(*other, "replaced by a new connection");
        p.serial = serial;
        say("panel " + std::to_string(*serial) + " connected from " + p.address);
        return;
    }
    if (f.kind == kind::keepAlive || f.kind == kind::hello)
        return;
    if (f.kind == kind::stateEvent) {
        for (auto& other : m_peers)
            if (other->role == Role::App && other->panel == p.id && other->loggedIn)
                queue(*other, f.kind, f.payload);
        return;
    }
    if (f.kind == kind::loginReply || f.kind == kind::commandReply) {
        // Replies come in the order of the requests; one nobody waits for is dropped.
        if (p.awaited.empty() || !(p.awaited.front().reply == f.kind))
            return drop(p, "a reply nobody asked for");
        const std::uint64_t appId = p.awaited.front().app;
        p.awaited.pop_front();
        Peer* app = find(appId);
        if (!app)
            return;
        if (f.kind == kind::loginReply) {
            const auto reply = protocol::decodeLoginReply(f.payload);
            app->loggedIn = reply && reply->result == protocol::LoginResult::Accepted;
        }
        queue(*app, f.kind, f.payload);
        return;
    }
    drop(p, "an unknown frame");
}

void RelayServer::onAppFrame(Peer& p, const protocol::FrameReader::Frame& f) {
    if (!p.panel) {
        const auto serial = f.kind == kind::relaySelect ? protocol::decodeHello(f.payload) : std::nullopt;
        if (!serial)
            return drop(p);
        for (auto& other : m_peers)
            if (other->role == Role::Panel && other->serial == *serial && !other->dead)
                p.panel = other->id;
        queue(p, kind::relayAnswer,
              protocol::encodeRelayAnswer(p.panel ? protocol::RelayAnswer::Joined
                                                  : protocol::RelayAnswer::NoSuchPanel));
        p.closing = !p.panel;
        flush(p);
        return;
    }
    Peer* panel = find(*p.panel);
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
            queue(*panel, f.kind, f.payload);
        return;
    }
    if (f.kind == kind::commandRequest && !p.loggedIn) {
        // The panel's link may be logged in for another application; this one has not logged in.
        const auto reply = protocol::encodeCommandReply(protocol::getU16(f.payload, 0),
                                                        protocol::CommandResult::NOT_LOGGED_IN, {});
        return queue(p, kind::commandReply, reply);
    }
    if (panel->awaited.size() >= maxOutstanding)
        return drop(p, "too many requests at once");
    panel->awaited.push_back({p.id, login ? kind::loginReply : kind::commandReply});
    queue(*panel, f.kind, f.payload);
}

void RelayServer::sweep() {
    const auto now = Clock::now();
    for (auto& p : m_peers) {
        if (p->dead)
            continue;
        const bool greeted = p->role == Role::Panel ? p->serial.has_value() : p->panel.has_value();
        if (!greeted && now - p->acceptedAt >= m_settings.helloTimeout)
            drop(*p);
        else if (p->role == Role::Panel && now - p->lastHeard >= m_settings.panelSilence)
            drop(*p, "silent");
    }
    m_peers.remove_if([](const auto& p) { return p->dead; });
}

void RelayServer::serve(Peer& p, short revents) {
    if (p.dead)
        return;
    if (revents & (POLLERR | POLLNVAL))
        return drop(p);
    if (!p.tls->handshakeDone()) {
        if (revents & (POLLIN | POLLOUT | POLLHUP))
            handshake(p);
        return;
    }
    if (!p.out.empty() && (revents & (POLLIN | POLLOUT)))
        flush(p);
    if (!p.dead && (revents & (POLLIN | POLLHUP)))
        readFrames(p);
}

void RelayServer::pass(int waitMs) {
    std::vector<pollfd> fds;
    std::vector<Peer*> who;
    fds.push_back({m_wake.get(), POLLIN, 0});
    fds.push_back({m_panelListener.get(), POLLIN, 0});
    fds.push_back({m_appListener.get(), POLLIN, 0});
    bool ready = false;
    for (auto& p : m_peers) {
        short events = 0;
        if (!p->tls->handshakeDone())
            events = p->want == tls::TlsStatus::WantWrite ? POLLOUT : POLLIN;
        else {
            events = POLLIN;
            if (!p->out.empty())
                events |= p->want == tls::TlsStatus::WantRead ? POLLIN : POLLOUT;
            // Decrypted bytes waiting inside the session do not make the socket readable.
            ready = ready || p->tls->pending() > 0;
        }
        fds.push_back({p->fd.get(), events, 0});
        who.push_back(p.get());
    }
    int n = 0;
    do
        n = ::poll(fds.data(), fds.size(), ready ? 0 : waitMs);
    while (n < 0 && errno == EINTR);
    if (fds[0].revents) {
        std::uint64_t count = 0;
        (void)!::read(m_wake.get(), &count, sizeof count);
    }
    for (std::size_t i = 0; i < who.size(); ++i) {
        short revents = fds[i + 3].revents;
        if (who[i]->tls->pending() > 0)
            revents |= POLLIN;
        serve(*who[i], revents);
    }
    if (fds[1].revents & POLLIN)
        accept(Role::Panel);
    if (fds[2].revents & POLLIN)
        accept(Role::App);
    sweep();
}

} // namespace relay
