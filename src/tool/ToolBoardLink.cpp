/*
 * Runs the serial link to the power board on two threads that share one port and one ToolState.
 * run() waits for the panel, opens the port, starts receiveLoop() and then keeps sending. The
 * receive loop passes bytes through a SLIP decoder into the state, and the first frame stored
 * there gives sendCurrent() something to send.
 */
#include "tool/ToolBoardLink.h"

#include "platform/StartThread.h"
#include "runtime/Slip.h"

#include <array>
#include <thread>

namespace tool {

ToolBoardLink::ToolBoardLink(ToolState& state, platform::SerialPort& port, platform::Clock& clock,
                             std::string path, Hooks hooks)
    : m_state(state), m_port(port), m_clock(clock), m_path(std::move(path)), m_hooks(std::move(hooks)) {}

void ToolBoardLink::stop() {
    // The frames are cleared before the flag goes up, so the pass of run() that sees the flag
    // picks up the all-off bytes.
    m_state.allOff();
    m_stop.requestStop();
    // allOff() has already woken the sender, but that wake may be used up before the flag is set;
    // this one spares another wait.
    m_state.wake.set();
}

void ToolBoardLink::sendCurrent() {
    const auto frame = m_state.frameToSend();
    if (!frame)
        return;
    std::array<std::uint8_t, runtime::slip::encodedCapacity(runtime::CommandFrame::kMaxBytes)> wire{};
    const std::size_t n = runtime::slip::encode(frame->data(), wire);
    // A failed write is retried with the next period's frame.
    m_port.write({wire.data(), n});
}

void ToolBoardLink::run() {
    if (m_hooks.waitForPanel && !m_hooks.waitForPanel(m_stop))
        return;
    if (m_hooks.panelGone)
        m_hooks.panelGone();
    platform::PortOpenLog openLog("board port", m_path, m_openLog);
    for (;;) {
        if (m_stop.stopRequested())
            return;
        const platform::OpenResult r = m_port.open(m_path, kBaud);
        openLog.attempt(r);
        if (r)
            break;
        if (!m_stop.sleepFor(m_clock.realDuration(kReopenDelayMs)))
            return;
    }
    m_opened.store(true);
    std::thread receiver;
    if (!platform::startThread(receiver, [this] { receiveLoop(); })) {
        m_port.close();
        return;
    }
    for (;;) {
        m_state.wake.wait(m_clock.realDuration(kSendPeriodMs));
        // Read before sending: a stop that arrives during the send is seen on the next pass, which
        // still sends the all-off frame.
        const bool stopping = m_stop.stopRequested();
        // The last pass sends the all-off frame stop() left behind.
        sendCurrent();
        if (stopping)
            break;
    }
    // The receiver reads from the port, so it must have ended before the port is closed.
    receiver.join();
    m_port.close();
}

void ToolBoardLink::receiveLoop() {
    runtime::SlipDecoder decoder;
    std::array<std::uint8_t, 256> buffer{};
    while (!m_stop.stopRequested()) {
        const auto r = m_port.read(buffer, kReadSliceMs);
        if (r.status == platform::ReadStatus::Failed) {
            // A vanished device fails every read at once; look again a second later.
            decoder.reset();
            m_stop.sleepFor(m_clock.realDuration(1000));
            continue;
        }
        if (r.status == platform::ReadStatus::Timeout) {
            // A silent read slice drops a half-collected frame, so later bytes cannot be joined to
            // it.
            decoder.reset();
            continue;
        }
        for (std::size_t i = 0; i < r.count; ++i) {
            const auto frame = decoder.feed(buffer[i]);
            if (frame && m_state.storeFrame(*frame) && m_hooks.received)
                m_hooks.received();
        }
    }
}

} // namespace tool
