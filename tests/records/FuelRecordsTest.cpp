#include "records/FuelRecords.h"

#include "control/Controller.h"
#include "runtime/BoardLink.h"
#include "support/TempDir.h"
#include "support/TestContext.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace records {
namespace {

using runtime::AugerPulse;

// A 0x2200 board frame: the status byte and the flue gas (whole degrees) matter here.
std::vector<std::uint8_t> frame(std::uint8_t status = 0, int fluegas = 20) {
    std::vector<std::uint8_t> f(27, 0);
    f[1] = 0x22;
    f[24] = static_cast<std::uint8_t>(fluegas & 0xFF);
    f[25] = static_cast<std::uint8_t>(fluegas >> 8);
    f[26] = status;
    return f;
}

// A panel on virtual time: the board answers every second, the fuel records step after each second, and
// the controller runs its cycle when one is asked for.
struct Panel {
    explicit Panel(std::filesystem::path file = {},
                   platform::LocalDateTime start = {2025, 1, 10, 5, 12, 0, 0})
        : t(std::make_unique<testsupport::TestContext>()), file(std::move(file)) {
        t->clock.setLocalTime(start);
        make();
    }
    void make() { fuel = std::make_unique<FuelRecords>(t->ctx, file); }
    runtime::AppContext& ctx() { return t->ctx; }

    // A measured capacity of 36 kg/h (10 g a second) for the fuel and speed in force.
    void measured36(int fuelIndex = 0) {
        FuelSettings s = fuel->settings();
        s.measuredGramsPerHour[fuelIndex][0] = 36'000;
        s.measuredAtPower[fuelIndex][0] = 15;
        ASSERT_TRUE(fuel->setSettings(s));
    }
    void setState(std::int32_t state) {
        runtime::PlantLockGuard lock(ctx());
        ctx().plant.burnState = state;
    }
    void run(std::int64_t seconds, std::uint8_t status = 0, int fluegas = 20) {
        for (std::int64_t i = 0; i < seconds; ++i) {
            if (board) {
                runtime::receiveBoardFrame(ctx(), frame(status, fluegas));
            } else {
                // The receive thread's time-out, taken as at once.
                runtime::PlantLockGuard lock(ctx());
                ctx().plant.linkOk = 0;
                ctx().noteBoardState();
            }
            if (controller)
                controller->runCycle();
            fuel->step();
            t->clock.advance(1000);
        }
    }
    void withController() {
        controller = std::make_unique<control::Controller>(ctx());
        controller->start();
    }

