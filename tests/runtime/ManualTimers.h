#pragma once

#include "platform/TimerService.h"

#include <cstdint>
#include <functional>
#include <map>

namespace testsupport {

// A timer service whose callbacks the test fires by hand, including callbacks of timers already
// cancelled: a real timer thread may be inside a callback while another thread cancels it, and code built
// on TimerService must shrug such a late callback off.
class ManualTimers final : public platform::TimerService {
public:
    struct Armed {
        std::int64_t delayMs;
        platform::TimerKind kind;
        std::function<void()> callback;
        bool cancelled = false;
    };

    platform::TimerId startTimer(std::int64_t delayMs, platform::TimerKind kind,
                                 std::function<void()> callback) override {
        const platform::TimerId id = m_next++;
        armed.emplace(id, Armed{delayMs, kind, std::move(callback)});
        return id;
    }
    void cancelTimer(platform::TimerId id) override {
        if (auto it = armed.find(id); it != armed.end())
            it->second.cancelled = true;
    }

    // Runs the callback of timer id as the timer thread would, cancelled or not.
    void fire(platform::TimerId id) {
        auto callback = armed.at(id).callback;
        callback();
    }
    platform::TimerId last() const { return armed.empty() ? platform::kNoTimer : armed.rbegin()->first; }

    std::map<platform::TimerId, Armed> armed;

private:
    platform::TimerId m_next = 1;
};

} // namespace testsupport
