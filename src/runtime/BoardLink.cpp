#include "runtime/BoardLink.h"

#include "runtime/BoardFrames.h"
#include "runtime/Slip.h"

#include <array>
#include <atomic>
#include <system_error>
#include <thread>

namespace runtime {

void receiveBoardFrame(AppContext& ctx, std::span<const std::uint8_t> data) {
    const auto variant = boardFrameVariant(data);
    if (!variant)
        return;
    const std::size_t layoutBytes = boardFrameSize(*variant);
    if (layoutBytes != 0 && data.size() < layoutBytes)
        return;
    // The link thread reads boardVariant without the lock to choose the next frame's shape.
    ctx.plant.boardVariant = *variant;
    {
        PlantLockGuard lock(ctx);
        if (storeBoardReadings(data, ctx.settings.user, ctx.plant))
            ctx.plant.linkOk = 1;
        ctx.noteBoardState();
    }
    ctx.notifyUi();
}

BoardLink::BoardLink(AppContext& ctx, platform::SerialPort& port, std::string path,
                     platform::PortOpenLog::Sink log)
    : m_ctx(ctx), m_port(port), m_path(std::move(path)), m_openLog("board port", m_path, std::move(log)) {}

bool BoardLink::openPort() {
    const platform::OpenResult r = m_port.open(m_path, kBaud);
    m_openLog.attempt(r);
    return static_cast<bool>(r);
}

void BoardLink::run() {
    // A port missing or held at start is not the end of the link: it is opened once a second like one that
    // vanished later, and the receive thread waits for it meanwhile.
    const bool opened = openPort();
    {
        std::lock_guard lock(m_portMutex);
        m_broken = !opened;
        m_stopping = false;
    }
    std::thread receiver;
    try {
        receiver = std::thread([this] { receiveLoop(); });
    } catch (const std::system_error&) {
        // Without its receive thread the link cannot work.
        m_port.close();
        return;
    }
    platform::Clock& clock = m_ctx.clock();
    while (!m_ctx.stop.stopRequested()) {
        if (portBroken()) {
            tryReopen();
            continue;
        }
        m_ctx.linkWakeEvent.wait(clock.realDuration(kSendPeriodMs));
        if (m_ctx.stop.stopRequested())
            break;
        if (!portBroken())
            sendCommandFrame();
    }
    {
        std::lock_guard lock(m_portMutex);
        m_stopping = true;
    }
    m_portChanged.notify_all();
    receiver.join();
    m_port.close();
}

bool BoardLink::sendFrame(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, slip::encodedCapacity(CommandFrame::kMaxBytes)> wire{};
    const std::size_t n = slip::encode(data, wire);
    if (n == 0)
        return false;
    return m_port.write(std::span(wire.data(), n));
}

void BoardLink::sendCommandFrame() {
    // Fields are read afresh for every frame, without the plant lock; a failed write is not retried, the
    // next period sends a fresh frame.
    const std::uint16_t variant = m_ctx.plant.boardVariant;
    const CommandFrame frame =
        buildCommandFrame(variant, loadBoardOutputs(m_ctx.plant), loadAugerDrive(m_ctx.settings.service));
    sendFrame(frame.data());
}

void BoardLink::setLinkLost() {
    bool changed;
    {
        PlantLockGuard lock(m_ctx);
        changed = m_ctx.plant.linkOk != 0;
        m_ctx.plant.linkOk = 0;
        m_ctx.noteBoardState();
    }
    if (changed)
        m_ctx.notifyUi();
}

bool BoardLink::portBroken() {
    std::lock_guard lock(m_portMutex);
    return m_broken;
}

bool BoardLink::awaitReopen() {
    {
        std::lock_guard lock(m_portMutex);
        m_broken = true;
    }
    m_ctx.wakeLink(); // the link thread takes the port over now rather than after its period
    return waitWhileBroken();
}

bool BoardLink::waitWhileBroken() {
    std::unique_lock lock(m_portMutex);
    m_portChanged.wait(lock, [this] { return !m_broken || m_stopping; });
    return !m_stopping;
}

void BoardLink::tryReopen() {
    if (!m_ctx.stop.sleepFor(m_ctx.clock().realDuration(kReopenDelayMs)))
        return;
    m_port.close();
    if (!openPort())
        return; // tried again in a second
    {
        std::lock_guard lock(m_portMutex);
        m_broken = false;
    }
    m_portChanged.notify_all();
    // The board gets the outputs at once on its new port.
    m_ctx.wakeLink();
}

void BoardLink::receiveLoop() {
    platform::Clock& clock = m_ctx.clock();
    SlipDecoder decoder;
    // Bytes that wait are taken in one call; the decoder still works byte by byte, so a frame is stored as
    // soon as its closing delimiter arrives.
    std::array<std::uint8_t, 64> chunk{};
    if (!waitWhileBroken())
        return;
    std::int64_t lastByteAt = clock.monotonicMs();
    for (;;) {
        {
            std::lock_guard lock(m_portMutex);
            if (m_stopping)
                return;
        }
        const std::int64_t silent = clock.monotonicMs() - lastByteAt;
        if (silent >= kSilenceMs) {
            setLinkLost();
            decoder.reset();
            lastByteAt = clock.monotonicMs();
            continue;
        }
        const platform::ReadResult r = m_port.read(chunk, std::min(kSilenceMs - silent, kReadSliceMs));
        switch (r.status) {
        case platform::ReadStatus::Data:
            lastByteAt = clock.monotonicMs();
            for (std::size_t i = 0; i < r.count; ++i)
                if (auto frame = decoder.feed(chunk[i]))
                    receiveBoardFrame(m_ctx, *frame);
            break;
        case platform::ReadStatus::Timeout:
            break;
        case platform::ReadStatus::Failed:
            setLinkLost();
            decoder.reset();
            if (!awaitReopen())
                return;
            lastByteAt = clock.monotonicMs();
            break;
        }
    }
}

} // namespace runtime
