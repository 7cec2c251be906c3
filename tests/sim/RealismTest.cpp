// The shipped scenarios run the real control core against the plant in virtual time. Each asserts what a
// heating engineer would check on a real installation: ranges and sequences, never exact traces.
#include "sim/TimeWarp.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sim;

namespace {

Scenario shipped(const char* name) {
    auto p = loadScenario(std::string(TEVO_SIM_SCENARIO_DIR) + "/" + name);
    EXPECT_TRUE(p.scenario) << p.error;
    return p.scenario.value_or(Scenario{});
}

// Rows whose time lies in [fromMs, toMs).
std::vector<TimelineRow> between(const std::vector<TimelineRow>& rows, std::int64_t fromMs,
                                 std::int64_t toMs) {
    std::vector<TimelineRow> out;
    for (const auto& r : rows)
        if (r.ms >= fromMs && r.ms < toMs)
            out.push_back(r);
    return out;
}

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

} // namespace

TEST(Realism, StoppedBoilerStaysCold) {
    TimeWarp w(shipped("stopped.scn"));
    const RunSummary& s = w.run();
    EXPECT_DOUBLE_EQ(s.fuelFedKg, 0.0);
    EXPECT_DOUBLE_EQ(s.fuelBurnedKg, 0.0);
    EXPECT_EQ(s.msInState[runtime::kStateStop], s.simulatedMs);
    EXPECT_LE(s.water.max, 30.3);
    EXPECT_LT(w.plant().physics().fluegasTemp, w.plant().physics().waterTemp + 1.0);
    EXPECT_EQ(s.faultsSeen, 0u);
    EXPECT_EQ(s.ignitions, 0);
}

// Lit by hand and handed over to the automatic, the boiler warms up, holds its water near TWAT_UST (75 °C),
// pauses for the external stop and resumes, without a fault or a warning.
TEST(Realism, WinterDayHoldsTheWaterAndPausesWithoutFaults) {
    Scenario sc = shipped("winter-day.scn");
    sc.durationMs = 7 * kHour; // the morning: warm-up, steady burning, the pause and the recovery
    TimeWarp w(sc);
    std::vector<TimelineRow> rows;
    const RunSummary& s = w.run([&](const TimelineRow& r) { rows.push_back(r); });

    EXPECT_EQ(s.faultsSeen, 0u);
    EXPECT_EQ(s.warningsSeen, 0u);
    EXPECT_EQ(s.ignitions, 0) << "a fire lit by hand needs no automatic ignition";
    EXPECT_EQ(s.pauses, 1);
    EXPECT_NEAR(static_cast<double>(s.msInState[runtime::kStatePause]), static_cast<double>(kHour),
                2.0 * kMinute);
    EXPECT_GT(s.msInState[runtime::kStateBurning], 5 * kHour);
    EXPECT_EQ(s.finalState, runtime::kStateBurning);
    EXPECT_LT(s.water.max, 82.0);

    auto steady = between(rows, 2 * kHour + 30 * kMinute, 4 * kHour);
    const auto after = between(rows, 6 * kHour, 7 * kHour);
    steady.insert(steady.end(), after.begin(), after.end());
    ASSERT_FALSE(steady.empty());
    for (const auto& r : steady) {
        EXPECT_EQ(r.burnState, runtime::kStateBurning) << r.ms / kMinute << " min";
        EXPECT_NEAR(r.physics.waterTemp, 75.0, 3.0) << r.ms / kMinute << " min";
        EXPECT_GT(r.physics.fluegasTemp, r.physics.waterTemp + 30) << "a fire that burns shows in the flue";
    }
    // The pause lets the water cool; the fire survives it and the boiler comes back.
    const auto paused = between(rows, 4 * kHour + 50 * kMinute, 5 * kHour);
    ASSERT_FALSE(paused.empty());
    EXPECT_LT(paused.back().physics.waterTemp, 70.0);
    EXPECT_EQ(paused.back().burnState, runtime::kStatePause);
    EXPECT_GT(rows.back().physics.roomTemp, rows.front().physics.roomTemp + 3.0) << "the house warms up";
    EXPECT_GT(s.fuelBurnedKg, 5.0);
    EXPECT_LT(s.fuelBurnedKg, 30.0);
}

// With the hopper empty the fire starves: burning hands over to revive, revive to ignition, and the failed
// ignition stops the boiler with "the fire went out".
TEST(Realism, EmptyHopperEndsStoppedWithTheFireOut) {
    TimeWarp w(shipped("empty-hopper.scn"));
    const RunSummary& s = w.run();
    EXPECT_EQ(s.finalState, runtime::kStateStop);
    EXPECT_EQ(s.warningsSeen & runtime::kWarnFireOut, runtime::kWarnFireOut);
    EXPECT_GT(s.msInState[runtime::kStateRevive], 0);
    EXPECT_EQ(s.ignitions, 1);
    EXPECT_EQ(s.ignitionsFailed, 1);
    EXPECT_EQ(s.faultsSeen, 0u);
    EXPECT_DOUBLE_EQ(w.plant().physics().hopperKg, 0.0);
    EXPECT_NE(w.plant().fire(), FireCondition::Burning);
    EXPECT_NE(w.plant().fire(), FireCondition::Smouldering);
    runtime::PlantLockGuard lock(w.context());
    EXPECT_EQ(w.context().plant.fanPower, 0);
    EXPECT_EQ(w.context().plant.augerOn, 0);
}