    std::unique_ptr<testsupport::TestContext> t;
    std::filesystem::path file;
    std::unique_ptr<FuelRecords> fuel;
    std::unique_ptr<control::Controller> controller;
    bool board = true;
};

TEST(FuelRecordsTest, CountsAugerTimeTimesCapacityWithHeat) {
    Panel p;
    p.measured36();
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 10, AugerPulse::kEndless); // half the time on
    p.run(600);
    const FuelReport r = p.fuel->report();
    EXPECT_NEAR(r.totalKg[0], 3.0, 0.011);
    EXPECT_NEAR(r.todayKg[0], r.totalKg[0], 1e-9);
    EXPECT_NEAR(r.weekKg[0], r.totalKg[0], 1e-9);
    EXPECT_EQ(r.yesterdayKg[0], 0.0);
    // 3 kg × 21 MJ/kg × 85 % = 53.55 MJ = 14.875 kWh.
    EXPECT_NEAR(r.heatTotalKWh, 14.875, 0.06);
    EXPECT_NEAR(r.heatTodayKWh, r.heatTotalKWh, 1e-9);
    EXPECT_FALSE(r.calibrationNeeded);
    EXPECT_EQ(r.gramsPerHour, 36'000);
}

TEST(FuelRecordsTest, NothingCountsWhileTheAugerIsHeldOrTheLinkIsDown) {
    struct Case {
        const char* name;
        bool board;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"link down", false, 0},
        {"hopper lid open", true, runtime::kStatusHopperOpen | runtime::kStatusHopperContact1},
        {"fuse", true, runtime::kStatusFuseBlown},
        {"auger jammed", true, runtime::kStatusAugerJammed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.measured36();
        p.setState(runtime::kStateBurning);
        p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
        p.run(60);
        p.board = c.board;
        p.run(120, c.status);
        p.board = true;
        p.run(60);
        // 60 + 60 s counted, the two minutes in between not.
        EXPECT_NEAR(p.fuel->report().totalKg[0], 1.2, 0.011);
    }
}

TEST(FuelRecordsTest, AChangeOfFuelBooksEachPartToItsFuel) {
    Panel p;
    p.measured36(0);
    p.measured36(2);
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
    p.run(100);
    {
        runtime::PlantLockGuard lock(p.ctx());
        p.ctx().settings.user.FUEL = 2;
    }
    p.run(50);
    const FuelReport r = p.fuel->report();
    EXPECT_NEAR(r.totalKg[0], 1.0, 0.011);
    EXPECT_NEAR(r.totalKg[2], 0.5, 0.011);
    EXPECT_EQ(r.fuel, 2);
}

TEST(FuelRecordsTest, MidnightMovesTodayToYesterday) {
    Panel p({}, {2025, 1, 10, 5, 23, 55, 0});
    p.measured36();
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
    p.run(10 * 60);
    const FuelReport r = p.fuel->report();
    EXPECT_NEAR(r.todayKg[0], 3.0, 0.011);
    EXPECT_NEAR(r.yesterdayKg[0], 3.0, 0.011);
    EXPECT_NEAR(r.weekKg[0], 6.0, 0.011);
    EXPECT_NEAR(r.totalKg[0], 6.0, 0.011);
}

TEST(FuelRecordsTest, ClockChangesBookEachKilogramOnceBothWays) {
    struct Case {
        const char* name;
        platform::LocalDateTime start, setTo;
        double today, yesterday, week; // after the change and five more minutes
    };
    const Case cases[] = {
        // Set back over midnight (a wrong date mended, or a remote set-clock): the five minutes after it go
        // to the earlier day, which is today again; those before stay on their date, which is to come and
        // counts again when it does.
        {"back over midnight", {2025, 1, 11, 6, 0, 5, 0}, {2025, 1, 10, 5, 23, 50, 0}, 3.0, 0.0, 3.0},
        // Forward over midnight: the five minutes before stay on their day, now yesterday.
        {"forward over midnight", {2025, 1, 10, 5, 23, 50, 0}, {2025, 1, 11, 6, 0, 5, 0}, 3.0, 3.0, 6.0},
        // A daylight-saving hour inside a day changes nothing.
        {"an hour forward", {2025, 3, 30, 0, 2, 0, 0}, {2025, 3, 30, 0, 3, 5, 0}, 6.0, 0.0, 6.0},
        {"an hour back", {2025, 10, 26, 0, 3, 0, 0}, {2025, 10, 26, 0, 2, 5, 0}, 6.0, 0.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p({}, c.start);
        p.measured36();
        p.setState(runtime::kStateBurning);
        p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
        p.run(5 * 60);
        ASSERT_TRUE(p.t->clock.setLocalTime(c.setTo));
        p.run(5 * 60);
        const FuelReport r = p.fuel->report();
        EXPECT_NEAR(r.totalKg[0], 6.0, 0.011);
        // Every kilogram is on exactly one day.
        double booked = 0;
        for (const DayBucket& b : p.fuel->counters().days)
            booked += static_cast<double>(b.milligrams[0]) / 1e6;
        EXPECT_NEAR(booked, r.totalKg[0], 1e-9);
        EXPECT_NEAR(r.todayKg[0], c.today, 0.011);
        EXPECT_NEAR(r.yesterdayKg[0], c.yesterday, 0.011);
        EXPECT_NEAR(r.weekKg[0], c.week, 0.011);
    }
}

TEST(FuelRecordsTest, WritesEveryTenMinutesAtStopAndKeepsCountsOverARestartAndAPowerCut) {
    testsupport::TempDir dir;
    const auto file = dir / fuelFileName;
    double atLastSave = 0;
    {
        Panel p(file);
        p.measured36(); // an owner's action: written at once
        const int before = p.fuel->saves();
        p.setState(runtime::kStateBurning);
        p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
        p.run(25 * 60);
        // Written at 10 and 20 minutes of news, not in between.
        EXPECT_EQ(p.fuel->saves() - before, 2);
        FuelFileData onDisk;
        ASSERT_TRUE(loadFuelFile(file, onDisk));
        atLastSave = static_cast<double>(onDisk.counters.totalMilligrams[0]) / 1e6;
        EXPECT_GT(p.fuel->report().totalKg[0] - atLastSave, 2.9);
        EXPECT_LE(p.fuel->report().totalKg[0] - atLastSave, 3.0 + 0.011);
        // A power cut now: the records vanish without a save. A new start reads the last write.
        p.fuel.reset();
        p.make();
        EXPECT_TRUE(p.fuel->load());
        EXPECT_NEAR(p.fuel->report().totalKg[0], atLastSave, 1e-9);
        // The boiler stops: written at once.
        p.run(60);
        p.ctx().auger.stopAuger();
        const int beforeStop = p.fuel->saves();
        p.setState(runtime::kStateStop);
        p.run(1);
        EXPECT_EQ(p.fuel->saves(), beforeStop + 1);
        // A clean shutdown writes too; the next start has every gram.
        const double counted = p.fuel->report().totalKg[0];
        EXPECT_TRUE(p.fuel->save());
        p.make();
        ASSERT_TRUE(p.fuel->load());
        EXPECT_NEAR(p.fuel->report().totalKg[0], counted, 1e-9);
        EXPECT_FALSE(p.fuel->report().calibrationNeeded);
    }
}

TEST(FuelRecordsTest, AFolderThatCannotBeWrittenLeavesTheCountsInMemoryAndSaysSoOnce) {
    testsupport::TempDir dir;
    testsupport::writeText(dir / "not-a-folder", "x");
    Panel p(dir / "not-a-folder" / fuelFileName);
    std::vector<std::string> told;
    p.ctx().setProblemLog([&](const std::string& line) { told.push_back(line); });
    p.measured36();
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
    p.run(25 * 60);
    EXPECT_NEAR(p.fuel->report().totalKg[0], 15.0, 0.02);
    EXPECT_FALSE(p.fuel->save());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("fuel"), std::string::npos);
}

TEST(FuelRecordsTest, TheRateWindowHoldsWhatEachSecondsStepBooked) {
    // Each step adds its second of running and what it booked to the window. The hour under way grows in
    // place, and the window must come out exactly as the book's own rule builds it from the same steps: the
    // hours closed at their last second, a stop adding nothing.
    Panel p;
    p.measured36();
    p.ctx().auger.startAuger(13, 37, AugerPulse::kEndless);
    std::deque<RateSlice> expected;
    std::int64_t lastMg = 0;
    bool first = true;
    auto burnFor = [&](std::int32_t state, int seconds) {
        p.setState(state);
        for (int s = 0; s < seconds; ++s) {
            p.run(1);
            const std::int64_t mg = p.fuel->counters().totalMilligrams[0];
            if (!first && state != runtime::kStateStop)
                addToRate(expected, 1000, mg - lastMg);
            first = false;
            lastMg = mg;
        }
    };
    burnFor(runtime::kStateBurning, 2 * 3600 + 1234);
    burnFor(runtime::kStateStop, 1800);
    burnFor(runtime::kStateBurning, 3600 + 600);
    const FuelCounters c = p.fuel->counters();
    EXPECT_EQ(c.rate.size(), 4u);
    EXPECT_GT(lastMg, 0);
    EXPECT_EQ(c.rate, expected);
}

TEST(FuelRecordsTest, RefillsStockRateHoursLeftAndTheLowNotice) {
    Panel p;
    p.measured36();
    FuelSettings s = p.fuel->settings();
    s.hopperGrams = 100'000;
    s.lowGrams = 20'000;
    s.lowHours = 0;
    ASSERT_TRUE(p.fuel->setSettings(s));
    EXPECT_FALSE(p.fuel->report().stockKnown);
    EXPECT_FALSE(p.fuel->refill(std::nullopt, false).accepted);
    EXPECT_FALSE(p.fuel->refill(-3.0, false).accepted);
    ASSERT_TRUE(p.fuel->refill(std::nullopt, true).accepted);
    EXPECT_NEAR(p.fuel->report().stockKg, 100.0, 1e-9);

    // 18 kg/h while burning for an hour: 18 kg gone, rate 18 kg/h, 82 kg last 4.6 hours.
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 10, AugerPulse::kEndless);
    p.run(3600);
    FuelReport r = p.fuel->report();
    EXPECT_NEAR(r.stockKg, 82.0, 0.02);
    ASSERT_TRUE(r.rateKgPerHour);
    EXPECT_NEAR(*r.rateKgPerHour, 18.0, 0.05);
    ASSERT_TRUE(r.hoursLeft);
    EXPECT_NEAR(*r.hoursLeft, 82.0 / 18.0, 0.02);
    EXPECT_FALSE(r.lowStock);

