/*
 * Serves the framed TCP clients and answers UDP discovery requests, both driven by select passes.
 * In a pass, LanServer::addToSelectSets first drops clients that are closed or took too long to
 * log in, and handleSelect then accepts at most one newcomer and serves the clients waited on.
 * Frames travel through each Connection to the dispatcher, whose loggedIn also decides who may be
 * displaced and who receives state events. DiscoveryResponder has its own socket and shares no
 * state with the server.
 */
#include "net/LanServer.h"

#include "net/SocketTransport.h"
#include "platform/Sockets.h"
#include "protocol/Discovery.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {
namespace {

// The index of the interface a datagram came in on, 0 when it is not said.
unsigned arrivalInterface(msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            // Copied out because the control data need not be aligned for in_pktinfo.
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return info.ipi_ifindex > 0 ? static_cast<unsigned>(info.ipi_ifindex) : 0;
        }
    return 0;
}

} // namespace

void LanServer::start(std::uint16_t port, std::uint32_t address) {
    if (m_listener.valid() && address != m_address) {
        // The adapter's address changed: an application that knew the port finds it again.
        if (port == 0)
            port = this->port();
        // Reset only after the port was read, since port() answers 0 for a closed listener. The
        // block below then opens the new one.
        m_listener.reset();
    }
    m_address = address;
    if (!m_listener.valid() && m_clients.size() < maxClients)
        m_listener = platform::openTcpListener(port, address);
}

void LanServer::stop() {
    m_listener.reset();
    // Destroying a client's Connection closes its transport and returns its buffers to the pool.
    m_clients.clear();
}

std::uint16_t LanServer::port() const {
    return m_listener.valid() ? platform::boundPort(m_listener.get()) : 0;
}

std::uint32_t LanServer::address() const {
    return m_listener.valid() ? platform::boundAddress(m_listener.get()) : 0;
}

void LanServer::addToSelectSets(SocketSets& sets, const Dispatcher& dispatcher) {
    if (m_listener.valid()) {
        sets.add(SocketSets::Error, m_listener.get());
        sets.add(SocketSets::Readable, m_listener.get());
    }
    const std::int64_t now = m_clock.monotonicMs();
    std::erase_if(m_clients, [&](Client& c) {
        // The dispatcher's generations start at 1, so 0 means no login was ever accepted. A client
        // whose login was ended later by endLogins therefore keeps its connection and can log in
        // again.
        const bool neverLoggedIn = c.conn->loginGeneration == 0 && !dispatcher.loggedIn(*c.conn);
        // A client accepted at 1,000 ms without a login goes in the first pass at 61,000 ms or
        // later.
        if (c.conn->state() != ConnectionState::Connected ||
            (neverLoggedIn && now - c.acceptedAtMs >= loginTimeoutMs))
            return true;
        c.conn->addToSelectSets(sets);
        // Remembered so that handleSelect can tell this client from one accepted after the sets
        // were built.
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
    // A count of at least 4 guarantees that the search finds a client, so erase never gets end().
    // A fifth connection from one address thus replaces the oldest of its four.
    if (fromThere >= static_cast<std::ptrdiff_t>(maxUnauthenticatedPerAddress))
        m_clients.erase(oldestUnauthenticated(sameAddress));
    if (m_clients.size() >= maxClients) {
        const auto victim = oldestUnauthenticated([](const Client&) { return true; });
        if (victim == m_clients.end())
            return; // every place belongs to a logged-in client: the newcomer is closed
        m_clients.erase(victim);
    }
    // Appending keeps the order of acceptance that the search for the oldest relies on;
    // waitedHandle stays -1 until the next addToSelectSets.
    m_clients.push_back({std::move(conn), m_clock.monotonicMs()});
}

void LanServer::handleSelect(const SocketSets& ready, Dispatcher& dispatcher) {
    if (m_listener.valid()) {
        if (ready.contains(SocketSets::Error, m_listener.get())) {
            m_listener.reset();
        } else if (ready.contains(SocketSets::Readable, m_listener.get())) {
            std::uint32_t peer = 0;
            // One connection is accepted per pass; others still pending keep the listener readable
            // for the next.
            platform::FileDescriptor fd = platform::acceptConnection(m_listener.get(), peer);
            if (fd.valid()) {
                auto conn = std::make_unique<Connection>(
                    m_pool, std::make_unique<SocketTransport>(std::move(fd)), ConnectionState::Connected);
                conn->peerAddress = peer;
                admit(std::move(conn), dispatcher);
            }
        }
    }
    // Nothing called from here may add or remove clients, because erase_if is moving through
    // m_clients.
    std::erase_if(m_clients, [&](Client& c) {
        if (c.waitedHandle < 0 || c.waitedHandle != c.conn->handle())
            return false; // not waited on in this pass: served from the next one
        return c.conn->handleSelect(ready, dispatcher) == Verdict::Drop;
    });
}

void LanServer::broadcastEvent(std::span<const std::uint8_t> event, const Dispatcher& dispatcher) {
    // sendFrame also fails when the pool has no buffer, so that drops the client just as a full
    // queue does.
    std::erase_if(m_clients, [&](Client& c) {
        return dispatcher.loggedIn(*c.conn) &&
               c.conn->sendFrame(protocol::kind::stateEvent, event) == SendResult::Failed;
    });
}

void DiscoveryResponder::open(std::uint16_t port) {
    if (m_socket.valid())
        return;
    m_socket = platform::openUdpSocket(port);
    const int one = 1;
    // Without the arrival interface a limited responder could not tell where a request came from.
    if (m_socket.valid() && ::setsockopt(m_socket.get(), IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0)
        m_socket.reset();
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
    iovec iov{buf, sizeof buf};
    // CMSG_SPACE includes the header and padding, and the alignment lets the CMSG macros read the
    // array as cmsghdr.
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_TRUNC reports the datagram's real length, so an 8-byte datagram is seen as 8 bytes and ignored.
    const ssize_t n = ::recvmsg(m_socket.get(), &msg, MSG_TRUNC);
    // A failed receive gives -1 and is passed over here like a datagram of the wrong size; the
    // socket stays open.
    if (n != static_cast<ssize_t>(protocol::discoverySize) || !protocol::discoveryWantsAnswer(buf, serial))
        return;
    if (m_interface && arrivalInterface(msg) != *m_interface)
        return;
    const auto answer = protocol::encodeDiscoveryAnswer(serial);
    // The answer goes to the sender's address with the length recvmsg stored. A failed or short
    // send closes the socket, and open can then bind a new one.
    if (::sendto(m_socket.get(), answer.data(), answer.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&from),
                 msg.msg_namelen) != static_cast<ssize_t>(answer.size()))
        m_socket.reset();
}

} // namespace net
