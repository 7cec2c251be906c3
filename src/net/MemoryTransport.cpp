/*
 * Plays the socket's part over a MemoryPipe: receive() drains inbound, send() fills outbound, and
 * the pipe's flags and limits bring about errors, end of stream, short reads and blocked writes.
 * memoryPass() runs one register, wait and handle round, with memoryReadiness() in place of the
 * real wait.
 */
#include "net/MemoryTransport.h"

#include <algorithm>

namespace net {

IoResult MemoryTransport::receive(std::span<std::uint8_t> into) {
    MemoryPipe& p = *m_pipe;
    if (!p.open || p.socketError)
        return {IoStatus::Error, 0};
    // The end of the stream is reported only after the waiting bytes are read, so data sent before
    // the peer closed still arrives.
    if (p.inbound.empty())
        return {p.peerClosed ? IoStatus::Closed : IoStatus::WouldBlock, 0};
    // With 10 bytes waiting, room for 8 and a readChunk of 3, successive calls return 3, 3, 3 and
    // 1.
    const std::size_t n = std::min({into.size(), p.inbound.size(), p.readChunk});
    std::copy_n(p.inbound.begin(), n, into.begin());
    p.inbound.erase(p.inbound.begin(), p.inbound.begin() + static_cast<std::ptrdiff_t>(n));
    return {IoStatus::Ok, n};
}

IoResult MemoryTransport::send(std::span<const std::uint8_t> bytes) {
    MemoryPipe& p = *m_pipe;
    if (!p.open || p.socketError || p.peerClosed)
        return {IoStatus::Error, 0};
    if (p.writeBudget == 0)
        return {IoStatus::WouldBlock, 0};
    const std::size_t n = std::min(bytes.size(), p.writeBudget);
    p.outbound.insert(p.outbound.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // The maximum value means no limit and is never used up; a budget of 5 takes 5 of 8 bytes,
    // then sends block.
    if (p.writeBudget != std::numeric_limits<std::size_t>::max())
        p.writeBudget -= n;
    return {IoStatus::Ok, n};
}

SocketSets memoryReadiness(const MemoryPipe& pipe, int h, const SocketSets& registered) {
    SocketSets ready;
    if (h < 0)
        return ready;
    if (pipe.socketError && registered.contains(SocketSets::Error, h))
        ready.add(SocketSets::Error, h);
    // A closed peer counts as readable, so that the connection reads and learns of the end.
    if ((!pipe.inbound.empty() || pipe.peerClosed) && registered.contains(SocketSets::Readable, h))
        ready.add(SocketSets::Readable, h);
    if (pipe.writeBudget > 0 && registered.contains(SocketSets::Writable, h))
        ready.add(SocketSets::Writable, h);
    return ready;
}

// The pipe must be the one beneath conn's transport, or the readiness will not match what its
// reads and writes find.
Verdict memoryPass(Connection& conn, const MemoryPipe& pipe, FrameHandler& handler) {
    SocketSets registered;
    conn.addToSelectSets(registered);
    return conn.handleSelect(memoryReadiness(pipe, conn.handle(), registered), handler);
}

} // namespace net
