#pragma once

#include "net/BufferPool.h"
#include "net/Connection.h"
#include "net/Dispatcher.h"
#include "net/SocketSets.h"
#include "platform/Clock.h"
#include "platform/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace net {

// The home network's TCP server: up to 32 framed client connections, served by the network loop. The
// listener stays open while 32 clients exist: a newcomer then takes the place of the oldest client that has
// not logged in, and is closed at once only when all 32 have, so idle connections can never keep the owner
// out. One address may hold at most 4 connections that have not logged in.
class LanServer {
public:
    static constexpr std::size_t maxClients = 32;
    static constexpr std::size_t maxUnauthenticatedPerAddress = 4;
    // A client that has never logged in is dropped after this long.
    static constexpr std::int64_t loginTimeoutMs = 60'000;

    // pool, clock: not owned; outlive the server.
    LanServer(BufferPool& pool, platform::Clock& clock) : m_pool(pool), m_clock(clock) {}

    // Opens the listener on port (0: any free port) and address (IPv4, network byte order; 0: every
    // address) when it is closed and fewer than 32 clients exist. A listener on another address moves to this
    // one, keeping its port; the clients stay.
    void start(std::uint16_t port, std::uint32_t address = 0);
    // Closes the listener and every client.
    void stop();

    void addToSelectSets(SocketSets& sets, const Dispatcher& dispatcher);
    void handleSelect(const SocketSets& ready, Dispatcher& dispatcher);
    // Queues a state event on every logged-in client; a client whose queue is full is dropped.
    void broadcastEvent(std::span<const std::uint8_t> event, const Dispatcher& dispatcher);

    int clientCount() const { return static_cast<int>(m_clients.size()); }
    bool listening() const { return m_listener.valid(); }
    // The listener's port, 0 while closed.
    std::uint16_t port() const;
    // The listener's address (network byte order), 0 for every address or while closed.
    std::uint32_t address() const;

private:
    struct Client {
        std::unique_ptr<Connection> conn;
        std::int64_t acceptedAtMs;
        // The descriptor the client was waited on with in this pass; -1 for one accepted in it. A client is
        // served only under that descriptor: a number that another socket closed in the same pass and that
        // the newcomer was given may still be in the pass's ready sets.
        int waitedHandle = -1;
    };

    void admit(std::unique_ptr<Connection> conn, const Dispatcher& dispatcher);

    BufferPool& m_pool;
    platform::Clock& m_clock;
    platform::FileDescriptor m_listener;
    std::uint32_t m_address = 0;   // the address asked for last
    std::vector<Client> m_clients; // in order of acceptance
};

// Answers the discovery datagrams of the home network's applications. The socket is bound to every address,
// since requests come as broadcasts; a responder limited to one interface checks where each datagram
// arrived (IP_PKTINFO, which needs no privilege, unlike binding to a device).
class DiscoveryResponder {
public:
    // Binds the UDP socket to port (0: any free port) when it is closed.
    void open(std::uint16_t port);
    // Answers only datagrams that arrived on the interface of this index (0: none); nothing: from anywhere.
    void acceptOnlyFrom(std::optional<unsigned> interfaceIndex) { m_interface = interfaceIndex; }
    void close() { m_socket.reset(); }
    void addToSelectSets(SocketSets& sets) const;
    // Reads one datagram and answers it when it asks for this panel (serial); an error closes the socket,
    // which the next pass reopens.
    void handleSelect(const SocketSets& ready, std::uint32_t serial);

    bool isOpen() const { return m_socket.valid(); }
    std::uint16_t port() const;

private:
    platform::FileDescriptor m_socket;
    std::optional<unsigned> m_interface;
};

} // namespace net