// Weather compensation puts the boiler at its curve's 60 °C floor; the floor circuit's valve keeps its
// water near its own curve's 30 °C at -5 °C outside.
TEST(Realism, FloorHeatingValveKeepsItsWaterNearTheCurve) {
    TimeWarp w(shipped("floor-heating.scn"));
    std::vector<TimelineRow> rows;
    const RunSummary& s = w.run([&](const TimelineRow& r) { rows.push_back(r); });
    EXPECT_EQ(s.faultsSeen, 0u);
    EXPECT_EQ(s.warningsSeen, 0u);
    {
        runtime::PlantLockGuard lock(w.context());
        EXPECT_EQ(w.controller().st.valves[0].curveTarget, 30);
        EXPECT_EQ(w.context().plant.waterTarget, 60);
    }
    const auto late = between(rows, 3 * kHour, 5 * kHour + 1);
    ASSERT_FALSE(late.empty());
    for (const auto& r : late) {
        EXPECT_NEAR(r.physics.valveWaterTemp[0], 30.0, 3.0) << r.ms / kMinute << " min";
        EXPECT_NEAR(r.physics.waterTemp, 60.0, 4.0) << r.ms / kMinute << " min";
        EXPECT_GT(r.physics.valvePosition[0], 0.0);
        EXPECT_LT(r.physics.valvePosition[0], 0.5) << "hot boiler water needs only a little opening";
    }
}

// Hot-water priority: while the tank loads, the heating pump waits; once the tank is warm the heating
// runs; a draw-off starts the priority again.
TEST(Realism, HotWaterPriorityLoadsTheTankWhileTheHeatingWaits) {
    Scenario sc = shipped("hot-water-priority.scn");
    TimeWarp w(sc);
    const int target = w.context().settings.user.TDHW_UST;
    int loadingSeconds = 0, heatingAfterLoad = 0, reloadSeconds = 0;
    double tankAtFirstLoadEnd = 0;
    bool firstLoadDone = false;
    while (!w.finished()) {
        w.runSeconds(1);
        const BoardOutputs& o = w.plant().outputs();
        if (o.dhwPump) {
            EXPECT_FALSE(o.heatingPump) << "second " << w.nowMs() / 1000;
            if (firstLoadDone && w.nowMs() > 2 * kHour)
                ++reloadSeconds;
            else
                ++loadingSeconds;
        } else if (loadingSeconds > 0 && !firstLoadDone) {
            firstLoadDone = true;
            tankAtFirstLoadEnd = w.plant().physics().tankTemp;
        }
        if (firstLoadDone && o.heatingPump && !o.dhwPump)
            ++heatingAfterLoad;
    }
    EXPECT_GT(loadingSeconds, 10 * 60);
    EXPECT_TRUE(firstLoadDone);
    EXPECT_NEAR(tankAtFirstLoadEnd, target, 2.0);
    EXPECT_GT(heatingAfterLoad, 30 * 60);
    EXPECT_GT(reloadSeconds, 5 * 60) << "the draw-off at 2 h empties the tank and priority loads it again";
    EXPECT_EQ(w.summary().faultsSeen, 0u);
}

// The board falls silent for 20 s: 6 s of it past the panel's 15 s time-out. The control cycle idles (the
// combustion state and the outputs hold) and carries on when the frames return.
TEST(Realism, LinkCutIdlesTheControlAndItResumes) {
    TimeWarp w(shipped("link-cut.scn"));
    w.runSeconds(30 * 60);
    const BoardOutputs before = w.plant().outputs();
    int downSeconds = 0;
    for (int i = 0; i < 40; ++i) {
        w.runSeconds(1);
        runtime::PlantLockGuard lock(w.context());
        if (!w.context().plant.linkOk) {
            ++downSeconds;
            EXPECT_EQ(w.context().plant.burnState, runtime::kStateBurning);
            EXPECT_EQ(w.plant().outputs().fanPower, before.fanPower);
            EXPECT_EQ(w.plant().outputs().heatingPump, before.heatingPump);
        }
    }
    EXPECT_EQ(downSeconds, 6);
    const RunSummary& s = w.run();
    EXPECT_EQ(s.linkDownMs, 6000);
    EXPECT_EQ(s.finalState, runtime::kStateBurning);
    EXPECT_EQ(s.faultsSeen, 0u);
    EXPECT_GT(w.plant().physics().waterTemp, 50.0);
    runtime::PlantLockGuard lock(w.context());
    EXPECT_EQ(w.context().plant.linkOk, 1);
}
