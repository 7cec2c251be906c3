#include "control/Curves.h"
#include "control/Regulator.h"

#include <gtest/gtest.h>

namespace control {
namespace {

settings::ServiceSettings gains(std::int32_t kp, std::int32_t ki, std::int32_t kd) {
    settings::ServiceSettings s;
    s.GPID_KP = s.WPID_KP = s.APID_KP = s.SA_WPID_KP = kp;
    s.GPID_KI = s.WPID_KI = s.APID_KI = s.SA_WPID_KI = ki;
    s.GPID_KD = s.WPID_KD = s.APID_KD = s.SA_WPID_KD = kd;
    return s;
}

TEST(RegulatorTest, GasIntegralRoundsWithHalfTheDivisor) {
    struct Case {
        std::int32_t error;
        std::int32_t growth;
    } cases[] = {{3, 0}, {4, 0}, {5, 1}, {14, 1}, {15, 2}, {-5, 0}, {-6, 0}, {-15, -1}};
    const auto s = gains(0, 1, 0);
    for (const auto& c : cases) {
        Regulator r = makeRegulators().gas;
        r.iCommitted = 5000;
        regulatorStep(r, s, c.error, nullptr, 0, 100);
        EXPECT_EQ(r.iCandidate - 5000, c.growth) << "error " << c.error;
        EXPECT_EQ(r.iCommitted, 5000); // only a selection commits
    }
}

TEST(RegulatorTest, WaterIntegratesOnTheFirstStepThenEveryFifteen) {
    const auto s = gains(0, 2, 0);
    Regulator r = makeRegulators().water;
    r.iCommitted = 10000;
    std::vector<int> movedAt;
    for (int step = 0; step < 40; ++step) {
        regulatorStep(r, s, 10, nullptr, 0, 100);
        if (r.iCandidate != r.iCommitted)
            movedAt.push_back(step);
        r.iCommitted = r.iCandidate;
    }
    EXPECT_EQ(movedAt, (std::vector<int>{0, 15, 30}));
    EXPECT_EQ(r.iCommitted, 10000 + 3 * 20);
}

TEST(RegulatorTest, TermsAreClampedToTheLimits) {
    // Proportional term within ±high×256, output within [low×256, high×256].
    const auto s = gains(200, 0, 0);
    Regulator r = makeRegulators().water;
    regulatorStep(r, s, -100, nullptr, 13, 100);
    EXPECT_EQ(r.p, -25600);
    EXPECT_EQ(r.out, 13 * 256);
    regulatorStep(r, s, 20, nullptr, 13, 50);
    EXPECT_EQ(r.p, 200 * 6 * 20 > 50 * 256 ? 50 * 256 : 24000);
    EXPECT_EQ(r.out, 50 * 256);
    // Absurd gains saturate instead of overflowing.
    const auto huge = gains(INT32_MIN, INT32_MIN, INT32_MIN);
    Regulator h = makeRegulators().room;
    regulatorStep(h, huge, 12, nullptr, 10, 100);
    EXPECT_GE(h.out, 10 * 256);
    EXPECT_LE(h.out, 100 * 256);
}

TEST(RegulatorTest, DerivativeFollowsTheTrend) {
    const auto s = gains(0, 0, 30);
    WaterTrend trend;
    trend.valid = 1;
    struct Case {
        std::int32_t trendOut;
        std::int32_t d;
    } cases[] = {{10, -3600}, {-10, 3600}, {WaterTrend::kNoTrend, -1}, {0, 0}, {1, -25600}};
    for (const auto& c : cases) {
        Regulator r = makeRegulators().water;
        trend.out = c.trendOut;
        regulatorStep(r, s, 0, &trend, 0, 100);
        EXPECT_EQ(r.d, c.d) << "trend " << c.trendOut;
    }
}

TEST(RegulatorTest, SelectLowestKeepsTheFirstOnTiesAndCommitsOnlyTheWinner) {
    Regulators regs = makeRegulators();
    regs.gas.out = 5000;
    regs.gas.iCandidate = 111;
    regs.water.out = 5000;
    regs.water.iCandidate = 222;
    regs.room.out = 6000;
    regs.room.iCandidate = 333;
    EXPECT_EQ(selectLowest(regs.gas, regs.room, &regs.water), 5000);
    EXPECT_EQ(regs.gas.iCommitted, 111);
    EXPECT_EQ(regs.water.iCommitted, 0);
    EXPECT_EQ(regs.room.iCommitted, 0);
    regs.water.out = 4999;
    EXPECT_EQ(selectLowest(regs.gas, regs.water, nullptr), 4999);
    EXPECT_EQ(regs.water.iCommitted, 222);
}

TEST(WaterTrendTest, SignAgeAndLimit) {
    WaterTrend t;
    updateWaterTrend(t, 0x4000);
    EXPECT_EQ(t.out, WaterTrend::kNoTrend);
    EXPECT_EQ(t.valid, 0);
    updateWaterTrend(t, 200); // first valid reading only sets the reference
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.out, WaterTrend::kNoTrend);
    // Rise by half a degree and stay: five deviating cycles make a change.
    for (int i = 0; i < 4; ++i)
        updateWaterTrend(t, 202);
    EXPECT_EQ(t.out, WaterTrend::kNoTrend);
    updateWaterTrend(t, 202);
    EXPECT_EQ(t.out, 5);
    EXPECT_EQ(t.count, 4);
    // Fall back: a negative trend.
    for (int i = 0; i < 5; ++i)
        updateWaterTrend(t, 200);
    EXPECT_EQ(t.out, -9);
    // Standing still, the magnitude grows with the count and keeps its sign.
    for (int i = 0; i < 20; ++i)
        updateWaterTrend(t, 200);
    EXPECT_EQ(t.out, -24);
    // After 100 s without a change there is no trend.
    for (int i = 0; i < 100; ++i)
        updateWaterTrend(t, 201);
    EXPECT_EQ(t.out, WaterTrend::kNoTrend);
    updateWaterTrend(t, 0x4005);
    EXPECT_EQ(t.valid, 0);
}

TEST(CurvesTest, WeatherCurveRoundsHalfAwayFromZeroBothWays) {
    struct Case {
        std::int32_t x0, y0, x1, y1, x, y;
    } cases[] = {
        {20, 20, -30, 80, 0, 44},  {20, 20, -30, 80, -1, 45},  {20, 20, -30, 80, -3, 48},
        {20, 20, -30, 80, 20, 20}, {20, 20, -30, 80, -30, 80}, {20, 20, -30, 80, -40, 92}, // not limited
        {0, 0, 2, 1, 1, 1},        {0, 0, 2, -1, 1, -1},       {0, 0, -2, 1, 1, -1},
        {-10, 60, -10, 90, 5, 60}, // equal outdoor points: the low point's water temperature
    };
    for (const auto& c : cases)
        EXPECT_EQ(weatherCurve(c.x0, c.y0, c.x1, c.y1, c.x), c.y) << c.x0 << "," << c.x1 << " at " << c.x;
}

TEST(CurvesTest, FanCurveSpansItsRangeAndClamps) {
    struct Case {
        std::int32_t power, lo, hi, m, f;
    } cases[] = {{15, 5, 90, 15, 5}, {100, 5, 90, 15, 90},   {50, 5, 90, 15, 40},
                 {10, 5, 90, 15, 5}, {100, 5, 110, 15, 100}, {57, 10, 90, 30, 41}};
    for (const auto& c : cases)
        EXPECT_EQ(fanCurve(c.power, c.lo, c.hi, c.m), c.f) << c.power;
}

TEST(CurvesTest, KeepAliveDemandIsAThirdOfTheMinimumCorrectedPerFuel) {
    EXPECT_EQ(keepAliveDemand(15, 0), 1280); // 5 % × 256
    EXPECT_EQ(keepAliveDemand(15, -20), 768);
    EXPECT_EQ(keepAliveDemand(15, 20), 1920);
    EXPECT_EQ(keepAliveDemand(30, 0), 2560);
}

TEST(CurvesTest, AugerTimingAtFullAndLowDemand) {
    const AugerTiming full = augerTiming(100 * 256, 120, 52, 0);
    EXPECT_TRUE(full.feed);
    EXPECT_EQ(full.on, 52);
    EXPECT_EQ(full.off, 1148);
    // 20 %: 1.04 s is lengthened to 1.5 s and the period stretched to about 173 s.
    const AugerTiming low = augerTiming(20 * 256, 120, 52, 0);
    EXPECT_EQ(low.on, 15);
    EXPECT_EQ(low.off, 1716);
    // A positive feed correction shortens the period (more fuel); a pause of at least one second remains.
    const AugerTiming corrected = augerTiming(100 * 256, 120, 52, 20);
    EXPECT_EQ(corrected.on + corrected.off, 1000);
    const AugerTiming tight = augerTiming(100 * 256, 5, 60, 0);
    EXPECT_EQ(tight.on, 40);
    EXPECT_EQ(tight.off, 10);
    EXPECT_FALSE(augerTiming(0, 120, 52, 0).feed);
}

// The settings accept a tiny keep-fire demand with a long period: the stretched period then lasts weeks, and
// beyond what 32 bits of tenths hold it saturates instead of wrapping into a short one.
TEST(CurvesTest, AugerTimingAtTheExtremesOfTheAcceptedSettings) {
    struct Case {
        const char* name;
        std::int32_t demand, wormPeriod, worm100, wormCorr;
        std::int32_t on, off;
    };
    const Case cases[] = {
        // POW_UST_MIN 10 with KEEP_WORM_CORR -20 gives the demand 512 (2 %): a 0.02-tenth pulse stretched.
        {"keep-fire trickle, 31 days", keepAliveDemand(10, -20), 3600, 1, 0, 15, 26'999'985},
        {"shortened by the correction", keepAliveDemand(10, -20), 3600, 1, 20, 15, 22'499'985},
        {"saturates at the longest pause", 1, 3600, 1, -20, 15, INT32_MAX},
        {"longest on-time", 100 * 256, 3600, 9999, -20, 9999, 35'001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AugerTiming t = augerTiming(c.demand, c.wormPeriod, c.worm100, c.wormCorr);
        EXPECT_TRUE(t.feed);
        EXPECT_EQ(t.on, c.on);
        EXPECT_EQ(t.off, c.off);
    }
}

} // namespace
} // namespace control
