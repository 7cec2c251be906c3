// The panel's fuel count against the plant's truth over a week of winter, in virtual time: the owner
// calibrates the auger with a bucket as the panel tells them to, refills the hopper when it runs low, and the
// week brings a blown fuse and a cut link.
#include "sim/TimeWarp.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace sim;

namespace {

constexpr double kHopperKg = 150.0; // the 15 kW boiler's hopper, the panel's standard for that size

Scenario weekOfWinter() {
    auto p = parseScenario(R"(
duration 7d
start 2024-01-15 06:00
plant power 15
plant fuel 0
seed 11
initial water 15
initial room 16
initial outdoor -8
initial tank 20
initial fire cold
at 20m light
at 20m request manual-light-up
at 21m request automatic
at 1d12h outdoor -16
at 2d4h input fuse on
at 2d4h10m input fuse off
at 3d12h outdoor -4
at 4d3h silence 10m
at 5d outdoor -10
)");
    EXPECT_TRUE(p.scenario) << p.error;
    return p.scenario.value_or(Scenario{});
}

} // namespace

TEST(TimeWarpFuel, AWeekOfWinterCountsWithinThreePercentOfTheFuelFed) {
    TimeWarp w(weekOfWinter());
    records::FuelRecords& fuel = w.fuel();
    w.runSeconds(10);
    EXPECT_TRUE(fuel.report().calibrationNeeded);

    // The bucket: ten minutes of auger on the stopped, cold boiler, weighed on a kitchen scale (0.1 kg).
    const double fedBefore = w.plant().physics().fedKg;
    ASSERT_EQ(fuel.startCalibration(10), records::CalibrationRefusal::None);
    w.runSeconds(10 * 60 + 5);
    ASSERT_EQ(fuel.calibration().phase, records::CalibrationPhase::Weigh);
    const double weighed = std::round((w.plant().physics().fedKg - fedBefore) * 10.0) / 10.0;
    ASSERT_TRUE(fuel.finishCalibration(weighed));
    EXPECT_FALSE(fuel.report().calibrationNeeded);
    EXPECT_EQ(fuel.report().totalKg[0], 0.0) << "the bucket's fuel is not burned";

    // The owner fills the hopper and says so; the week starts from here.
    w.plant().setHopperKg(kHopperKg);
    ASSERT_TRUE(fuel.refill(std::nullopt, true).accepted);
    const double fedAtStart = w.plant().physics().fedKg;
    const double countedAtStart = fuel.report().totalKg[0];

    double worstStockError = 0;
    auto checkStock = [&](const char* when) {
        const double truth = w.plant().physics().hopperKg;
        const double estimate = fuel.report().stockKg;
        worstStockError = std::max(worstStockError, std::abs(estimate - truth));
        EXPECT_LE(std::abs(estimate - truth), 0.03 * kHopperKg)
            << when << ": panel " << estimate << " kg, hopper " << truth << " kg";
    };
    // A refill whenever the panel says a day or less is left, checked every hour.
    int refills = 0;
    while (!w.finished()) {
        w.runSeconds(3600);
        const records::FuelReport r = fuel.report();
        if (r.hoursLeft && *r.hoursLeft < 24.0) {
            checkStock("before a refill");
            w.plant().setHopperKg(kHopperKg);
            ASSERT_TRUE(fuel.refill(std::nullopt, true).accepted);
            ++refills;
        }
    }
    checkStock("at the end of the week");
    EXPECT_GE(refills, 1);
    EXPECT_GT(w.summary().linkDownMs, 0);
    EXPECT_NE(w.summary().faultsSeen & runtime::kFaultFuse, 0u);

    const double fed = w.plant().physics().fedKg - fedAtStart;
    const double counted = fuel.report().totalKg[0] - countedAtStart;
    ASSERT_GT(fed, 100.0) << "the boiler hardly burned";
    EXPECT_NEAR(counted, fed, 0.03 * fed) << "panel " << counted << " kg, fed " << fed << " kg";
    std::printf(
        "week of winter: fed %.1f kg, counted %.1f kg (%+.2f %%), %d refills, worst stock error %.1f kg\n",
        fed, counted, (counted / fed - 1) * 100, refills, worstStockError);
    // The heat follows the fuel: 21 MJ/kg at 85 %.
    EXPECT_NEAR(fuel.report().heatTotalKWh, fuel.report().totalKg[0] * 21.0 * 0.85 / 3.6, 0.5);
}
