#include "platform/LinuxTimerService.h"
#include "platform/Sync.h"
#include "platform/SystemClock.h"
#include "platform/VirtualClock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(VirtualTimers, FireInTimeOrderThenArmingOrder) {
    VirtualClock clock;
    std::vector<std::string> fired;
    clock.startTimer(300, TimerKind::OneShot,
                     [&] { fired.push_back("c@" + std::to_string(clock.monotonicMs())); });
    clock.startTimer(100, TimerKind::OneShot,
                     [&] { fired.push_back("a@" + std::to_string(clock.monotonicMs())); });
    clock.startTimer(100, TimerKind::OneShot,
                     [&] { fired.push_back("b@" + std::to_string(clock.monotonicMs())); });
    clock.advance(99);
    EXPECT_TRUE(fired.empty());
    clock.advance(1000);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@100", "c@300"}));
    EXPECT_EQ(clock.monotonicMs(), 1099);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(VirtualTimers, PeriodicRearmsWithoutDrift) {
    VirtualClock clock;
    std::vector<std::int64_t> at;
    clock.startTimer(1000, TimerKind::Periodic, [&] { at.push_back(clock.monotonicMs()); });
    clock.advance(3500);
    EXPECT_EQ(at, (std::vector<std::int64_t>{1000, 2000, 3000}));
    clock.advance(500);
    EXPECT_EQ(at.back(), 4000);
}

TEST(VirtualTimers, CancelStopsATimerAlsoFromItsOwnCallback) {
    VirtualClock clock;
    int periodic = 0;
    int oneShot = 0;
    TimerId id = kNoTimer;
    id = clock.startTimer(10, TimerKind::Periodic, [&] {
        if (++periodic == 3)
            clock.cancelTimer(id);
    });
    const TimerId shot = clock.startTimer(50, TimerKind::OneShot, [&] { ++oneShot; });
    clock.cancelTimer(shot);
    clock.cancelTimer(9999); // unknown ids are ignored
    clock.advance(1000);
    EXPECT_EQ(periodic, 3);
    EXPECT_EQ(oneShot, 0);
}

