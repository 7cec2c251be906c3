#include "runtime/Countdowns.h"

#include "ManualTimers.h"
#include "platform/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>

namespace runtime {
namespace {

TEST(CountdownsTest, ArmedSlotReachesZeroAfterItsSecondsAndStaysThere) {
    platform::VirtualClock clock;
    Countdowns c(clock);
    c.start();
    c.arm(kSlotPumpRunOn, 60);
    c.arm(kSlotValve1, 3);
    clock.advance(59'999);
    EXPECT_EQ(c.remaining(kSlotPumpRunOn), 1);
    EXPECT_TRUE(c.isRunning(kSlotPumpRunOn));
    EXPECT_EQ(c.remaining(kSlotValve1), 0);
    clock.advance(1);
    EXPECT_EQ(c.remaining(kSlotPumpRunOn), 0);
    clock.advance(600'000);
    EXPECT_EQ(c.remaining(kSlotPumpRunOn), 0);
    EXPECT_FALSE(c.isRunning(kSlotPumpRunOn));
    for (int s = 0; s < kCountdownSlotCount; ++s)
        EXPECT_EQ(c.remaining(static_cast<CountdownSlot>(s)), 0) << "slot " << s;
}

TEST(CountdownsTest, ReArmingRestartsTheCount) {
    platform::VirtualClock clock;
    Countdowns c(clock);
    c.start();
    c.arm(kSlotIgnition, 180);
    clock.advance(100'000);
    EXPECT_EQ(c.remaining(kSlotIgnition), 80);
    c.arm(kSlotIgnition, 180);
    clock.advance(1000);
    EXPECT_EQ(c.remaining(kSlotIgnition), 179);
    c.arm(kSlotIgnition, 0);
    EXPECT_FALSE(c.isRunning(kSlotIgnition));
}

TEST(CountdownsTest, StartClearsTheSlotsAndStopFreezesThem) {
    platform::VirtualClock clock;
    Countdowns c(clock);
    c.arm(kSlotDhwIdle, 10);
    clock.advance(5000);
    EXPECT_EQ(c.remaining(kSlotDhwIdle), 10) << "nothing counts before start";
    c.start();
    EXPECT_EQ(c.remaining(kSlotDhwIdle), 0);

    c.arm(kSlotDhwIdle, 10);
    clock.advance(3000);
    c.stop();
    clock.advance(5000);
    EXPECT_EQ(c.remaining(kSlotDhwIdle), 7);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A second start runs one tick, not two.
    c.start();
    c.start();
    c.arm(kSlotDhwIdle, 10);
    clock.advance(2000);
    EXPECT_EQ(c.remaining(kSlotDhwIdle), 8);
}

TEST(CountdownsTest, BadDurationsAndSlotsAreHarmless) {
    platform::VirtualClock clock;
    Countdowns c(clock);
    c.start();
    c.arm(kSlotRevive, -5); // would never reach 0
    EXPECT_EQ(c.remaining(kSlotRevive), 0);
    const auto outside = static_cast<CountdownSlot>(kCountdownSlotCount);
    c.arm(outside, 10);
    EXPECT_EQ(c.remaining(outside), 0);
    clock.advance(2000);
    EXPECT_EQ(c.remaining(kSlotRevive), 0);
}

// Ticks that were already running when their timer was stopped (or the block destroyed) must not count.
TEST(CountdownsTest, LateTicksOfAStoppedTimerDoNotCount) {
    testsupport::ManualTimers timers;
    auto c = std::make_unique<Countdowns>(timers);
    c->start();
    const platform::TimerId first = timers.last();
    ASSERT_EQ(timers.armed.at(first).delayMs, 1000);
    ASSERT_EQ(timers.armed.at(first).kind, platform::TimerKind::Periodic);
    c->arm(kSlotHopperSound, 10);
    timers.fire(first);
    EXPECT_EQ(c->remaining(kSlotHopperSound), 9);

    c->start(); // restarted: the old timer's late tick is stale
    c->arm(kSlotHopperSound, 10);
    timers.fire(first);
    EXPECT_EQ(c->remaining(kSlotHopperSound), 10);
    c->stop();
    timers.fire(timers.last());
    EXPECT_EQ(c->remaining(kSlotHopperSound), 10);

    c->start();
    const platform::TimerId live = timers.last();
    c.reset();
    timers.fire(live); // the sanitizers catch any touch of the freed block
}

// A block for one thread ticks without its weak pointer; it relies on its clock never firing a cancelled
// timer, which the destructor's cancel must leave none of.
TEST(CountdownsTest, AOneThreadBlockCountsAndLeavesNoTickBehind) {
    platform::VirtualClock clock({2024, 1, 15, 1, 0, 0, 0}, platform::LockMode::OneThread);
    auto c = std::make_unique<Countdowns>(clock, platform::LockMode::OneThread);
    c->start();
    c->arm(kSlotValve1, 5);
    clock.advance(3000);
    EXPECT_EQ(c->remaining(kSlotValve1), 2);

    c->start(); // restarted: only the new tick counts
    c->arm(kSlotValve1, 5);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(1000);
    EXPECT_EQ(c->remaining(kSlotValve1), 4);
    c->stop();
    clock.advance(1000);
    EXPECT_EQ(c->remaining(kSlotValve1), 4);

    c->start();
    c.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10'000); // the sanitizers catch any touch of the freed block
}

} // namespace
} // namespace runtime
