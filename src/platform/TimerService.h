#pragma once

#include <cstdint>
#include <functional>

namespace platform {

enum class TimerKind { OneShot, Periodic };

using TimerId = std::uint64_t;
inline constexpr TimerId kNoTimer = 0;

// Periodic and one-shot timers whose callbacks run on the timer thread (or, in virtual time, on the thread
// that advances time). Callbacks of one service never run concurrently with each other.
class TimerService {
public:
    virtual ~TimerService() = default;

    // Arms a timer that fires after delayMs of program time (and then every delayMs when periodic).
    // Returns kNoTimer when the service is shutting down.
    virtual TimerId startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) = 0;

    // Disarms a timer; unknown or expired ids are ignored. Never waits for a callback that is already
    // running, so it may be called while holding a lock that the callback takes; such callbacks must
    // check under that lock that their timer is still the current one.
    virtual void cancelTimer(TimerId id) = 0;
};

// The one timer an object keeps armed, and the count by which its callback knows whether it is still the
// current one: cancelTimer never waits for a callback already running, so the callback compares, under its
// owner's lock, the generation it was armed with.
struct CurrentTimer {
    TimerId id = kNoTimer;
    std::uint64_t generation = 0;

    // Disarms the timer and makes a callback of it that is already under way stale.
    void cancel(TimerService& timers) {
        ++generation;
        if (id != kNoTimer)
            timers.cancelTimer(id);
        id = kNoTimer;
    }
};

} // namespace platform
