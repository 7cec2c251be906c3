/*
 * Checks which of the three pumps run for given temperatures, settings and burn states. Each test
 * changes the plant readings or the user settings, runs the pump logic once per virtual second,
 * and compares the pump outputs left in the plant state. The pump logic carries decisions over
 * from one second to the next, so the rows of a table build on each other: the same temperature
 * may expect a different result after a different history, and reordering rows breaks the test.
 */
#include "control/Pumps.h"

#include "ControlFixture.h"

#include <array>

namespace control {
namespace {

using namespace runtime;

// The burn state is set after start(), because start() restores a state from the saved memory and
// would overwrite it.
class PumpsTest : public ControlFixture {
protected:
    PumpsTest() {
        start();
        plant().burnState = kStateBurning;
        plant().returnTemp = 75; // recirculation off unless a test wants it
    }
    // The order is heating, hot water tank, circuit, so {0, 1, 0} in an expectation means the tank
    // pump alone.
    std::array<std::int32_t, 3> pumps() {
        return {plant().heatingPumpOn, plant().dhwPumpOn, plant().circPumpOn};
    }
    // Calls pumpStep without runCycle, so no burn handler changes the state a test has set. The
    // clock moves after each call: the last of n calls sees n - 1 seconds since the first.
    void step(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            pumpStep(c);
            t.clock.advance(1000);
        }
    }
    using P = std::array<std::int32_t, 3>;
};

// 91 appears twice on purpose: on the way up just the heating pump runs, but after 92 has set the
// latch, 91 still runs all three.
TEST_F(PumpsTest, OverheatingLatchRunsAllPumpsFrom92UntilBackAt90) {
    struct Case {
        std::int32_t water;
        P pumps;
    } cases[] = {{91, {1, 0, 0}}, {92, {1, 1, 1}}, {91, {1, 1, 1}}, {90, {1, 0, 0}}};
    for (const auto& k : cases) {
        setWater(k.water);
        step();
        EXPECT_EQ(pumps(), k.pumps) << "water " << k.water;
    }
}

TEST_F(PumpsTest, MissingWaterSensorAndThermostatFaultRunEveryPump) {
    plant().waterTemp = 0x4002;
    step();
    EXPECT_EQ(pumps(), (P{1, 1, 1}));
    // At 20 degrees the water is too cold for the normal heating pump threshold, so the pumps
    // expected next come from the fault alone.
    setWater(20);
    plant().faults = kFaultEmergencyThermostat;
    step();
    EXPECT_EQ(pumps(), (P{1, 1, 1}));
}

TEST_F(PumpsTest, FrostProtectionWhileStoppedFrom6Until8) {
    plant().burnState = kStateStop;
    // 7 lies between the two levels and keeps the previous result: off before 6 was reached, on
    // after it.
    struct Case {
        std::int32_t water;
        std::int32_t heating;
    } cases[] = {{7, 0}, {6, 1}, {7, 1}, {8, 0}};
    step(400); // past any run-on
    for (const auto& k : cases) {
        setWater(k.water);
        step();
        EXPECT_EQ(plant().heatingPumpOn, k.heating) << "water " << k.water;
        EXPECT_EQ(plant().circPumpOn, 0);
    }
    usr().USE_HYDROSEP = 1;
    setWater(5);
    step();
    EXPECT_EQ(plant().circPumpOn, 1); // the circuit behind a separator is protected too
}

TEST_F(PumpsTest, IdleModeOffRunsOnForPumpsToutAfterAStop) {
    usr().PUMPS_IDLE_MODE = 2;
    setWater(60);
    step(3);
    EXPECT_EQ(plant().heatingPumpOn, 1);
    plant().burnState = kStateStop;
    // With a run-on of 5 minutes, for example, this makes 298 calls, the last one 297 seconds
    // after the first stopped one. The three calls further down then cross the 300 second limit.
    step(svc().PUMPS_TOUT * 60 - 2);
    EXPECT_EQ(plant().heatingPumpOn, 1);
    step(3);
    EXPECT_EQ(pumps(), (P{0, 0, 0}));
}

TEST_F(PumpsTest, IdleModeOnChoosesThePumpsByLayout) {
    plant().burnState = kStateStop;
    usr().PUMPS_IDLE_MODE = 1;
    step(400);
    EXPECT_EQ(pumps(), (P{1, 0, 0}));
    usr().USE_HYDROSEP = 1;
    step();
    EXPECT_EQ(pumps(), (P{0, 0, 1}));
    // The separator setting is still on here, so this also shows that hot-water-only mode takes
    // precedence over the separator layout.
    usr().HEAT_MODE = 3;
    step();
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
}

TEST_F(PumpsTest, PumpThresholdWithAndWithoutSeparator) {
    struct Case {
        std::int32_t separator;
        std::int32_t water;
        std::int32_t heating;
    } cases[] = {
        {0, 39, 0}, {0, 40, 1}, {0, 39, 1}, {0, 38, 0}, // TPUMPS_ON 40: on at 40, off at 38
        {1, 45, 0}, {1, 49, 1}, {1, 49, 1}, {1, 48, 0}, // with TPUMPS_ON_HSEP 50 the off level is 48
    };
    // The separator rows use this setting instead of TPUMPS_ON: 45 would be warm enough without a
    // separator, yet the pump is off. The first 49 row starts from a stopped pump and switches it
    // on, so a reading just above the off level of 48 is enough.
    usr().TPUMPS_ON_HSEP = 50;
    for (const auto& k : cases) {
        usr().USE_HYDROSEP = k.separator;
        setWater(k.water);
        step();
        EXPECT_EQ(plant().heatingPumpOn, k.heating) << "separator " << k.separator << " water " << k.water;
    }
}

TEST_F(PumpsTest, SeparatorCircuitPumpAndRecirculationHysteresis) {
    usr().USE_HYDROSEP = 1;
    struct Case {
        std::int32_t water;
        std::int32_t circ;
    } sep[] = {{59, 0}, {60, 1}, {57, 1}, {55, 0}};
    // 57 is below the switch-on level of 60 but keeps the pump running; by 55 it has stopped.
    for (const auto& k : sep) {
        setWater(k.water);
        step();
        EXPECT_EQ(plant().circPumpOn, k.circ) << "water " << k.water;
    }
    // Without a separator the same pump output serves recirculation and follows the return
    // temperature instead. A return of 65 keeps whatever was there: on when coming from 60, off
    // when coming from 70.
    usr().USE_HYDROSEP = 0;
    setWater(60);
    struct Rc {
        std::int32_t ret;
        std::int32_t circ;
    } rec[] = {{60, 1}, {65, 1}, {70, 0}, {65, 0}, {0x4000, 0}};
    for (const auto& k : rec) {
        plant().returnTemp = k.ret;
        step();
        EXPECT_EQ(plant().circPumpOn, k.circ) << "return " << k.ret;
    }
}

TEST_F(PumpsTest, PriorityModeLoadsTheTankWithTheHeatingPumpOff) {
    usr().HEAT_MODE = 1;
    plant().dhwTemp = usr().TDHW_UST - svc().DHW_HYST; // tank low
    // The water must be hotter than the tank for the tank pump to run, hence the margin of 3
    // degrees.
    setWater(plant().dhwTemp + 3);
    step();
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
    EXPECT_TRUE(plant().controlFlags & kFlagDhwPriorityDemand);
    // Keeps loading up to the target, then heating takes over.
    plant().dhwTemp = usr().TDHW_UST - 1;
    setWater(plant().dhwTemp + 5);
    step();
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
    plant().dhwTemp = usr().TDHW_UST;
    step();
    EXPECT_EQ(pumps(), (P{1, 0, 0}));
    EXPECT_FALSE(plant().controlFlags & kFlagDhwPriorityDemand);
    // A boiler not hotter than a low tank heats up for the tank first.
    plant().dhwTemp = 50;
    // Equal temperatures give the tank nothing to gain, so its pump waits, and the heating pump
    // stays off as well.
    setWater(50);
    step();
    EXPECT_EQ(pumps(), (P{0, 0, 0}));
}

TEST_F(PumpsTest, ParallelAndHotWaterOnlyTankRules) {
    usr().HEAT_MODE = 2;
    setWater(60);
    plant().dhwTemp = 50;
    step();
    EXPECT_EQ(pumps(), (P{1, 1, 0}));
    plant().dhwTemp = usr().TDHW_UST;
    step();
    EXPECT_EQ(pumps(), (P{1, 0, 0}));
    plant().dhwTemp = 0x4001; // no tank sensor: the tank pump stays off
    step();
    EXPECT_EQ(pumps(), (P{1, 0, 0}));

    usr().HEAT_MODE = 3;
    step(); // no tank sensor in hot-water-only mode: the tank pump runs
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
    plant().dhwTemp = 40;
    step();
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
    plant().dhwTemp = usr().TDHW_UST;
    step();
    EXPECT_EQ(pumps(), (P{0, 0, 0}));
    // 90 is still below the 92 of the overheating latch, which would run all three pumps; the
    // single tank pump shows that a separate rule applies.
    setWater(90); // above min(TWAT_UST + 15, 90): dump heat into the tank whatever its temperature
    step();
    EXPECT_EQ(pumps(), (P{0, 1, 0}));
}

TEST_F(PumpsTest, HeatingPumpBehindASeparatorFollowsTheRoom) {
    usr().USE_HYDROSEP = 1;
    setWater(60);
    // One degree below the setting is not enough to restart the pump, two degrees are. For 0x4000
    // the quarter-degree copy made by setRoom wraps to 0, so the missing sensor shows in roomTemp
    // alone.
    struct Case {
        std::int32_t room;
        std::int32_t heating;
    } cases[] = {{0x4000, 1}, {usr().TAIR_UST, 0}, {usr().TAIR_UST - 1, 0}, {usr().TAIR_UST - 2, 1}};
    for (const auto& k : cases) {
        setRoom(k.room);
        step();
        EXPECT_EQ(plant().heatingPumpOn, k.heating) << "room " << k.room;
    }
}

TEST_F(PumpsTest, HotWaterIdleWatchFiresAfterDhwfallTout) {
    usr().HEAT_MODE = 3;
    plant().dhwTemp = usr().TDHW_UST - 3; // near target
    setWater(plant().dhwTemp);            // not hotter than the tank: its pump stays off
    // step() can't be used here because it moves the clock itself; the pump logic and the watch
    // must see the same second.
    auto cycle = [&](int n) {
        for (int i = 0; i < n; ++i) {
            pumpStep(c);
            dhwIdleWatch(c);
            t.clock.advance(1000);
        }
    };
    cycle(svc().DHWFALL_TOUT * 60 - 2);
    EXPECT_FALSE(plant().controlFlags & kFlagDhwIdleTimeout);
    cycle(3);
    EXPECT_TRUE(plant().controlFlags & kFlagDhwIdleTimeout);
    // Falling from 3 to 5 degrees below the target must clear both the flag and the latch behind
    // it, or the next watch would not begin afresh.
    plant().dhwTemp = usr().TDHW_UST - 5; // cooled: the watch starts over
    cycle(1);
    EXPECT_FALSE(plant().controlFlags & kFlagDhwIdleTimeout);
    EXPECT_EQ(c.st.dhwIdleLatch, 0);
}

} // namespace
} // namespace control
