#include "sim/TimeWarp.h"

#include "control/Alarms.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace sim;

namespace {

Scenario scenario(std::string_view text) {
    auto p = parseScenario(text);
    EXPECT_TRUE(p.scenario) << p.error;
    return p.scenario.value_or(Scenario{});
}

int32_t linkOk(TimeWarp& w) {
    runtime::PlantLockGuard lock(w.context());
    return w.context().plant.linkOk;
}

int32_t burnState(TimeWarp& w) {
    runtime::PlantLockGuard lock(w.context());
    return w.context().plant.burnState;
}

} // namespace

// The panel sees the plant through its own frame decoder: its readings match the plant's within the board's
// resolution, and the board variant reaches it.
TEST(TimeWarp, PanelReadsThePlantThroughTheBoardFrames) {
    for (const char* variant : {"1000", "1100", "2200"}) {
        SCOPED_TRACE(variant);
        TimeWarp w(scenario(std::string("variant ") + variant +
                            "\nplant valve2 floor\ninitial water 47\ninitial outdoor -3\ninitial room 19\n"));
        {
            runtime::PlantLockGuard lock(w.context());
            EXPECT_EQ(w.context().plant.linkOk, 0);
            EXPECT_FALSE(runtime::isValidTemp(w.context().plant.waterTemp))
                << "nothing received before the start";
        }
        w.runSeconds(2);
        runtime::PlantLockGuard lock(w.context());
        const auto& p = w.context().plant;
        EXPECT_EQ(p.linkOk, 1);
        EXPECT_EQ(p.boardVariant, std::stoi(variant, nullptr, 16));
        EXPECT_NEAR(p.waterTemp, 47, 1);
        EXPECT_NEAR(p.outdoorTemp, -3, 1);
        EXPECT_NEAR(p.roomTemp, 19, 1);
        // A 0x2200 board has no second valve: the panel switches the mode off, as it does with a real one.
        EXPECT_EQ(w.context().settings.user.VLV2_MODE, std::string(variant) == "2200" ? 0 : 1);
    }
}

