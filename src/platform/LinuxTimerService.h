#pragma once

#include "platform/Clock.h"
#include "platform/TimerService.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Timers on one dedicated thread, due times in real time scaled through the clock's speed.
// The destructor stops the thread; no callback runs after it returns.
class LinuxTimerService final : public TimerService {
public:
    // clock: not owned; must outlive the service.
    explicit LinuxTimerService(const Clock& clock);
    ~LinuxTimerService() override;

    LinuxTimerService(const LinuxTimerService&) = delete;
    LinuxTimerService& operator=(const LinuxTimerService&) = delete;

    TimerId startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Entry {
        TimerId id;
        std::int64_t periodMs;
        TimerKind kind;
        std::function<void()> callback;
    };

    void run();

    const Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Ordered by due time, then by the order of arming.
    std::map<std::pair<TimePoint, TimerId>, Entry> m_queue;
    TimerId m_nextId = 1;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace platform
