#include "runtime/AugerMeter.h"

#include <mutex>

namespace runtime {

AugerMeter::AugerMeter(platform::Clock& clock, platform::LockMode locks)
    : m_clock(clock), m_lock(locks), m_sinceMs(clock.monotonicMs()) {}

void AugerMeter::settle(std::int64_t now) {
    // A clock read before another thread's later settle can come in a little behind it: nothing is booked
    // twice and nothing backwards.
    if (now > m_sinceMs) {
        if (turningLocked())
            m_totalMs += now - m_sinceMs;
        m_sinceMs = now;
    }
}

void AugerMeter::setCommanded(bool on) {
    std::lock_guard lock(m_lock);
    settle(m_clock.monotonicMs());
    m_commanded = on;
}

void AugerMeter::setBoardState(bool linkUp, std::uint8_t boardStatus) {
    std::lock_guard lock(m_lock);
    settle(m_clock.monotonicMs());
    m_linkUp = linkUp;
    m_held = (boardStatus & kAugerHoldingInputs) != 0;
}

std::int64_t AugerMeter::totalMsAt(std::int64_t now) const {
    std::lock_guard lock(m_lock);
    return m_totalMs + (turningLocked() && now > m_sinceMs ? now - m_sinceMs : 0);
}

bool AugerMeter::turning() const {
    std::lock_guard lock(m_lock);
    return turningLocked();
}

} // namespace runtime