// Every auger pulse feeds exactly its length: one ignition feed of WORM_BURNUP seconds, and no other.
TEST(TimeWarp, AnIgnitionFeedsExactlyItsAugerRun) {
    TimeWarp w(scenario(R"(
duration 10m
initial water 20
initial fire cold
initial state ignition
service BURNUP_TRY=1
service BURNUP_TOUT=2
service WORM_BURNUP=25
)"));
    const RunSummary& s = w.run();
    EXPECT_NEAR(w.plant().physics().augerSeconds, 25.0, 1e-9);
    // What a feed brings varies with the fuel's grain.
    EXPECT_NEAR(w.plant().physics().fedKg, 25.0 * w.plant().augerFeedKgPerSecond(),
                25.0 * w.plant().augerFeedKgPerSecond() * 0.15);
    EXPECT_DOUBLE_EQ(s.fuelBurnedKg, 0.0) << "fresh fuel on a cold burner does not light";
    EXPECT_EQ(s.finalState, runtime::kStateStop);
    EXPECT_EQ(s.ignitions, 1);
    EXPECT_EQ(s.ignitionsFailed, 1);
    EXPECT_EQ(s.warningsSeen & runtime::kWarnFireOut, runtime::kWarnFireOut);
}

// Pulses of tenths of a second, off the whole seconds of the control cycle, feed exactly their length: the
// plant is stepped at every timer event, not once a second.
TEST(TimeWarp, AugerPulsesBetweenCyclesFeedExactlyTheirLength) {
    TimeWarp w(scenario("initial fire cold\nat 0 request manual-light-up\n"));
    w.runSeconds(2);
    {
        // The manual panel drives the auger itself in the manual light-up state.
        runtime::PlantLockGuard lock(w.context());
        w.context().auger.startAuger(13, 7, 3); // pause 0.7 s, feed 1.3 s, three times
    }
    w.runSeconds(10);
    EXPECT_NEAR(w.plant().physics().augerSeconds, 3.9, 1e-9);
}

// The board falls silent: the panel gives the link up after 15 s without a frame, idles, and resumes with
// the frames; the outputs it last sent stay in force meanwhile.
TEST(TimeWarp, SilenceTakesTheLinkDownAfterFifteenSecondsAndBack) {
    TimeWarp w(scenario(R"(
initial water 70
initial fire lit
initial state burning
at 1m silence 30s
)"));
    w.runSeconds(60);
    ASSERT_EQ(linkOk(w), 1);
    const int fan = w.plant().outputs().fanPower;
    std::vector<int> down;
    for (int second = 60; second < 100; ++second) {
        w.runSeconds(1); // the frame (or none), the control cycle and the plant of this second
        if (!linkOk(w))
            down.push_back(second);
        if (second >= 74 && second < 90) {
            EXPECT_EQ(w.plant().outputs().fanPower, fan) << "second " << second;
        }
    }
    // The last frame came at 59 s; 15 s later (74 s) the link is down; the first new frame at 90 s.
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.front(), 74);
    EXPECT_EQ(down.back(), 89);
    EXPECT_EQ(down.size(), 16u);
    EXPECT_EQ(w.summary().linkDownMs, 16'000);
    EXPECT_EQ(linkOk(w), 1);
}

TEST(TimeWarp, RequestsAndSettingChangesReachThePanelAtTheirTime) {
    TimeWarp w(scenario(R"(
initial water 60
initial fire lit
at 10s request remote-start
at 20s user TWAT_UST=66
at 30s request remote-stop
)"));
    w.runSeconds(10);
    EXPECT_EQ(burnState(w), runtime::kStateStop);
    w.runSeconds(1);
    EXPECT_NE(burnState(w), runtime::kStateStop);
    w.runSeconds(10);
    EXPECT_EQ(w.context().settings.user.TWAT_UST, 66);
    w.runSeconds(10);
    EXPECT_EQ(burnState(w), runtime::kStateStop);
}

TEST(TimeWarp, QuitEndsTheRunAtItsTime) {
    TimeWarp w(scenario("duration 1h\nat 90s quit\n"));
    const RunSummary& s = w.run();
    EXPECT_EQ(s.simulatedMs, 90'000);
    EXPECT_TRUE(w.finished());
}

TEST(TimeWarp, TimelineHasARowPerIntervalAndFixedColumns) {
    std::vector<TimelineRow> rows;
    TimeWarp w(scenario("duration 10m\nevery 2m\ninitial fire lit\ninitial state burning\n"));
    w.run([&](const TimelineRow& r) { rows.push_back(r); });
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].ms, static_cast<std::int64_t>(i) * 120'000);
    auto columns = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
    const std::string header = timelineCsvHeader();
    for (const auto& r : rows) {
        const std::string line = timelineCsvRow(r);
        EXPECT_EQ(columns(line), columns(header));
        EXPECT_EQ(line.back(), '\n');
    }
    EXPECT_TRUE(timelineCsvRow(rows[1]).starts_with("120,00:02:00,"));
    // The auger share counts the pulses of each interval: a burning boiler feeds, but never all the time.
    EXPECT_GT(rows[3].augerShare, 0.0);
    EXPECT_LT(rows[3].augerShare, 0.5);
}

TEST(TimeWarp, SameScenarioSameRunOtherSeedOtherRun) {
    auto csv = [](const std::string& extra) {
        TimeWarp w(scenario("duration 30m\ninitial fire lit\ninitial state burning\n" + extra));
        std::string out;
        w.run([&](const TimelineRow& r) { out += timelineCsvRow(r); });
        return out;
    };
    EXPECT_EQ(csv(""), csv(""));
    EXPECT_NE(csv(""), csv("seed 2\n"));
}

TEST(TimeWarp, SummaryNamesStatesFaultsAndWarningsInThePanelsWords) {
    RunSummary s;
    s.simulatedMs = 3'723'000;
    s.msInState[runtime::kStateBurning] = 3'600'000;
    s.msInState[runtime::kStateRevive] = 123'000;
    s.faultsSeen = runtime::kFaultWaterSensor;
    s.warningsSeen = runtime::kWarnFireOut | runtime::kWarnOutdoorSensor;
    s.ignitions = 2;
    s.ignitionsFailed = 1;
    s.water.add(60);
    s.water.add(70);
    s.room.add(20);
    s.tank.add(50);
    const std::string text = formatSummary(s);
    EXPECT_NE(text.find("simulated             01:02:03"), std::string::npos) << text;
    EXPECT_NE(text.find("state burning         01:00:00"), std::string::npos);
    EXPECT_NE(text.find("state revive          00:02:03"), std::string::npos);
    EXPECT_EQ(text.find("state stop"), std::string::npos) << "states never entered are left out";
    EXPECT_NE(text.find("min 60.0  max 70.0  mean 65.0"), std::string::npos);
    EXPECT_NE(text.find("ignitions             2 (failed 1)"), std::string::npos);
    EXPECT_NE(text.find("bit 2 \"Датчик температуры воды\""), std::string::npos);
    EXPECT_NE(text.find("bit 0 \"Котел затух\"; bit 7 \"Ошибка датчка воздуха улицы\""), std::string::npos);
    EXPECT_EQ(text.find("\n\""), std::string::npos) << "the texts' own line breaks are dropped";
}

// The warp runs on one thread, its timers included: its context's locks do not lock.
TEST(TimeWarp, RunsItsContextOnOneThread) {
    TimeWarp w(scenario("duration 1m\n"));
    EXPECT_EQ(w.context().lockMode(), platform::LockMode::OneThread);
    w.run();
    EXPECT_TRUE(w.finished());
}

// The plant steps up to a second at once, with the sensor lags integrated exactly. The same winter morning in
// steps of a fifth of a second is the reference: the fuel burned, the mean temperatures and the states must
// agree within what the README states, and the energy balance closes in both.
TEST(TimeWarp, WholeSecondPlantStepsAgreeWithFifthsOfASecond) {
    const Scenario sc = scenario(R"(
duration 6h
start 2024-01-15 06:00
plant power 25
plant valve1 floor
plant draw-off-profile on
initial water 15
initial room 16
initial outdoor -10
initial tank 20
initial fire lit
initial state burning
user HEAT_MODE=2
user TAIR_UST=21
at 2h input external-stop on
at 3h input external-stop off
at 4h outdoor -15
)");
    auto runWith = [&](double maxStep) {
        Scenario s = sc;
        s.plant.maxStepSeconds = maxStep;
        TimeWarp w(s);
        RunSummary summary = w.run();
        const EnergyLedger l = w.plant().ledger();
        const double unbalanced =
            l.releasedJ - l.chimneyJ - l.houseLossJ - l.hotWaterUsedJ - l.reliefJ - l.storedJ;
        EXPECT_NEAR(unbalanced, 0.0, 1e-6 * l.releasedJ) << "step " << maxStep;
        return summary;
    };
    const RunSummary fine = runWith(0.2);
    const RunSummary coarse = runWith(1.0);
    EXPECT_GT(fine.fuelBurnedKg, 10.0);
    EXPECT_NEAR(coarse.fuelBurnedKg, fine.fuelBurnedKg, 0.01 * fine.fuelBurnedKg);
    EXPECT_NEAR(coarse.water.mean(), fine.water.mean(), 0.2);
    EXPECT_NEAR(coarse.water.max, fine.water.max, 0.5);
    EXPECT_NEAR(coarse.room.mean(), fine.room.mean(), 0.1);
    EXPECT_NEAR(coarse.tank.mean(), fine.tank.mean(), 0.2);
    EXPECT_EQ(coarse.pauses, fine.pauses);
    EXPECT_NEAR(static_cast<double>(coarse.msInState[runtime::kStatePause]),
                static_cast<double>(fine.msInState[runtime::kStatePause]), 60'000.0);
    EXPECT_EQ(coarse.faultsSeen, fine.faultsSeen);
    EXPECT_EQ(coarse.warningsSeen, fine.warningsSeen);
    EXPECT_EQ(coarse.finalState, fine.finalState);
}
