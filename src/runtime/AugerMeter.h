#pragma once

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "runtime/PlantState.h"

#include <cstdint>

namespace runtime {

// Board status bits that keep the auger from turning whatever the panel commands: the fuse and the emergency
// thermostat cut its power, a jammed or overheated drive does not turn, and an open hopper lid is never fed.
inline constexpr std::uint8_t kAugerHoldingInputs = kStatusFuseBlown | kStatusEmergencyThermostat |
                                                    kStatusHopperContact1 | kStatusHopperOpen |
                                                    kStatusInverterOverheat | kStatusAugerJammed;

// The one measure of how long the auger has really turned since the program started: it runs while the
// panel commands the auger, the board link is up, and no board input (fuse, emergency thermostat, drive
// fault, hopper lid) holds the motor. Fuel accounting and the history read its total and difference it;
// the total never decreases.
//
// Time comes only from the program clock the timers run on, so virtual time measures exactly. A commanded
// change is timed to the millisecond (the pulse generator announces it from its own timer); a change of the
// link or of the inputs is known when a board frame arrives or the link times out, which is as soon as the
// panel can know it.
//
// Thread-safe; its lock is a leaf (taken under plantLock and under the pulse generator's augerLock, and it
// takes nothing else but the clock's own).
class AugerMeter {
public:
    // clock: not owned; must outlive the meter. The meter starts with the auger off and the link down.
    explicit AugerMeter(platform::Clock& clock, platform::LockMode locks = platform::LockMode::Threads);

    AugerMeter(const AugerMeter&) = delete;
    AugerMeter& operator=(const AugerMeter&) = delete;

    // The panel's command to the motor changed (the pulse generator's augerOn).
    void setCommanded(bool on);
    // What the board last said: whether the link is up, and its status byte.
    void setBoardState(bool linkUp, std::uint8_t boardStatus);

    // Milliseconds the auger has really turned since the meter was made, up to now.
    std::int64_t totalMs() const { return totalMsAt(m_clock.monotonicMs()); }
    // The same up to now as the caller has just read it from the meter's clock, for callers that read the
    // clock anyway.
    std::int64_t totalMsAt(std::int64_t now) const;
    // The same in seconds, for readers that difference it per minute.
    double totalSeconds() const { return static_cast<double>(totalMs()) / 1000.0; }
    // Whether the motor turns right now as far as the panel knows.
    bool turning() const;

private:
    // Books the time since the last change under the state in force until now; m_lock held.
    void settle(std::int64_t now);
    bool turningLocked() const { return m_commanded && m_linkUp && !m_held; }

    platform::Clock& m_clock;
    mutable platform::RecursiveLock m_lock;
    bool m_commanded = false;
    bool m_linkUp = false;
    bool m_held = false;
    std::int64_t m_sinceMs;
    std::int64_t m_totalMs = 0;
};

} // namespace runtime