    // A stop does not count in the rate: an hour stopped leaves it alone.
    p.ctx().auger.stopAuger();
    p.setState(runtime::kStateStop);
    p.run(3600);
    EXPECT_NEAR(*p.fuel->report().rateKgPerHour, 18.0, 0.05);

    // Down to the threshold in kg, then the notice by hours.
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 10, AugerPulse::kEndless);
    p.run(3 * 3600 + 2400);
    r = p.fuel->report();
    EXPECT_LE(r.stockKg, 20.0);
    EXPECT_TRUE(r.lowStock);
    ASSERT_TRUE(p.fuel->refill(30.0, false).accepted);
    EXPECT_FALSE(p.fuel->report().lowStock);
    s.lowGrams = 0;
    s.lowHours = 4;
    ASSERT_TRUE(p.fuel->setSettings(s));
    EXPECT_TRUE(p.fuel->report().lowStock); // about 46 kg at 18 kg/h: under 4 hours
    // A partial refill never makes more than the hopper holds; the stock never goes below zero.
    ASSERT_TRUE(p.fuel->refill(500.0, false).accepted);
    EXPECT_NEAR(p.fuel->report().stockKg, 100.0, 1e-9);
}

TEST(FuelRecordsTest, TwoRefillsToFullMeasureTheCapacity) {
    Panel p;
    FuelSettings s = p.fuel->settings();
    s.hopperGrams = 100'000;
    ASSERT_TRUE(p.fuel->setSettings(s));
    const std::int64_t assumed = p.fuel->report().gramsPerHour;
    EXPECT_TRUE(p.fuel->report().calibrationNeeded);
    ASSERT_TRUE(p.fuel->refill(std::nullopt, true).accepted);
    p.setState(runtime::kStateBurning);
    p.ctx().auger.startAuger(10, 0, AugerPulse::kEndless);
    p.run(1800); // half an hour of auger at the default capacity: about 35 kg counted
    const double counted = p.fuel->report().totalKg[0];
    // A partial top-up in between counts with the final one.
    ASSERT_TRUE(p.fuel->refill(10.0, false).accepted);
    // The owner needed 31.5 kg more to fill it again: 41.5 kg went, against what was counted.
    const RefillResult r = p.fuel->refill(31.5, true);
    ASSERT_TRUE(r.accepted);
    EXPECT_TRUE(r.calibrated);
    EXPECT_NEAR(static_cast<double>(r.gramsPerHour), assumed * 41.5 / counted, assumed * 0.001);
    EXPECT_FALSE(p.fuel->report().calibrationNeeded);
    // Too little burned since the last full refill measures nothing.
    p.run(60);
    EXPECT_FALSE(p.fuel->refill(1.0, true).calibrated);
}

