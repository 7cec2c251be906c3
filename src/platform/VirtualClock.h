#pragma once

#include "platform/Clock.h"
#include "platform/TimerService.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

// Time that moves only when advanced: by advance(), or by sleepMs() of the thread that steps the
// simulation. Due timers fire in time order (ties in the order they were armed), each with the clock set to
// its due time, so hours of boiler operation run in milliseconds with exactly the real ordering.
class VirtualClock final : public Clock, public TimerService {
public:
    explicit VirtualClock(LocalDateTime start = LocalDateTime{2024, 1, 1, 1, 0, 0, 0});

    std::int64_t monotonicMs() override;
    LocalDateTime localTime() override;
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
        TimerId id;
        std::int64_t periodMs;
        TimerKind kind;
        std::function<void()> callback;
    };

    bool fireOneDue(std::int64_t until);

    mutable std::recursive_mutex m_mutex;
    std::int64_t m_nowMs = 0;
    std::int64_t m_localBaseSeconds; // local seconds at m_nowMs == 0
    std::map<std::pair<std::int64_t, TimerId>, Entry> m_queue;
    TimerId m_nextId = 1;
};

} // namespace platform
