#include "runtime/AugerMeter.h"

#include "platform/LinuxTimerService.h"
#include "platform/SystemClock.h"
#include "platform/VirtualClock.h"
#include "runtime/BoardLink.h"
#include "support/TestContext.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace runtime {
namespace {

// A 0x2200 board frame with the given status byte (offset 26); the readings do not matter here.
std::vector<std::uint8_t> frameWithStatus(std::uint8_t status) {
    std::vector<std::uint8_t> f(27, 0);
    f[0] = 0x00;
    f[1] = 0x22;
    f[26] = status;
    return f;
}

struct MeterFixture {
    testsupport::TestContext t;
    AppContext& ctx = t.ctx;

    void frame(std::uint8_t status = 0) { receiveBoardFrame(ctx, frameWithStatus(status)); }
    void advance(std::int64_t ms) { t.clock.advance(ms); }
    std::int64_t total() const { return ctx.augerMeter.totalMs(); }
};

TEST(AugerMeterTest, CountsEveryOnPhaseToTheMillisecond) {
    MeterFixture f;
    f.frame();
    // 1.3 s on, 3.7 s off from a pause: in 60 s twelve whole on-phases.
    f.ctx.auger.startAuger(13, 37, AugerPulse::kEndless);
    f.advance(60'000);
    EXPECT_EQ(f.total(), 12 * 1300);
    // A stop in the middle of an on-phase books the part that ran.
    f.advance(3'700 + 500);
    f.ctx.auger.stopAuger();
    f.advance(10'000);
    EXPECT_EQ(f.total(), 12 * 1300 + 500);
    EXPECT_DOUBLE_EQ(f.ctx.augerMeter.totalSeconds(), 16.1);
}

TEST(AugerMeterTest, ReadsBetweenChangesIncludeTheRunningPhase) {
    MeterFixture f;
    f.frame();
    f.ctx.auger.startAuger(300, 0, 1); // the manual panel's 30-second feed
    f.advance(12'345);
    EXPECT_EQ(f.total(), 12'345);
    EXPECT_TRUE(f.ctx.augerMeter.turning());
    f.advance(60'000);
    EXPECT_EQ(f.total(), 30'000);
    EXPECT_FALSE(f.ctx.augerMeter.turning());
}

TEST(AugerMeterTest, NothingCountsWithoutTheLink) {
    MeterFixture f;
    // Before the first frame the link is down: a commanded auger is not known to turn.
    f.ctx.auger.startAuger(10, 0, AugerPulse::kEndless);
    f.advance(5'000);
    EXPECT_EQ(f.total(), 0);
    f.frame();
    f.advance(5'000);
    EXPECT_EQ(f.total(), 5'000);
    // The receive thread's time-out drops the link; counting stops there and resumes with the next frame.
    {
        PlantLockGuard lock(f.ctx);
        f.ctx.plant.linkOk = 0;
        f.ctx.noteBoardState();
    }
    f.advance(20'000);
    EXPECT_EQ(f.total(), 5'000);
    f.frame();
    f.advance(1'000);
    EXPECT_EQ(f.total(), 6'000);
}

TEST(AugerMeterTest, InputsThatHoldTheMotorStopTheCount) {
    struct Case {
        const char* name;
        std::uint8_t status;
        bool holds;
    };
    const Case cases[] = {
        {"fuse", kStatusFuseBlown, true},
        {"emergency thermostat", kStatusEmergencyThermostat, true},
        {"hopper lid, both contacts", kStatusHopperContact1 | kStatusHopperOpen, true},
        {"hopper lid, one contact", kStatusHopperOpen, true},
        {"inverter overheat", kStatusInverterOverheat, true},
        {"auger jam", kStatusAugerJammed, true},
        // The external stop is a request to pause, handled by the control cycle; the motor itself still
        // turns while commanded. Mains phasing only warns.
        {"external stop", kStatusExternalStop, false},
        {"mains phase", kStatusMainsPhase, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterFixture f;
        f.frame();
        f.ctx.auger.startAuger(100, 0, 1);
        f.advance(2'000);
        f.frame(c.status);
        f.advance(3'000);
        f.frame(0);
        f.advance(1'000);
        EXPECT_EQ(f.total(), c.holds ? 3'000 : 6'000);
    }
}

TEST(AugerMeterTest, MinuteDifferencesAddUpToTheTotalAndNeverGoBack) {
    MeterFixture f;
    f.frame();
    f.ctx.auger.startAuger(7, 23, AugerPulse::kEndless);
    std::int64_t sum = 0;
    std::int64_t last = f.total();
    for (int minute = 0; minute < 30; ++minute) {
        for (int s = 0; s < 60; ++s) {
            f.advance(1'000);
            const std::int64_t now = f.total();
            ASSERT_GE(now, last);
            sum += now - last;
            last = now;
        }
        if (minute == 10)
            f.frame(kStatusFuseBlown);
        if (minute == 12)
            f.frame(0);
    }
    EXPECT_EQ(sum, f.total());
    // 30 minutes of a 0.7 s in 3 s pattern, less the two minutes the fuse held it.
    EXPECT_EQ(f.total(), 28 * 60 * 700 / 3);
}

TEST(AugerMeterTest, AReadingAtTheCallersClockTimeIsTheTotalAndNeverGoesBack) {
    MeterFixture f;
    f.frame();
    f.ctx.auger.startAuger(13, 0, 1);
    f.advance(800);
    const std::int64_t now = f.t.clock.monotonicMs();
    EXPECT_EQ(f.ctx.augerMeter.totalMsAt(now), 800);
    EXPECT_EQ(f.ctx.augerMeter.totalMsAt(now), f.total());
    // A time read before another reader's later change is booked adds nothing, and takes nothing away.
    f.frame(kStatusFuseBlown);
    EXPECT_EQ(f.ctx.augerMeter.totalMsAt(now - 500), 800);
    f.advance(400);
    f.frame(0);
    EXPECT_EQ(f.ctx.augerMeter.totalMsAt(now - 500), 800);
    f.advance(100);
    EXPECT_EQ(f.ctx.augerMeter.totalMsAt(f.t.clock.monotonicMs()), 900);
}

TEST(AugerMeterTest, ShutdownEndsTheCount) {
    MeterFixture f;
    f.frame();
    f.ctx.auger.startAuger(10, 0, AugerPulse::kEndless);
    f.advance(1'000);
    // The panel's shutdown closes the generator silently, then tells the meter.
    f.ctx.auger.close();
    f.ctx.augerMeter.setCommanded(false);
    f.advance(5'000);
    EXPECT_EQ(f.total(), 1'000);
}

// Real timers and threads: the pulse generator's timer thread, a frame thread and a reader at once. Run
// under the thread sanitizer this is the check of the meter's locking; the figure itself is loose.
TEST(AugerMeterTest, ReadersAndWritersOnRealThreads) {
    platform::SystemClock clock;
    platform::LinuxTimerService timers{clock};
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    AppContext ctx({clock, timers, savedState, keyValues, sound, device}, AppPaths{});
    receiveBoardFrame(ctx, frameWithStatus(0));
    ctx.auger.startAuger(1, 1, AugerPulse::kEndless);
    std::atomic<bool> done{false};
    std::thread frames([&] {
        while (!done)
            receiveBoardFrame(ctx, frameWithStatus(0));
    });
    std::int64_t last = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        const std::int64_t now = ctx.augerMeter.totalMs();
        ASSERT_GE(now, last);
        last = now;
    }
    done = true;
    frames.join();
    ctx.auger.close();
    EXPECT_GT(last, 0);
}

} // namespace
} // namespace runtime
