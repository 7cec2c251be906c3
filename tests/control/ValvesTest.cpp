/*
 * Steps the valve control one simulated second at a time and reads back which way a valve is
 * driven. The output bits become a string with one letter per second, so pulse lengths and pauses
 * can be compared as text. Several tests first run 250 s to get past the initial closing run and
 * the first open pulse, and only then change a temperature or a setting. The last test goes
 * through the fixture's run instead of calling the valve step directly.
 */
#include "control/Valves.h"

#include "ControlFixture.h"

#include <string>

namespace control {
namespace {

using namespace runtime;

class ValvesTest : public ControlFixture {
protected:
    ValvesTest() {
        start();
        plant().burnState = kStateBurning;
        usr().VLV1_MODE = 2;
        usr().VLV1_USEWATER = 1;
        usr().VLV1_WATER = 35;
        plant().valve1WaterTemp = 30;
        setWater(60);
    }
    // The drive of valve 1 after each second: 'o' open, 'c' close, '-' none.
    std::string drive(int seconds) {
        std::string s;
        for (int i = 0; i < seconds; ++i) {
            // The outputs are read after the step and before the clock moves, so letter i is the
            // drive decided in second i. If both bits were set, the letter would be 'o'.
            valveStep(c, 1);
            const auto v = plant().valveOutputs;
            s += (v & kValve1Open) ? 'o' : (v & kValve1Close) ? 'c' : '-';
            t.clock.advance(1000);
        }
        return s;
    }
    ValveState& v1() { return c.st.valves[0]; }
};

TEST_F(ValvesTest, StartsWithAFullClosingRunThenOnePulsePerIntervalPlusStep) {
    const std::string s = drive(180 + 2 * (60 + 7 + 1) + 1);
    EXPECT_EQ(s.substr(0, 180), std::string(180, 'c'));
    EXPECT_EQ(s[180], '-');
    EXPECT_EQ(v1().closedKnown, 0); // opened since
    // After the closing run: the interval, a 7 s open pulse, then a pulse every interval plus step plus one.
    const std::string rest = s.substr(180);
    EXPECT_EQ(rest,
              std::string(60, '-') + std::string(7, 'o') + std::string(61, '-') + std::string(7, 'o') + "--");
    EXPECT_EQ(plant().valveOutputs & (kValve2Open | kValve2Close), 0);
}

TEST_F(ValvesTest, ClosesWhenTheCircuitIsTooHot) {
    // Counted from 0, the first open pulse fills seconds 240 to 246, and the next would be due at
    // 308. The 70 s below cover 250 to 319, so an open pulse would show up in them.
    drive(181 + 61 + 8); // past the first open pulse
    plant().valve1WaterTemp = 40;
    const std::string s = drive(70);
    EXPECT_NE(s.find(std::string(7, 'c')), std::string::npos) << s;
    EXPECT_EQ(s.find('o'), std::string::npos) << s;
}

TEST_F(ValvesTest, DemandFollowsTheWaterWithHysteresis) {
    drive(181 + 61 + 8); // opened once: the valve is no longer known closed
    ASSERT_EQ(v1().closedKnown, 0);
    struct Case {
        std::int32_t water;
        std::int32_t demand;
    } cases[] = {{30, 1}, {33, 1}, {35, 0}, {33, 0}, {32, 1}};
    // The order matters: 33 keeps whatever demand was set last, so it gives 1 coming up from 30
    // and 0 coming down from 35.
    for (const auto& k : cases) {
        plant().valve1WaterTemp = k.water;
        valveStep(c, 1);
        EXPECT_EQ(v1().valveDemand, k.demand) << "water " << k.water;
    }
}

TEST_F(ValvesTest, ASourceNoHotterThanTheCircuitStartsANewClosingRun) {
    drive(181 + 61 + 8); // opened once
    setWater(30);        // the source equals the circuit water
    const std::string s = drive(70);
    EXPECT_EQ(s.find('o'), std::string::npos);
    EXPECT_NE(s.find(std::string(10, 'c')), std::string::npos) << s;
    EXPECT_EQ(v1().drivePhase, control::DrivePhase::ClosingRun);
}

TEST_F(ValvesTest, FloorModeWithoutAWaterCriterionIdles) {
    usr().VLV1_MODE = 1;
    usr().VLV1_USEWATER = 0;
    usr().VLV1_USEAIR = 1;
    plant().valveAirTemp = 18;
    EXPECT_EQ(drive(30), std::string(30, '-'));
    EXPECT_EQ(v1().drivePhase, control::DrivePhase::Start);
    EXPECT_EQ(v1().valveDemand, 0);
}

TEST_F(ValvesTest, AChangeOfModeCausesAFullClosingRun) {
    drive(181 + 61 + 8);
    usr().VLV1_MODE = 1;
    usr().VLV1_WATER = 35;
    const std::string s = drive(usr().VLV1_TOPEN);
    EXPECT_EQ(s, std::string(usr().VLV1_TOPEN, 'c'));
}

TEST_F(ValvesTest, WeatherCurveSetsTheTargetAndReportsIt) {
    usr().VLV1_USEWH = 1;
    plant().outdoorTemp = 0;
    valveStep(c, 1);
    // 20 degrees below the curve's start, over a span of 50: 20 + 20 * 60 / 50 = 44, and for the
    // floor curve 20 + 20 * 20 / 50 = 28.
    EXPECT_EQ(v1().curveTarget, 44); // radiator curve 20/20 .. -30/80 at 0 °C
    usr().VLV1_MODE = 1;
    valveStep(c, 1);
    EXPECT_EQ(v1().curveTarget, 28); // floor curve 20/20 .. -30/40, limited to 20..60
    plant().outdoorTemp = 0x4000;
    valveStep(c, 1);
    EXPECT_EQ(v1().curveTarget, 255);
}

TEST_F(ControlFixture, SecondValveIsSkippedOnBoardsWithoutIt) {
    start();
    usr().VLV2_MODE = 2;
    plant().valve2WaterTemp = 30;
    plant().boardVariant = kVariant2200;
    run(5);
    EXPECT_EQ(plant().valveOutputs & (kValve2Open | kValve2Close), 0);
    // Only the board variant changes here, and one cycle is enough to see the closing drive.
    plant().boardVariant = kVariant1100;
    run(1);
    EXPECT_TRUE(plant().valveOutputs & kValve2Close);
}

} // namespace
} // namespace control
