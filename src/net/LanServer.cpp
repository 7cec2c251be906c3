#include "net/LanServer.h"

#include "net/SocketTransport.h"
#include "platform/Sockets.h"
#include "protocol/Discovery.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

void LanServer::start(std::uint16_t port) {
    if (!m_listener.valid() && m_clients.size() < maxClients)
        m_listener = platform::openTcpListener(port);
}

void LanServer::stop() {
    m_listener.reset();
    m_clients.clear();
}

std::uint16_t LanServer::port() const {
    return m_listener.valid() ? platform::boundPort(m_listener.get()) : 0;
}

void LanServer::addToSelectSets(SocketSets& sets, const Dispatcher& dispatcher) {
    if (m_listener.valid()) {
        sets.add(SocketSets::Error, m_listener.get());
        sets.add(SocketSets::Readable, m_listener.get());
    }
    const std::int64_t now = m_clock.monotonicMs();
    std::erase_if(m_clients, [&](Client& c) {
        const bool neverLoggedIn = c.conn->loginGeneration == 0 && !dispatcher.loggedIn(*c.conn);
        if (c.conn->state() != ConnectionState::Connected ||
            (neverLoggedIn && now - c.acceptedAtMs >= loginTimeoutMs))
            return true;
        c.conn->addToSelectSets(sets);
        c.waitedHandle = c.conn->handle();
        return false;
    });
}

void LanServer::admit(std::unique_ptr<Connection> conn, const Dispatcher& dispatcher) {
    // Clients in order of acceptance: the first one found is the oldest.
    const auto oldestUnauthenticated = [&](auto&& alsoMatches) {
        return std::find_if(m_clients.begin(), m_clients.end(),
                            [&](const Client& c) { return !dispatcher.loggedIn(*c.conn) && alsoMatches(c); });
    };
    const auto sameAddress = [&](const Client& c) { return c.conn->peerAddress == conn->peerAddress; };
    const auto fromThere = std::count_if(m_clients.begin(), m_clients.end(), [&](const Client& c) {
        return !dispatcher.loggedIn(*c.conn) && sameAddress(c);
    });
    if (fromThere >= static_cast<std::ptrdiff_t>(maxUnauthenticatedPerAddress))
        m_clients.erase(oldestUnauthenticated(sameAddress));
    if (m_clients.size() >= maxClients) {
        const auto victim = oldestUnauthenticated([](const Client&) { return true; });
        if (victim == m_clients.end())
            return; // every place belongs to a logged-in client: the newcomer is closed
        m_clients.erase(victim);
    }
    m_clients.push_back({std::move(conn), m_clock.monotonicMs()});
}

void LanServer::handleSelect(const SocketSets& ready, Dispatcher& dispatcher) {
    if (m_listener.valid()) {
        if (ready.contains(SocketSets::Error, m_listener.get())) {
            m_listener.reset();
        } else if (ready.contains(SocketSets::Readable, m_listener.get())) {
            std::uint32_t peer = 0;
            platform::FileDescriptor fd = platform::acceptConnection(m_listener.get(), peer);
            if (fd.valid()) {
                auto conn = std::make_unique<Connection>(
                    m_pool, std::make_unique<SocketTransport>(std::move(fd)), ConnectionState::Connected);
                conn->peerAddress = peer;
                admit(std::move(conn), dispatcher);
            }
        }
    }
    std::erase_if(m_clients, [&](Client& c) {
        if (c.waitedHandle < 0 || c.waitedHandle != c.conn->handle())
            return false; // not waited on in this pass: served from the next one
        return c.conn->handleSelect(ready, dispatcher) == Verdict::Drop;
    });
}

void LanServer::broadcastEvent(std::span<const std::uint8_t> event, const Dispatcher& dispatcher) {
    std::erase_if(m_clients, [&](Client& c) {
        return dispatcher.loggedIn(*c.conn) &&
               c.conn->sendFrame(protocol::kind::stateEvent, event) == SendResult::Failed;
    });
}

void DiscoveryResponder::open(std::uint16_t port) {
    if (!m_socket.valid())
        m_socket = platform::openUdpSocket(port);
}

std::uint16_t DiscoveryResponder::port() const {
    return m_socket.valid() ? platform::boundPort(m_socket.get()) : 0;
}

void DiscoveryResponder::addToSelectSets(SocketSets& sets) const {
    if (!m_socket.valid())
        return;
    sets.add(SocketSets::Error, m_socket.get());
    sets.add(SocketSets::Readable, m_socket.get());
}

void DiscoveryResponder::handleSelect(const SocketSets& ready, std::uint32_t serial) {
    if (!m_socket.valid())
        return;
    if (ready.contains(SocketSets::Error, m_socket.get())) {
        m_socket.reset();
        return;
    }
    if (!ready.contains(SocketSets::Readable, m_socket.get()))
        return;
    std::uint8_t buf[protocol::discoverySize];
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    // MSG_TRUNC reports the datagram's real length, so an 8-byte datagram is seen as 8 bytes and ignored.
    const ssize_t n =
        ::recvfrom(m_socket.get(), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    if (n != static_cast<ssize_t>(protocol::discoverySize) || !protocol::discoveryWantsAnswer(buf, serial))
        return;
    const auto answer = protocol::encodeDiscoveryAnswer(serial);
    if (::sendto(m_socket.get(), answer.data(), answer.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&from), len) != static_cast<ssize_t>(answer.size()))
        m_socket.reset();
}

} // namespace net
