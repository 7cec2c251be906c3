/*
 * Runs the start-up sequence with a subclass that notes the name of each step instead of doing its
 * work, so no real window, thread or message loop is needed. The order, the early exits and the
 * return value come from the base class's run(), which is what the tests look at. Two steps, the
 * readings and the volume, still call the base class, so that their effect on the context can be
 * checked as well. Further tests look at the context during the teardown and at the kind of locks
 * it must have.
 */
#include "runtime/Startup.h"

#include "support/TestContext.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace runtime {
namespace {

// Records the order of the steps; one thread start can be made to fail.
class RecordingStartup final : public StartupSequence {
public:
    explicit RecordingStartup(AppContext& ctx) : StartupSequence(ctx) {}

    std::vector<std::string> steps;
    // The thread with this name reports a failed start; as long as it matches none, all of them
    // start.
    std::string failingThread;
    bool windowOk = true;
    // Called from within destroyUi(), so a test can examine the context at the moment the teardown
    // happens.
    std::function<void()> onDestroyUi;

protected:
    void initAugerGenerator() override { steps.push_back("auger"); }
    void loadServiceSettings() override { steps.push_back("service.cfg"); }
    void loadUserSettings() override { steps.push_back("user.cfg"); }
    void loadThermostat() override { steps.push_back("tmstat.cfg"); }
    void applyBacklight() override { steps.push_back("backlight"); }
    void initRegulators() override { steps.push_back("regulators"); }
    void resetPlantReadings() override {
        StartupSequence::resetPlantReadings();
        steps.push_back("readings");
    }
    void setStartupVolume() override {
        StartupSequence::setStartupVolume();
        steps.push_back("volume");
    }
    bool createWindow() override {
        steps.push_back("window");
        return windowOk;
    }
    void createMainScreen() override { steps.push_back("main screen"); }
    bool startLinkThread() override { return startThread("link"); }
    bool startExpansionThread() override { return startThread("expansion"); }
    bool startControlThread() override { return startThread("control"); }
    void startNetwork() override { steps.push_back("network"); }
    // The 5 is an arbitrary mark: seeing it come out of run() proves that the loop's code is
    // passed on.
    int runMessageLoop() override {
        steps.push_back("loop");
        return 5;
    }
    void stopWorkers() override { steps.push_back("stop workers"); }
    void destroyUi() override {
        steps.push_back("destroy ui");
        if (onDestroyUi)
            onDestroyUi();
    }

private:
    // The name is noted before the result is known, so a failing start still appears in the steps.
    bool startThread(const std::string& name) {
        steps.push_back(name);
        return name != failingThread;
    }
};

TEST(StartupTest, RunsTheStepsInTheirFixedOrder) {
    testsupport::TestContext t;
    RecordingStartup startup(t.ctx);
    EXPECT_EQ(startup.run(), 5);
    EXPECT_EQ(startup.steps, (std::vector<std::string>{
                                 "auger", "service.cfg", "user.cfg", "tmstat.cfg", "backlight", "regulators",
                                 "readings", "volume", "window", "main screen", "link", "expansion",
                                 "control", "network", "loop", "stop workers", "destroy ui"}));
}

TEST(StartupTest, AThreadThatCannotStartSkipsToShutdown) {
    testsupport::TestContext t;
    RecordingStartup startup(t.ctx);
    startup.failingThread = "expansion";
    // A failed thread start ends with 0, unlike the missing window's 1. The link thread has been
    // started by then, so the shutdown steps cannot be skipped along with the rest.
    EXPECT_EQ(startup.run(), 0);
    EXPECT_EQ(startup.steps.back(), "destroy ui");
    EXPECT_EQ(std::count(startup.steps.begin(), startup.steps.end(), "control"), 0);
    EXPECT_EQ(std::count(startup.steps.begin(), startup.steps.end(), "network"), 0);
    EXPECT_EQ(std::count(startup.steps.begin(), startup.steps.end(), "loop"), 0);
}

// A panel nobody can see must not drive the boiler, not even for the moment before it quits.
TEST(StartupTest, AWindowThatCannotBeHadEndsWithStatusOneBeforeAnyWorker) {
    testsupport::TestContext t;
    RecordingStartup startup(t.ctx);
    startup.windowOk = false;
    EXPECT_EQ(startup.run(), 1);
    // The main screen is not created without its window, but the two shutdown steps run even
    // though no worker was started.
    EXPECT_EQ(startup.steps, (std::vector<std::string>{"auger", "service.cfg", "user.cfg", "tmstat.cfg",
                                                       "backlight", "regulators", "readings", "volume",
                                                       "window", "stop workers", "destroy ui"}));
}

// Counts the refreshes that get through to the UI.
struct CountingUi final : UiNotifier {
    int refreshes = 0;
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
};

// While the screens and the window are destroyed, no timer callback may still post into them: the auger
// generator toggling on the timer thread would otherwise reach a half-destroyed window.
TEST(StartupTest, NothingReachesTheUiWhileItIsDestroyed) {
    testsupport::TestContext t;
    CountingUi ui;
    t.ctx.setUiNotifier(&ui);
    t.ctx.countdowns.start();
    t.ctx.countdowns.arm(kSlotPumpRunOn, 300);
    t.ctx.auger.startAuger(1, 1, -1);
    // Without a pending timer here the test would pass without proving anything.
    ASSERT_GT(t.clock.pendingTimers(), 0u);

    RecordingStartup startup(t.ctx);
    bool checked = false;
    // The recording stopWorkers() merely notes its name, so the silence found here has to come
    // from the base sequence itself. The countdown still at 300 after 60 seconds shows that its
    // tick was stopped, and the direct notifyUi() shows that the notifier is cut off too, not just
    // the timers.
    startup.onDestroyUi = [&] {
        const int before = ui.refreshes;
        EXPECT_EQ(t.clock.pendingTimers(), 0u);
        t.clock.advance(60'000); // as long as the teardown may take
        t.ctx.notifyUi();
        EXPECT_EQ(ui.refreshes, before);
        EXPECT_EQ(t.ctx.plant.augerOn, 0) << "the auger is left off";
        EXPECT_EQ(t.ctx.countdowns.remaining(kSlotPumpRunOn), 300);
        checked = true;
    };
    startup.run();
    // Guards against a hook that was never called, whose checks would then count as passed.
    EXPECT_TRUE(checked);
}

// The panel's threads share its context: the context tevo's main() makes (with the default) locks for real,
// and a context made for one thread, as the simulator's time warp makes it, can never start the panel's
// threads.
TEST(StartupTest, ThePanelsContextLocksForRealAndAOneThreadContextIsRefused) {
    testsupport::TestContext t;
    EXPECT_EQ(t.ctx.lockMode(), platform::LockMode::Threads);
    platform::RecursiveLock* const locks[] = {&t.ctx.plantLock, &t.ctx.userCfgLock, &t.ctx.scheduleLock};
    for (platform::RecursiveLock* lock : locks) {
        // The locks are recursive, so a second try on this thread would succeed and prove nothing;
        // it takes another thread to see that the lock is held. The result is read after the join,
        // which makes the plain bool sufficient.
        std::lock_guard held(*lock);
        bool otherGotIt = true;
        std::thread other([&] {
            otherGotIt = lock->try_lock();
            if (otherGotIt)
                lock->unlock();
        });
        other.join();
        EXPECT_FALSE(otherGotIt);
    }

    platform::VirtualClock clock({2024, 1, 1, 1, 0, 0, 0}, platform::LockMode::OneThread);
    AppContext oneThread({clock, clock, t.savedState, t.keyValues, t.sound, t.device}, AppPaths{},
                         platform::LockMode::OneThread);
    EXPECT_EQ(oneThread.lockMode(), platform::LockMode::OneThread);
    // The constructor itself refuses, so such a sequence never exists and run() cannot be reached.
    EXPECT_THROW(RecordingStartup{oneThread}, std::invalid_argument);
}

TEST(StartupTest, BaseStepsMarkReadingsMissingAndSetTheVolume) {
    testsupport::TestContext t;
    t.ctx.plant.waterTemp = 60;
    // Of the two bits set here, the reset must clear the hopper bit and keep the fuse bit.
    t.ctx.plant.boardStatus = kStatusHopperOpen | kStatusFuseBlown;
    RecordingStartup startup(t.ctx);
    startup.run();
    EXPECT_EQ(t.ctx.plant.waterTemp, kTempNotReceived);
    EXPECT_EQ(t.ctx.plant.boardStatus, kStatusFuseBlown);
    const auto events = t.sound.events();
    // One event for the whole run: no other step may touch the sound service.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, platform::RecordingSoundService::Kind::Volume);
    EXPECT_EQ(events[0].volume, 0xF332u);
}

} // namespace
} // namespace runtime
