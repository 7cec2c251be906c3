/*
 * Moves frames over a non-blocking transport, a piece in each pass. addToSelectSets registers what
 * the connection waits for, and handleSelect then runs sendStep or receiveStep and hands a frame
 * received whole to the handler. send writes at once when nothing is in flight and queues
 * otherwise, so frames leave in the order given. A failed step ends in close, which drops the
 * transport and all buffers and leaves the handle at -1.
 */
#include "net/Connection.h"

namespace net {

// m_transport is declared before m_state, so the state is chosen from the member after the move;
// the parameter is empty by then.
Connection::Connection(BufferPool& pool, std::unique_ptr<Transport> transport, ConnectionState state)
    : m_pool(pool), m_transport(std::move(transport)),
      m_state(m_transport ? state : ConnectionState::Closed) {}

Connection::~Connection() {
    close();
}

void Connection::attach(std::unique_ptr<Transport> transport, ConnectionState state) {
    // Closing first drops half-sent and queued frames, so no remains of the old stream reach the
    // new transport.
    close();
    m_transport = std::move(transport);
    m_state = m_transport ? state : ConnectionState::Closed;
    loggedIn = false;
}

// May run twice for one failure, first in a step and then in unfinished. The buffer pointers are
// handed over whether or not they are set, so the pool's release has to accept null.
void Connection::close() {
    if (m_transport)
        m_transport->close();
    m_transport.reset();
    m_state = ConnectionState::Closed;
    m_pool.release(std::move(m_rx));
    m_pool.release(std::move(m_tx));
    while (!m_txQueue.empty()) {
        m_pool.release(std::move(m_txQueue.front()));
        m_txQueue.pop_front();
    }
}

StepResult Connection::sendStep() {
    FrameBuffer& f = *m_tx;
    const std::size_t total = f.frameSize();
    // A partial write only advances progress: if 60 of 100 bytes were taken, the next call goes on
    // at byte 60.
    while (f.progress < total) {
        const IoResult r = m_transport->send(std::span(f.bytes).subspan(f.progress, total - f.progress));
        if (r.status == IoStatus::WouldBlock)
            return StepResult::WouldBlock;
        if (r.status != IoStatus::Ok) {
            // f refers to a buffer that close gives away, so it must not be used after this.
            close();
            return StepResult::Failed;
        }
        f.progress += static_cast<std::uint32_t>(r.count);
    }
    return StepResult::Done;
}

StepResult Connection::receiveStep() {
    FrameBuffer& f = *m_rx;
    for (;;) {
        // The payload length is known only once the header is in, so the header is read first and
        // then exactly the rest. With 4 bytes of a 10-byte payload received, 6 are wanted, and the
        // next frame's bytes stay in the transport.
        const std::size_t wanted = f.progress < protocol::headerSize ? protocol::headerSize - f.progress
                                                                     : f.frameSize() - f.progress;
        const IoResult r = m_transport->receive(std::span(f.bytes).subspan(f.progress, wanted));
        if (r.status == IoStatus::WouldBlock)
            return StepResult::WouldBlock;
        if (r.status != IoStatus::Ok || r.count == 0) {
            close();
            return StepResult::Failed;
        }
        // Taken before progress moves, so the length is checked on the read that completes the
        // header, before it sizes a payload read.
        const bool headerJustDone = f.progress < protocol::headerSize;
        f.progress += static_cast<std::uint32_t>(r.count);
        // The payload of an oversized frame is never read: the stream cannot be trusted past its header.
        if (headerJustDone && f.progress >= protocol::headerSize &&
            f.header().length > protocol::maxPayload) {
            close();
            return StepResult::Failed;
        }
        // An empty payload finishes here together with its header. Another turn would ask for 0
        // bytes, and a count of 0 closes the connection.
        if (f.progress >= protocol::headerSize && f.progress == f.frameSize())
            return StepResult::Done;
    }
}

SendResult Connection::send(FrameBufferPtr frame) {
    if (!frame)
        return SendResult::Failed;
    if (!m_transport || m_state != ConnectionState::Connected) {
        m_pool.release(std::move(frame));
        return SendResult::Failed;
    }
    frame->progress = 0;
    if (m_tx) {
        // One frame in flight and 64 waiting is the most; the next one closes the connection.
        if (m_txQueue.size() >= maxQueuedFrames) {
            m_pool.release(std::move(frame));
            close();
            return SendResult::Failed;
        }
        m_txQueue.push_back(std::move(frame));
        return SendResult::Done;
    }
    m_tx = std::move(frame);
    switch (sendStep()) {
    case StepResult::WouldBlock:
        return SendResult::WouldBlock;
    case StepResult::Failed:
        return SendResult::Failed;
    case StepResult::Done:
        break;
    }
    // The queue needs no look here: frames wait in it only while m_tx is set.
    m_pool.release(std::move(m_tx));
    return SendResult::Done;
}

SendResult Connection::sendFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload) {
    FrameBufferPtr b = m_pool.take();
    if (!b)
        return SendResult::Failed;
    b->setFrame(kind, payload);
    return send(std::move(b));
}

void Connection::addToSelectSets(SocketSets& sets) {
    const int h = handle();
    if (h < 0)
        return;
    sets.add(SocketSets::Error, h);
    if (m_state == ConnectionState::Connecting) {
        sets.add(SocketSets::Writable, h);
        return;
    }
    if (m_state != ConnectionState::Connected)
        return;
    // Asked for only with output pending, since an idle socket is nearly always writable and would
    // wake every pass.
    if (m_tx)
        sets.add(SocketSets::Writable, h);
    if (!m_rx)
        m_rx = m_pool.take();
    sets.add(SocketSets::Readable, h);
}

std::optional<Verdict> Connection::unfinished(StepResult r) {
    switch (r) {
    case StepResult::WouldBlock:
        return Verdict::Keep;
    case StepResult::Failed:
        close();
        return Verdict::Drop;
    case StepResult::Done:
        break;
    }
    return std::nullopt;
}

Verdict Connection::handleSelect(const SocketSets& ready, FrameHandler& handler) {
    const int h = handle();
    if (h < 0)
        return Verdict::Drop;
    if (ready.contains(SocketSets::Error, h)) {
        close();
        return Verdict::Drop;
    }
    // Output goes first: a writable pass returns before reading, and input waits for a later pass.
    if (ready.contains(SocketSets::Writable, h)) {
        if (m_state == ConnectionState::Connecting)
            m_state = ConnectionState::Connected;
        while (m_tx) {
            if (const auto v = unfinished(sendStep()))
                return *v;
            m_pool.release(std::move(m_tx));
            if (!m_txQueue.empty()) {
                m_tx = std::move(m_txQueue.front());
                m_txQueue.pop_front();
            }
        }
        return Verdict::Keep;
    }
    if (ready.contains(SocketSets::Readable, h) && m_rx) {
        if (const auto v = unfinished(receiveStep()))
            return *v;
        // Moved out before the call because the handler may send on this connection; a failed send
        // closes it and would release m_rx while the frame is still being read.
        FrameBufferPtr frame = std::move(m_rx);
        const Verdict v = handler.dispatchFrame(*this, *frame);
        m_pool.release(std::move(frame));
        if (v == Verdict::Drop)
            close();
        return v;
    }
    return Verdict::Keep;
}

} // namespace net
