#include "expansion/ExpansionLink.h"

#include "expansion/ExpansionFrames.h"
#include "runtime/Slip.h"

#include <algorithm>
#include <array>

namespace expansion {

ExpansionLink::ExpansionLink(runtime::AppContext& ctx, platform::SerialPort& port,
                             platform::ExpansionPower& power, std::string path, StateRequester requestState,
                             Timing timing)
    : m_ctx(ctx), m_port(port), m_power(power), m_path(std::move(path)),
      m_requestState(std::move(requestState)), m_timing(timing) {}

bool ExpansionLink::openAndPowerUp() {
    const platform::OpenResult r = m_port.open(m_path, kBaud);
    m_openLog.attempt(r);
    if (!r)
        return false;
    // A module that was plugged in (or whose port came back) needs its power anew; a panel without the
    // power switch goes on regardless.
    m_power.powerUp();
    return true;
}

void ExpansionLink::setPresent(bool present) {
    if (m_ctx.expansionPresent.exchange(present) != present)
        m_ctx.notifyUi();
}

bool ExpansionLink::handleChunk(std::span<const std::uint8_t> chunk) {
    const auto message = parseRequestChunk(chunk);
    if (!message)
        return false;
    const RequestOutcome outcome = handleRequest(m_ctx, m_requestState, message->data());
    if (!outcome.valid)
        return false;
    std::array<std::uint8_t, runtime::slip::encodedCapacity(sizeof outcome.answer)> wire{};
    const std::size_t n = runtime::slip::encode(outcome.answerData(), wire);
    // The module asks again if it missed the answer; a failed write is not retried.
    m_port.write(std::span(wire.data(), n));
    if (outcome.activity) {
        m_ctx.gsmActivity.store(true);
        m_ctx.sound().play(kNotificationSound, platform::SoundMode::Once);
        m_ctx.notifyUi();
    }
    return true;
}

void ExpansionLink::run() {
    platform::Clock& clock = m_ctx.clock();
    std::array<std::uint8_t, kReadBytes> chunk{};
    std::int64_t lastByteAt = clock.monotonicMs();
    while (!m_ctx.stop.stopRequested()) {
        if (!m_port.isOpen()) {
            if (!openAndPowerUp()) {
                m_ctx.stop.sleepFor(clock.realDuration(m_timing.reopenDelayMs));
                continue;
            }
            lastByteAt = clock.monotonicMs();
        }
        // The silence is counted across short reads rather than waited in one, so a stop ends the thread
        // within one slice.
        const std::int64_t silent = clock.monotonicMs() - lastByteAt;
        if (silent >= m_timing.silenceMs) {
            setPresent(false);
            lastByteAt = clock.monotonicMs();
            continue;
        }
        platform::ReadResult r =
            m_port.read(chunk, std::min(m_timing.readSliceMs, m_timing.silenceMs - silent));
        if (r.status == platform::ReadStatus::Timeout)
            continue;
        if (r.status == platform::ReadStatus::Failed) {
            setPresent(false);
            m_port.close();
            m_ctx.stop.sleepFor(clock.realDuration(m_timing.reopenDelayMs));
            continue;
        }
        // The rest of the chunk: whatever follows before the module pauses.
        std::size_t size = r.count;
        while (size < chunk.size()) {
            r = m_port.read(std::span(chunk).subspan(size), m_timing.byteGapMs);
            if (r.status != platform::ReadStatus::Data)
                break; // a failed port is found by the next read
            size += r.count;
        }
        lastByteAt = clock.monotonicMs();
        if (handleChunk(std::span(chunk.data(), size)))
            setPresent(true);
    }
    m_port.close();
    // No refresh: the screens are going away with the program.
    m_ctx.expansionPresent.store(false);
}

} // namespace expansion
