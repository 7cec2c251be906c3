#pragma once

#include "net/BufferPool.h"
#include "net/Connection.h"
#include "net/Dispatcher.h"
#include "net/SocketSets.h"
#include "platform/Clock.h"
#include "platform/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace net {

// The home network's TCP server: up to 32 framed client connections, served by the network loop. The
// listener is closed while 32 clients exist, so a 33rd cannot connect until one leaves.
class LanServer {
public:
    static constexpr std::size_t maxClients = 32;
    // A client that has never logged in is dropped after this long, so that idle connections cannot take
    // every place and lock the owner out.
    static constexpr std::int64_t loginTimeoutMs = 60'000;

    // pool, clock: not owned; outlive the server.
    LanServer(BufferPool& pool, platform::Clock& clock) : m_pool(pool), m_clock(clock) {}

    // Opens the listener on port (0: any free port) when it is closed and fewer than 32 clients exist.
    void start(std::uint16_t port);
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

private:
    struct Client {
        std::unique_ptr<Connection> conn;
        std::int64_t acceptedAtMs;
    };

    BufferPool& m_pool;
    platform::Clock& m_clock;
    platform::FileDescriptor m_listener;
    std::vector<Client> m_clients; // in order of acceptance
};

// Answers the discovery datagrams of the home network's applications.
class DiscoveryResponder {
public:
    // Binds the UDP socket to port (0: any free port) when it is closed.
    void open(std::uint16_t port);
    void close() { m_socket.reset(); }
    void addToSelectSets(SocketSets& sets) const;
    // Reads one datagram and answers it when it asks for this panel (serial); an error closes the socket,
    // which the next pass reopens.
    void handleSelect(const SocketSets& ready, std::uint32_t serial);

    bool isOpen() const { return m_socket.valid(); }
    std::uint16_t port() const;

private:
    platform::FileDescriptor m_socket;
};

} // namespace net
