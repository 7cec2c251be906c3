#pragma once

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/TimerService.h"

#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace platform {

// Time that moves only when advanced: by advance(), or by sleepMs() of the thread that steps the
// simulation. Due timers fire in time order (ties in the order they were armed), each with the clock set to
// its due time, so hours of boiler operation run in milliseconds with exactly the real ordering.
//
// The queue is a vector kept in order, the next timer last: arming, firing and re-arming a periodic timer
// move entries within it and allocate nothing once it has held as many timers as the program keeps armed.
class VirtualClock final : public Clock, public TimerService {
public:
    // locks: LockMode::OneThread only when one thread does everything with the clock, timers included.
    explicit VirtualClock(LocalDateTime start = LocalDateTime{2024, 1, 1, 1, 0, 0, 0},
                          LockMode locks = LockMode::Threads);

    // Inline: the time warp reads it after every timer it fires.
    std::int64_t monotonicMs() override {
        std::lock_guard lock(m_mutex);
        return m_nowMs;
    }
    LocalDateTime localTime() override;
    // UTC starts equal to the local start time (a zone of offset 0); setting the local time leaves it alone,
    // as setting the panel's clock leaves the machine's clock alone.
    WallTime wallTime() override;
    // Places UTC offsetSeconds behind the local time from now on (a zone of that offset).
    void setUtcOffset(std::int64_t offsetSeconds);
    bool setLocalTime(const LocalDateTime& t) override;
    // Advances time by ms, firing every timer that falls due on the way.
    void sleepMs(std::int64_t ms) override;
    std::chrono::nanoseconds realDuration(std::int64_t ms) const override;

    TimerId startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    void advance(std::int64_t ms);
    // Advances to the next due timer (if any fires within maxMs) and fires it; returns whether one fired.
    bool fireNext(std::int64_t maxMs);
    std::size_t pendingTimers() const;

private:
    struct Entry {
        std::int64_t dueMs = 0;
        TimerId id = kNoTimer; // also the arming order, for ties
        std::int64_t periodMs = 0;
        TimerKind kind = TimerKind::OneShot;
        std::function<void()> callback;
    };

    bool fireOneDue(std::int64_t until);
    void enqueue(Entry&& entry);

    mutable RecursiveLock m_mutex;
    std::int64_t m_nowMs = 0;
    std::int64_t m_localBaseSeconds; // local seconds at m_nowMs == 0
    std::int64_t m_utcBaseSeconds;   // UTC seconds at m_nowMs == 0
    std::vector<Entry> m_queue;      // latest due first, the next one to fire last
    TimerId m_nextId = 1;
    // A periodic timer whose callback runs (it is out of the queue meanwhile) and whether the callback or
    // another thread cancelled it; a list on the stacks of the firing calls, as a callback may advance the
    // clock itself and threads may advance it at once.
    struct Firing {
        TimerId id;
        bool cancelled;
        Firing* next;
    };
    Firing* m_firing = nullptr;
    // The date of the last local time asked for, and the day it belongs to (days since 1970).
    std::int64_t m_civilDay = std::numeric_limits<std::int64_t>::min();
    LocalDateTime m_civil;
};

} // namespace platform
