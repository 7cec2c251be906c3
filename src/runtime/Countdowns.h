#pragma once

#include "platform/Sync.h"
#include "platform/TimerService.h"

#include <cstdint>
#include <memory>

namespace runtime {

// The second counters that the control steps arm with a duration and later test for zero.
enum CountdownSlot : std::uint8_t {
    kSlotIgnition = 0,    // BURNUP_TOUT: one ignition attempt
    kSlotKeepFire = 1,    // semi-automatic light-up and fade, keep-fire phases
    kSlotRevive = 2,      // revive phase, semi-automatic fan ramp
    kSlotHopperSound = 3, // repeat of the hopper alarm sound
    kSlotPumpRunOn = 4,   // pump run-on after a stop
    kSlotDhwIdle = 5,     // hot-water idle time-out
    kSlotValve1 = 6,      // mixing valve 1 drive
    kSlotValve2 = 7,      // mixing valve 2 drive
    kCountdownSlotCount = 8,
};

// Eight countdowns in seconds, all decreased by one periodic one-second timer. Arming takes countdownLock;
// testing a slot reads one word without a lock.
//
// Lock order: plantLock -> countdownLock; the tick takes only countdownLock.
class Countdowns {
public:
    static constexpr std::int64_t kTickMs = 1000;

    // timers: not owned; must outlive the block. locks: the mode of countdownLock, the context's; with
    // LockMode::OneThread the timers must fire on that one thread too, and never after a cancel.
    explicit Countdowns(platform::TimerService& timers,
                        platform::LockMode locks = platform::LockMode::Threads);
    // Stops the tick; a tick already under way finds the block closed and does nothing.
    ~Countdowns();

    Countdowns(const Countdowns&) = delete;
    Countdowns& operator=(const Countdowns&) = delete;

    // Clears every slot and (re)starts the one-second tick.
    void start();
    // Stops the tick; the slots keep their values.
    void stop();

    // seconds: the time to run; 0 disarms. A negative duration would never reach 0 and is taken as 0.
    // Slots outside 0..7 are ignored.
    void arm(CountdownSlot slot, std::int32_t seconds);
    // Seconds still to run; 0 when expired or never armed (and for slots outside 0..7).
    std::int32_t remaining(CountdownSlot slot) const;
    bool isRunning(CountdownSlot slot) const { return remaining(slot) != 0; }

private:
    struct Core;
    static void tick(const std::weak_ptr<Core>& weak, std::uint64_t generation);
    static void tickHeld(Core& core, std::uint64_t generation);

    std::shared_ptr<Core> m_core;
};

} // namespace runtime
