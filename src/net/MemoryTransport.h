#pragma once

#include "net/Connection.h"
#include "net/SocketSets.h"
#include "net/Transport.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace net {

// The peer's end of an in-memory stream, shared with the transport so that it outlives the connection:
// what the peer "sent" waits in inbound, what the connection sent collects in outbound.
struct MemoryPipe {
    void peerWrite(std::span<const std::uint8_t> bytes) {
        inbound.insert(inbound.end(), bytes.begin(), bytes.end());
    }

    std::deque<std::uint8_t> inbound;
    std::vector<std::uint8_t> outbound;
    bool open = true;         // cleared when the connection closes its transport
    bool peerClosed = false;  // reads report the end of the stream once inbound is empty
    bool socketError = false; // the wait reports an error
    std::size_t readChunk = std::numeric_limits<std::size_t>::max();   // bytes one receive hands over at most
    std::size_t writeBudget = std::numeric_limits<std::size_t>::max(); // bytes taken before sends block
};

// A transport over memory, so that framing and commands run without sockets (tests, the fuzzer, the
// benchmark).
class MemoryTransport final : public Transport {
public:
    explicit MemoryTransport(std::shared_ptr<MemoryPipe> pipe, int id = 1000)
        : m_pipe(std::move(pipe)), m_id(id) {}

    IoResult receive(std::span<std::uint8_t> into) override;
    IoResult send(std::span<const std::uint8_t> bytes) override;
    int handle() const override { return m_pipe->open ? m_id : -1; }
    void close() override { m_pipe->open = false; }

private:
    std::shared_ptr<MemoryPipe> m_pipe;
    int m_id;
};

// What the wait would report for the sets a connection over the pipe registered.
SocketSets memoryReadiness(const MemoryPipe& pipe, int handle, const SocketSets& registered);

// One pass of the network loop for one connection over memory: register, "wait", handle.
Verdict memoryPass(Connection& conn, const MemoryPipe& pipe, FrameHandler& handler);

} // namespace net
