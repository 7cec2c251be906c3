#include "ControlFixture.h"
#include "platform/ServiceNotifier.h"
#include "platform/ServiceWatchdog.h"
#include "support/FakeNotifySocket.h"

#include <chrono>
#include <thread>

namespace control {
namespace {

using namespace runtime;

TEST_F(ControlFixture, RestoresTheSavedCombustionState) {
    struct Case {
        std::uint8_t code;
        std::int32_t restored;
    } cases[] = {{4, kStateIgnition}, {2, kStateBurning}, {3, kStatePause}, {1, kStateStop},
                 {0, kStateStop},     {0xFF, kStateStop}, {7, kStateStop}};
    for (const auto& k : cases)
        EXPECT_EQ(restoredBurnState(k.code), k.restored) << int(k.code);
    // Revive restarts as burning, fuel loading and manual light-up as stopped.
    struct Save {
        std::int32_t state;
        std::uint8_t code;
    } saves[] = {{kStateStop, 1},   {kStateManualLightUp, 1}, {kStateIgnition, 4},   {kStateBurning, 2},
                 {kStateRevive, 2}, {kStatePause, 3},         {kStateFuelLoading, 1}};
    for (const auto& s : saves)
        EXPECT_EQ(savedStateCode(s.state), s.code) << s.state;
}

TEST_F(ControlFixture, StartRestoresFromMemoryAndSavesEachChangeOnce) {
    plant().linkOk = 0; // no handler changes the state on its own
    t.savedState.bytes[0] = 2;
    start();
    EXPECT_EQ(state(), kStateBurning);
    run(3);
    EXPECT_EQ(t.savedState.writes, 0); // nothing changed yet
    c.request(StateRequest::Stop);
    run(2);
    EXPECT_EQ(t.savedState.bytes[0], 1);
    EXPECT_EQ(t.savedState.writes, 1);
}

TEST_F(ControlFixture, AFailedReadStartsStoppedAndAFailedWriteIsNotRetried) {
    plant().linkOk = 0;
    t.savedState.bytes[0] = 2;
    t.savedState.failReads = true;
    start();
    EXPECT_EQ(state(), kStateStop);
    t.savedState.failWrites = true;
    c.request(StateRequest::RemoteStart);
    run(1);
    t.savedState.failWrites = false;
    run(3);
    EXPECT_EQ(t.savedState.writes, 0);
}

TEST_F(ControlFixture, MissingMemoryNeitherRestoresNorSaves) {
    t.savedState.present = false;
    t.savedState.bytes[0] = 2;
    start();
    EXPECT_FALSE(c.savedStateAvailable());
    EXPECT_EQ(state(), kStateStop);
    c.request(StateRequest::RemoteStart);
    run(2);
    EXPECT_EQ(t.savedState.writes, 0);
}

TEST_F(ControlFixture, AnOpenHopperLidHoldsTheAugerUntilItIsShut) {
    t.savedState.bytes[0] = savedStateCode(kStateBurning);
    start();
    setWater(50);
    plant().fluegasTemp = 150;
    ASSERT_TRUE(runUntil([&] { return t.ctx.auger.running(); }, 600));
    const std::int32_t burning = state();
    plant().boardStatus = kStatusHopperOpen;
    for (int second = 0; second < 60; ++second) {
        run(1);
        ASSERT_FALSE(t.ctx.auger.running()) << second;
        ASSERT_EQ(plant().augerOn, 0) << second;
    }
    EXPECT_EQ(state(), burning) << "the lid holds the feed, not the boiler";
    plant().boardStatus = 0;
    EXPECT_TRUE(runUntil([&] { return t.ctx.auger.running(); }, 60));
}

TEST_F(ControlFixture, ManualWoodFiringKeepsFanAndAugerOffButPumpsProtectTheBoiler) {
    usr().BURN_MODE = 2;
    start();
    c.request(StateRequest::BurnModeChanged);
    plant().fanPower = 40;
    setWater(95);
    run(2);
    EXPECT_EQ(state(), kStateBurning);
    EXPECT_EQ(plant().fanPower, 0);
    EXPECT_EQ(plant().faults, 0u); // no faults in wood firing, not even overheating
    EXPECT_EQ(plant().heatingPumpOn + plant().dhwPumpOn + plant().circPumpOn, 3);
}

TEST_F(ControlFixture, RunsOnItsOwnThreadUntilAskedToStop) {
    // Link down: no handler runs, so only this test changes the state; the thread still saves each change.
    // The virtual clock makes the cycle's sleep zero, so the thread cycles freely until the stop request.
    plant().linkOk = 0;
    t.savedState.bytes[0] = 2;
    std::thread thread([&] { c.run(); });
    for (int i = 0; i < 50; ++i) {
        {
            PlantLockGuard lock(t.ctx);
            if (state() == kStateBurning)
                plant().burnState = kStatePause;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    t.ctx.stop.requestStop();
    thread.join();
    EXPECT_EQ(state(), kStatePause);
    EXPECT_EQ(t.savedState.bytes[0], 3);
}

// The service manager restarts a panel whose control loop hangs: the loop feeds the watchdog after every
// cycle, and a cycle that cannot finish (here: plantLock held elsewhere for good) stops the keep-alives.
TEST_F(ControlFixture, FeedsTheServiceWatchdogOnlyWhileItsCyclesRun) {
    testsupport::FakeNotifySocket manager("tevo-control-watchdog");
    ASSERT_TRUE(manager.bound());
    platform::LinuxServiceNotifier notifier(manager.path());
    platform::ServiceWatchdog watchdog(t.clock, notifier, 4000); // a keep-alive at most every second
    plant().linkOk = 0;                                          // the loop runs even while the board is away
    std::thread thread([&] { c.run([&] { watchdog.cycleDone(); }); });

    auto keepAliveAfterEachSecond = [&](int seconds) {
        for (int s = 0; s < seconds; ++s) {
            t.clock.advance(1000);
            if (manager.receive(std::chrono::seconds(2)) != "WATCHDOG=1")
                return false;
        }
        return true;
    };
    EXPECT_TRUE(keepAliveAfterEachSecond(3));
    {
        PlantLockGuard hang(t.ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a cycle past the lock may still finish
        manager.drain();
        for (int s = 0; s < 10; ++s) {
            t.clock.advance(1000);
            EXPECT_EQ(manager.receive(std::chrono::milliseconds(20)), std::nullopt)
                << "while hung, second " << s;
        }
    }
    EXPECT_TRUE(keepAliveAfterEachSecond(3)) << "the keep-alives resume with the cycles";
    t.ctx.stop.requestStop();
    thread.join();
}

} // namespace
} // namespace control
