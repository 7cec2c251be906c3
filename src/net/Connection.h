#pragma once

#include "net/BufferPool.h"
#include "net/FrameBuffer.h"
#include "net/SocketSets.h"
#include "net/Transport.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace net {

enum class ConnectionState : std::int32_t { Closed = 0, Connecting = 1, Connected = 2 };
enum class Verdict { Keep, Drop };
enum class StepResult { Done, WouldBlock, Failed };
enum class SendResult {
    Done,       // sent at once, or queued behind the frame being sent
    WouldBlock, // became the frame being sent and waits for the transport; it counts as sent
    Failed,     // the connection is closed
};

class Connection;

// Receives every complete inbound frame.
class FrameHandler {
public:
    virtual ~FrameHandler() = default;
    virtual Verdict dispatchFrame(Connection& conn, const FrameBuffer& frame) = 0;
};

// One framed, non-blocking stream connection. Partial frames in both directions keep their progress in their
// buffers and go on in a later pass. Only the network thread uses it.
class Connection {
public:
    // A peer that stops reading is dropped once this many frames wait behind the one being sent, so that a
    // stream of state events cannot grow memory without bound.
    static constexpr std::size_t maxQueuedFrames = 64;

    // pool: not owned; outlives the connection. transport: null for a connection that is not open yet.
    Connection(BufferPool& pool, std::unique_ptr<Transport> transport, ConnectionState state);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Pushes the rest of the frame being sent into the transport.
    virtual StepResult sendStep();
    // Pulls bytes of the frame being received; Done when it holds one whole frame.
    virtual StepResult receiveStep();

    // Takes over one complete outbound frame (progress 0).
    SendResult send(FrameBufferPtr frame);
    // The same for a frame built from a kind and a payload; Failed when no buffer could be had.
    SendResult sendFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload);

    // A buffer from the connection's pool for a frame to send; null when memory ran out.
    FrameBufferPtr takeBuffer() { return m_pool.take(); }

    void addToSelectSets(SocketSets& sets);
    Verdict handleSelect(const SocketSets& ready, FrameHandler& handler);
    void close();

    // Puts a new transport under a closed connection (a reconnect); logins do not carry over.
    void attach(std::unique_ptr<Transport> transport, ConnectionState state);

    ConnectionState state() const { return m_state; }
    int handle() const { return m_transport ? m_transport->handle() : -1; }
    std::size_t queuedFrames() const { return m_txQueue.size(); }
    bool sending() const { return m_tx != nullptr; }

    bool loggedIn = false;
    // Which generation of the login settings the login was made under; the owner ends logins made before a
    // change of the password or of the access switches.
    std::uint64_t loginGeneration = 0;
    // The peer's IPv4 address in network byte order (0 when unknown), for the login limit.
    std::uint32_t peerAddress = 0;

protected:
    // The pending connection attempt has completed (a connection that drives its own start-up).
    void markConnected() {
        if (m_transport && m_state == ConnectionState::Connecting)
            m_state = ConnectionState::Connected;
    }
    Transport* transport() { return m_transport.get(); }
    FrameBuffer* rx() { return m_rx.get(); }
    FrameBuffer* tx() { return m_tx.get(); }

private:
    // What the pass does after a send or receive step: nothing more until the socket is ready again (Keep),
    // drop the closed connection (Drop), or go on when the step finished (empty).
    std::optional<Verdict> unfinished(StepResult r);
    BufferPool& m_pool;
    std::unique_ptr<Transport> m_transport;
    ConnectionState m_state;
    FrameBufferPtr m_rx;
    FrameBufferPtr m_tx;
    std::deque<FrameBufferPtr> m_txQueue;
};

} // namespace net