TEST(FuelRecordsTest, CalibrationIsRefusedUnlessStoppedColdAndClear) {
    struct Case {
        const char* name;
        std::int32_t state;
        std::uint8_t status;
        int fluegas;
        bool board;
        int minutes;
        CalibrationRefusal expected;
    };
    const Case cases[] = {
        {"burning", runtime::kStateBurning, 0, 20, true, 2, CalibrationRefusal::NotStopped},
        {"paused", runtime::kStatePause, 0, 20, true, 2, CalibrationRefusal::NotStopped},
        {"hot flue", runtime::kStateStop, 0, 120, true, 2, CalibrationRefusal::FluegasHot},
        {"lid open", runtime::kStateStop, runtime::kStatusHopperOpen, 20, true, 2,
         CalibrationRefusal::LidOpen},
        {"fuse", runtime::kStateStop, runtime::kStatusFuseBlown, 20, true, 2, CalibrationRefusal::Fault},
        {"no board", runtime::kStateStop, 0, 20, false, 2, CalibrationRefusal::LinkDown},
        {"zero minutes", runtime::kStateStop, 0, 20, true, 0, CalibrationRefusal::BadDuration},
        {"eleven minutes", runtime::kStateStop, 0, 20, true, 11, CalibrationRefusal::BadDuration},
        {"cold and stopped", runtime::kStateStop, 0, 20, true, 1, CalibrationRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.setState(c.state);
        if (c.board)
            runtime::receiveBoardFrame(p.ctx(), frame(c.status, c.fluegas));
        EXPECT_EQ(p.fuel->startCalibration(c.minutes), c.expected);
        EXPECT_EQ(p.ctx().auger.running(), c.expected == CalibrationRefusal::None);
        p.fuel->cancelCalibration();
    }
}

TEST(FuelRecordsTest, CalibrationRunsOnAStoppedBoilerAndStoresTheWeight) {
    Panel p;
    p.withController();
    p.run(3);
    ASSERT_EQ(p.fuel->startCalibration(2), CalibrationRefusal::None);
    // The stop state leaves the calibration's auger running, with a countdown.
    p.run(60);
    CalibrationView v = p.fuel->calibration();
    EXPECT_EQ(v.phase, CalibrationPhase::Running);
    EXPECT_NEAR(static_cast<double>(v.remainingMs), 60'000, 1'000);
    EXPECT_TRUE(p.ctx().auger.running());
    p.run(61);
    v = p.fuel->calibration();
    ASSERT_EQ(v.phase, CalibrationPhase::Weigh);
    EXPECT_NEAR(static_cast<double>(v.measuredMs), 120'000, 1'000);
    // The bucket's fuel was not burned.
    EXPECT_EQ(p.fuel->report().totalKg[0], 0.0);
    EXPECT_FALSE(p.fuel->finishCalibration(0.0));
    ASSERT_TRUE(p.fuel->finishCalibration(2.0)); // 2 kg in 2 minutes: 60 kg/h
    FuelReport r = p.fuel->report();
    EXPECT_NEAR(static_cast<double>(r.gramsPerHour), 2000.0 / (v.measuredMs / 3.6e6), 1);
    EXPECT_FALSE(r.calibrationNeeded);
    EXPECT_EQ(p.fuel->calibration().phase, CalibrationPhase::Idle);
    // A change of the auger speed or of the boiler size asks for a calibration again.
    {
        runtime::PlantLockGuard lock(p.ctx());
        p.ctx().settings.service.WORM_SPEED = 2;
    }
    p.run(1);
    EXPECT_TRUE(p.fuel->report().calibrationNeeded);
    {
        runtime::PlantLockGuard lock(p.ctx());
        p.ctx().settings.service.WORM_SPEED = 0;
        p.ctx().settings.service.POWER = 25;
    }
    p.run(1);
    EXPECT_TRUE(p.fuel->report().calibrationNeeded);
}

TEST(FuelRecordsTest, ACalibrationRunEndsOnCancelStartFaultAndLid) {
    struct Case {
        const char* name;
        std::function<void(Panel&)> interrupt;
        std::uint8_t status;
        CalibrationPhase phase;
        CalibrationRefusal reason;
    };
    const Case cases[] = {
        {"cancel", [](Panel& p) { p.fuel->cancelCalibration(); }, 0, CalibrationPhase::Idle,
         CalibrationRefusal::None},
        {"start request", [](Panel& p) { p.controller->request(control::StateRequest::StartIgnition); }, 0,
         CalibrationPhase::Stopped, CalibrationRefusal::NotStopped},
        {"lid opened", [](Panel&) {}, runtime::kStatusHopperOpen | runtime::kStatusHopperContact1,
         CalibrationPhase::Stopped, CalibrationRefusal::LidOpen},
        {"fuse", [](Panel&) {}, runtime::kStatusFuseBlown, CalibrationPhase::Stopped,
         CalibrationRefusal::Fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.withController();
        p.run(3);
        ASSERT_EQ(p.fuel->startCalibration(5), CalibrationRefusal::None);
        p.run(30);
        c.interrupt(p);
        p.run(3, c.status);
        const CalibrationView v = p.fuel->calibration();
        EXPECT_EQ(v.phase, c.phase);
        EXPECT_EQ(v.reason, c.reason);
        EXPECT_FALSE(p.ctx().augerCalibration);
        if (c.reason != CalibrationRefusal::NotStopped) {
            EXPECT_FALSE(p.ctx().auger.running());
        }
        EXPECT_FALSE(p.fuel->finishCalibration(1.0));
    }
}

} // namespace
} // namespace records
