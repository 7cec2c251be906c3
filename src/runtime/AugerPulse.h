#pragma once

#include "platform/Sync.h"
#include "platform/TimerService.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace runtime {

// Drives the auger motor in a pattern of pause, feed and repetitions on a one-shot timer, independent of
// the one-second control cycle. It is the only writer of augerOn.
//
// Lock order: callers may hold plantLock when they call in (plantLock -> augerLock); the timer callback
// takes only augerLock.
class AugerPulse {
public:
    // Called after every change of augerOn, under augerLock, from the caller's or the timer thread. It must
    // not block and must not take plantLock (it wakes the link thread and posts the UI refresh).
    using ChangeHandler = std::function<void()>;

    // Times the pattern needs: an on-time and an off-time in ms and the on-phases still to run.
    static constexpr std::int32_t kEndless = -1;
    static constexpr std::int32_t kInitialOffMs = 60;

    struct Pattern {
        bool running = false;
        // 64 bits: the longest pauses the feed curves produce (weeks, in tenths) overflow 32-bit
        // milliseconds.
        std::int64_t onMs = 0;
        std::int64_t offMs = kInitialOffMs;
        std::int32_t repeatsLeft = kEndless;

        bool operator==(const Pattern&) const = default;
    };

    // timers, augerOn: not owned; must outlive the generator. augerOn is written with single-word atomic
    // stores because the link thread reads it without a lock.
    // locks: the mode of augerLock, the context's.
    AugerPulse(platform::TimerService& timers, platform::SharedWord<std::int32_t>& augerOn,
               ChangeHandler onChange, platform::LockMode locks = platform::LockMode::Threads);
    // Disarms the timer; a callback already under way finds the generator closed and does nothing.
    ~AugerPulse();

    AugerPulse(const AugerPulse&) = delete;
    AugerPulse& operator=(const AugerPulse&) = delete;

    // The start-up state: idle, on-time 0, off-time 60 ms, endless. Cancels a running pattern without
    // touching augerOn.
    void reset();

    // onTenths, offTenths: tenths of a second; count: on-phases to run, kEndless for ever. An on-time of 0
    // (or less) or a count of 0 changes nothing. A pattern that is already running is retuned: the phase
    // under way ends at its own time and the following phases use the new values.
    void startAuger(std::int32_t onTenths, std::int32_t offTenths, std::int32_t count);
    // Switches the auger off at once and disarms the timer; nothing when no pattern runs.
    void stopAuger();
    // Ends the generator for good before what its change handler reaches goes away: the auger off, the timer
    // disarmed, later starts ignored. Waits for a callback under way (it runs under augerLock), so once this
    // returns the change handler is never called again. Announces nothing.
    void close();

    bool running() const;
    Pattern pattern() const;

private:
    struct Core;
    static void arm(Core& core, std::int64_t delayMs);
    static void expire(const std::weak_ptr<Core>& weak, std::uint64_t generation);

    std::shared_ptr<Core> m_core;
};

} // namespace runtime
