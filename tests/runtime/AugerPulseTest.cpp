#include "runtime/AugerPulse.h"

#include "ManualTimers.h"
#include "platform/LinuxTimerService.h"
#include "platform/SystemClock.h"
#include "platform/VirtualClock.h"
#include "support/TestContext.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace runtime {
namespace {

struct Change {
    std::int64_t atMs;
    std::int32_t augerOn;

    bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "{" << c.atMs << "ms:" << c.augerOn << "}";
}

// A generator on virtual time that records every change it announces, with the time and the new augerOn.
struct AugerFixture {
    platform::VirtualClock clock;
    platform::SharedWord<std::int32_t> augerOn = 0;
    std::vector<Change> changes;
    AugerPulse auger{clock, augerOn, [this] { changes.push_back({clock.monotonicMs(), augerOn}); }};
};

TEST(AugerPulseTest, StartsIdleWithTheStartUpPattern) {
    AugerFixture f;
    EXPECT_EQ(f.auger.pattern(), (AugerPulse::Pattern{false, 0, 60, -1}));
    EXPECT_FALSE(f.auger.running());
}

TEST(AugerPulseTest, ZeroOnTimeOrZeroCountChangesNothing) {
    struct Case {
        std::int32_t on, off, count;
    };
    for (const Case c : {Case{0, 10, -1}, Case{0, 0, 1}, Case{5, 10, 0}, Case{-3, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.on << "/" << c.off << "/" << c.count);
        AugerFixture f;
        f.augerOn = 1; // whatever the field holds stays
        f.auger.startAuger(c.on, c.off, c.count);
        EXPECT_EQ(f.auger.pattern(), AugerPulse::Pattern{});
        EXPECT_EQ(f.augerOn, 1);
        EXPECT_TRUE(f.changes.empty());
        EXPECT_EQ(f.clock.pendingTimers(), 0u);
    }
}

TEST(AugerPulseTest, RunsPatternsWithTheirExactPhases) {
    struct Case {
        const char* name;
        std::int32_t on, off, count;
        std::int64_t runMs;
        std::vector<Change> expected;
        bool runningAfter;
    };
    const Case cases[] = {
        // One feed without pause: on at once, off after the on-time, then idle.
        {"single feed", 300, 0, 1, 60'000, {{0, 1}, {30'000, 0}}, false},
        // A pause first, then the feed, as often as counted.
        {"two counted pulses", 3, 2, 2, 10'000, {{0, 0}, {200, 1}, {500, 0}, {700, 1}, {1000, 0}}, false},
        {"endless",
         1,
         4,
         -1,
         1600,
         {{0, 0}, {400, 1}, {500, 0}, {900, 1}, {1000, 0}, {1400, 1}, {1500, 0}},
         true},
        // Any negative count would never count down: it runs like the endless pattern.
        {"other negative count", 1, 1, -7, 450, {{0, 0}, {100, 1}, {200, 0}, {300, 1}, {400, 0}}, true},
        // A negative pause is no pause.
        {"negative pause", 2, -5, 1, 1000, {{0, 1}, {200, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AugerFixture f;
        f.auger.startAuger(c.on, c.off, c.count);
        f.clock.advance(c.runMs);
        EXPECT_EQ(f.changes, c.expected);
        EXPECT_EQ(f.auger.running(), c.runningAfter);
        if (!c.runningAfter) {
            EXPECT_EQ(f.augerOn, 0);
            EXPECT_EQ(f.clock.pendingTimers(), 0u);
        }
    }
}

// The feed curves can ask for pauses of weeks; in milliseconds they exceed 32 bits and must be timed in full,
// not wrapped into a negative delay that would feed back to back.
TEST(AugerPulseTest, LongestPhasesAreTimedInFull) {
    struct Case {
        const char* name;
        std::int32_t on, off;
    };
    const Case cases[] = {
        {"keep-fire pause of 31 days", 15, 26'999'985},
        {"longest pause", 15, INT32_MAX},
        {"longest feed", INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AugerFixture f;
        f.auger.startAuger(c.on, c.off, 1);
        const std::int64_t onMs = std::int64_t{c.on} * 100;
        const std::int64_t offMs = std::int64_t{c.off} * 100;
        EXPECT_EQ(f.auger.pattern(), (AugerPulse::Pattern{true, onMs, offMs, 1}));
        const std::int64_t firstPhase = c.off != 0 ? offMs : onMs;
        f.clock.advance(firstPhase - 1);
        ASSERT_EQ(f.changes.size(), 1u) << "the first phase ended early";
        f.clock.advance(1);
        ASSERT_EQ(f.changes.size(), 2u);
        EXPECT_EQ(f.changes[1].atMs, firstPhase);
    }
}

TEST(AugerPulseTest, RetuningKeepsThePhaseUnderWayAndLengthensTheNextOnes) {
    AugerFixture f;
    f.auger.startAuger(10, 10, -1); // pause of 1 s first
    f.clock.advance(300);
    f.auger.startAuger(20, 100, -1);
    EXPECT_EQ(f.changes.size(), 1u) << "a retune announces nothing";
    EXPECT_EQ(f.auger.pattern(), (AugerPulse::Pattern{true, 2000, 10'000, -1}));
    f.clock.advance(14'000 - 300);
    EXPECT_EQ(f.changes, (std::vector<Change>{{0, 0}, {1000, 1}, {3000, 0}, {13'000, 1}}));
}

TEST(AugerPulseTest, RetuningTheCountCountsFromTheNewValue) {
    AugerFixture f;
    f.auger.startAuger(1, 1, -1);
    f.clock.advance(250); // second on-phase under way
    f.auger.startAuger(1, 1, 1);
    f.clock.advance(10'000);
    EXPECT_EQ(f.changes, (std::vector<Change>{{0, 0}, {100, 1}, {200, 0}, {300, 1}, {400, 0}}));
    EXPECT_FALSE(f.auger.running());
}

TEST(AugerPulseTest, StopDuringAnOnPhaseSwitchesOffAtOnceAndNothingFiresLater) {
    AugerFixture f;
    f.auger.startAuger(50, 0, 1);
    f.clock.advance(1200);
    ASSERT_EQ(f.augerOn, 1);
    f.auger.stopAuger();
    EXPECT_EQ(f.augerOn, 0);
    EXPECT_FALSE(f.auger.running());
    EXPECT_EQ(f.clock.pendingTimers(), 0u);
    f.clock.advance(60'000);
    EXPECT_EQ(f.changes, (std::vector<Change>{{0, 1}, {1200, 0}}));

    // Stopping an idle generator announces nothing; a new start begins afresh.
    f.auger.stopAuger();
    EXPECT_EQ(f.changes.size(), 2u);
    f.auger.startAuger(1, 2, 1);
    f.clock.advance(1000);
    EXPECT_EQ(f.changes, (std::vector<Change>{{0, 1}, {1200, 0}, {61'200, 0}, {61'400, 1}, {61'500, 0}}));
}

TEST(AugerPulseTest, ResetReturnsToTheStartUpPatternWithoutLaterFiring) {
    AugerFixture f;
    f.auger.startAuger(7, 3, 5);
    f.auger.reset();
    EXPECT_EQ(f.auger.pattern(), AugerPulse::Pattern{});
    f.clock.advance(10'000);
    EXPECT_EQ(f.changes.size(), 1u);
}

// A callback that the timer thread had already begun when its timer was cancelled must not toggle the auger.
TEST(AugerPulseTest, LateCallbackOfACancelledTimerIsIgnored) {
    testsupport::ManualTimers timers;
    platform::SharedWord<std::int32_t> augerOn = 0;
    int changes = 0;
    AugerPulse auger(timers, augerOn, [&] { ++changes; });

    auger.startAuger(10, 0, -1);
    const platform::TimerId first = timers.last();
    auger.stopAuger();
    ASSERT_TRUE(timers.armed.at(first).cancelled);
    timers.fire(first);
    EXPECT_EQ(augerOn, 0);
    EXPECT_EQ(changes, 2);

    // The same after a restart: only the newest timer counts.
    auger.startAuger(10, 0, -1);
    timers.fire(first);
    EXPECT_EQ(augerOn, 1);
    timers.fire(timers.last());
    EXPECT_EQ(augerOn, 0);
    EXPECT_EQ(changes, 4);
}

TEST(AugerPulseTest, CallbackAfterTheGeneratorIsGoneDoesNothing) {
    testsupport::ManualTimers timers;
    platform::SharedWord<std::int32_t> augerOn = 0;
    int changes = 0;
    auto auger = std::make_unique<AugerPulse>(timers, augerOn, [&] { ++changes; });
    auger->startAuger(10, 0, -1);
    auger.reset();
    timers.fire(timers.last()); // the sanitizers catch any touch of the freed generator
    EXPECT_EQ(augerOn, 1);
    EXPECT_EQ(changes, 1);
}

TEST(AugerPulseTest, CloseSwitchesOffAndSilencesTheGeneratorForGood) {
    AugerFixture f;
    f.auger.startAuger(10, 0, -1);
    ASSERT_EQ(f.augerOn, 1);
    f.auger.close();
    EXPECT_EQ(f.augerOn, 0);
    EXPECT_FALSE(f.auger.running());
    EXPECT_EQ(f.clock.pendingTimers(), 0u);
    f.auger.startAuger(10, 0, -1);
    f.auger.stopAuger();
    f.clock.advance(10'000);
    EXPECT_EQ(f.augerOn, 0);
    EXPECT_EQ(f.changes.size(), 1u) << "closing announces nothing and nothing follows it";
}

// The callback runs on the timer thread; close() must not return while it is still inside the change
// handler, or the caller could destroy what the handler reaches.
TEST(AugerPulseTest, CloseWaitsForACallbackUnderWay) {
    platform::SystemClock clock(100.0); // one tenth of a second lasts 1 ms
    platform::LinuxTimerService timers(clock);
    platform::SharedWord<std::int32_t> augerOn = 0;
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closedWhileInHandler{false};
    AugerPulse auger(timers, augerOn, [&] {
        if (std::this_thread::get_id() == testThread)
            return; // the start's own announcement
        inHandler = true;
        for (int i = 0; i < 2000 && !release.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        closedWhileInHandler = closed.load();
        inHandler = false;
    });
    auger.startAuger(1, 1, -1);
    for (int i = 0; i < 2000 && !inHandler.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inHandler.load());

    std::thread closer([&] {
        auger.close();
        closed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(closed.load()) << "close() returned while the handler ran";
    release = true;
    closer.join();
    EXPECT_FALSE(closedWhileInHandler.load());
    EXPECT_EQ(augerOn.load(), 0);
}

struct CountingUi final : UiNotifier {
    std::atomic<int> refreshes{0};
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
};

TEST(AugerPulseTest, ContextGeneratorWakesTheLinkAndRefreshesTheUiOnEveryChange) {
    testsupport::TestContext t;
    CountingUi ui;
    t.ctx.setUiNotifier(&ui);
    ASSERT_TRUE(t.ctx.linkWakeEvent.wait(std::chrono::nanoseconds(0))) << "created signalled";

    t.ctx.auger.startAuger(5, 0, 1);
    EXPECT_EQ(t.ctx.plant.augerOn, 1);
    EXPECT_TRUE(t.ctx.linkWakeEvent.wait(std::chrono::nanoseconds(0)));
    EXPECT_EQ(ui.refreshes, 1);
    t.clock.advance(500);
    EXPECT_EQ(t.ctx.plant.augerOn, 0);
    EXPECT_TRUE(t.ctx.linkWakeEvent.wait(std::chrono::nanoseconds(0)));
    EXPECT_EQ(ui.refreshes, 2);
    t.ctx.setUiNotifier(nullptr);
}

// Starts and stops from one thread race the expiries on the real timer thread; after the last stop the
// auger must stay off however the race went.
TEST(AugerPulseTest, StopWinsAgainstARacingTimerThread) {
    platform::SystemClock clock(100.0); // one tenth of a second lasts 1 ms
    platform::LinuxTimerService timers(clock);
    std::atomic<std::int32_t> changes{0};
    platform::SharedWord<std::int32_t> augerOn = 0;
    AugerPulse auger(timers, augerOn, [&] { ++changes; });
    for (int i = 0; i < 200; ++i) {
        auger.startAuger(1, i % 2, -1);
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 37 * (i % 11)));
        auger.stopAuger();
        ASSERT_EQ(augerOn.load(), 0);
    }
    const int settled = changes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(changes.load(), settled);
    EXPECT_EQ(augerOn.load(), 0);
}

} // namespace
} // namespace runtime