TEST(VirtualTimers, CallbackMayArmTheNextPhaseWhichFiresInTheSameAdvance) {
    // The shape of a pulse generator: each expiry arms the next phase.
    VirtualClock clock;
    std::vector<std::int64_t> edges;
    std::function<void()> phase = [&] {
        edges.push_back(clock.monotonicMs());
        if (edges.size() < 4)
            clock.startTimer(edges.size() % 2 ? 300 : 700, TimerKind::OneShot, phase);
    };
    clock.startTimer(700, TimerKind::OneShot, phase);
    clock.advance(10'000);
    EXPECT_EQ(edges, (std::vector<std::int64_t>{700, 1000, 1700, 2000}));
}

TEST(VirtualTimers, SleepAdvancesTime) {
    VirtualClock clock;
    int ticks = 0;
    clock.startTimer(1000, TimerKind::Periodic, [&] { ++ticks; });
    for (int i = 0; i < 60; ++i)
        clock.sleepMs(1000);
    EXPECT_EQ(ticks, 60);
}

// A periodic timer is out of the queue while its callback runs: it must still count, still be cancellable
// (by itself, by another timer's callback), keep its place among ties, and survive a callback that advances
// the clock itself. The same in both lock modes: the mode changes the locking, never the queue.
TEST(VirtualTimers, PeriodicTimersKeepTheirOrderAndCountWhileTheirCallbackRuns) {
    for (const LockMode mode : {LockMode::Threads, LockMode::OneThread}) {
        SCOPED_TRACE(mode == LockMode::Threads ? "threads" : "one thread");
        VirtualClock clock({2024, 1, 1, 1, 0, 0, 0}, mode);
        std::vector<std::string> fired;
        auto log = [&](const char* name) {
            fired.push_back(name + ("@" + std::to_string(clock.monotonicMs())));
        };
        TimerId victim = kNoTimer;
        std::size_t pendingInside = 0;
        const TimerId tick = clock.startTimer(100, TimerKind::Periodic, [&] {
            log("tick");
            pendingInside = clock.pendingTimers();
            // Armed now for the tick's own next due time: it fires after the tick, which was armed first.
            if (clock.monotonicMs() == 100)
                clock.startTimer(100, TimerKind::OneShot, [&] { log("late"); });
        });
        victim = clock.startTimer(150, TimerKind::Periodic, [&] { log("victim"); });
        clock.startTimer(250, TimerKind::OneShot, [&] {
            log("killer");
            clock.cancelTimer(victim);
        });
        clock.advance(100);
        EXPECT_EQ(pendingInside, 3u) << "the tick itself, the victim and the killer";
        clock.advance(350);
        EXPECT_EQ(fired, (std::vector<std::string>{"tick@100", "victim@150", "tick@200", "late@200",
                                                   "killer@250", "tick@300", "tick@400"}));
        clock.cancelTimer(tick);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST(VirtualTimers, ACallbackMayAdvanceTheClockItself) {
    VirtualClock clock;
    std::vector<std::int64_t> ticks;
    int nested = 0;
    clock.startTimer(100, TimerKind::Periodic, [&] { ticks.push_back(clock.monotonicMs()); });
    clock.startTimer(250, TimerKind::OneShot, [&] {
        ++nested;
        clock.advance(200); // a sleep inside a callback: the periodic timer goes on ticking within it
    });
    clock.advance(1000);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

// The date is worked out once a day and the time of day every time: midnight and a clock set by hand (back
// or forward across days) must both show.
TEST(VirtualClockTime, LocalTimeFollowsMidnightAndSettings) {
    VirtualClock clock({2024, 2, 28, 3, 23, 59, 58}, LockMode::OneThread);
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2024, 2, 28, 3, 23, 59, 58}));
    clock.advance(1000);
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2024, 2, 28, 3, 23, 59, 59}));
    clock.advance(1000);
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2024, 2, 29, 4, 0, 0, 0}));
    clock.advance(86'400'000 + 3'723'000);
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2024, 3, 1, 5, 1, 2, 3}));
    ASSERT_TRUE(clock.setLocalTime({2023, 12, 31, 0, 23, 0, 0}));
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2023, 12, 31, 0, 23, 0, 0}));
    ASSERT_TRUE(clock.setLocalTime({2023, 12, 31, 0, 8, 0, 0}));
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2023, 12, 31, 0, 8, 0, 0}));
    clock.advance(16 * 3'600'000);
    EXPECT_EQ(clock.localTime(), (LocalDateTime{2024, 1, 1, 1, 0, 0, 0}));
}

TEST(LinuxTimers, OneShotPeriodicAndCancelOnARealThread) {
    SystemClock clock(10.0); // 10x: 500 ms of program time is 50 ms real
    LinuxTimerService timers(clock);
    AutoResetEvent shot;
    std::atomic<int> ticks{0};
    std::atomic<int> cancelled{0};
    timers.startTimer(500, TimerKind::OneShot, [&] { shot.set(); });
    const TimerId periodic = timers.startTimer(100, TimerKind::Periodic, [&] { ++ticks; });
    const TimerId never = timers.startTimer(400, TimerKind::OneShot, [&] { ++cancelled; });
    timers.cancelTimer(never);
    ASSERT_TRUE(shot.wait(std::chrono::seconds(5)));
    timers.cancelTimer(periodic);
    const int seen = ticks.load();
    EXPECT_GE(seen, 3);
    clock.sleepMs(300);
    EXPECT_LE(ticks.load(), seen + 1); // at most one callback was already on its way
    EXPECT_EQ(cancelled.load(), 0);
}

TEST(LinuxTimers, DestructionWithArmedTimersRunsNoCallback) {
    SystemClock clock;
    std::atomic<int> fired{0};
    {
        LinuxTimerService timers(clock);
        timers.startTimer(50, TimerKind::OneShot, [&] { ++fired; });
    }
    clock.sleepMs(100);
    EXPECT_EQ(fired.load(), 0);
}

} // namespace
} // namespace platform
