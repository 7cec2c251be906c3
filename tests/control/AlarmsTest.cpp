/*
 * Checks which faults, warnings and alarm sounds follow from the board's status bits and the
 * sensor readings. A test sets plant values, runs the three alarm steps once per virtual second,
 * and then compares the bit masks or counts the recorded sound events. Plant and controller state
 * carry over from step to step, so the order of cases matters wherever a bit is frozen, has
 * hysteresis or waits for a sound to end.
 */
#include "control/Alarms.h"

#include "ControlFixture.h"

namespace control {
namespace {

using namespace runtime;
using Kind = platform::RecordingSoundService::Kind;

class AlarmsTest : public ControlFixture {
protected:
    // Flue gas at 150 lies well below the 240 where its warning sets in.
    AlarmsTest() {
        start();
        plant().burnState = kStateBurning;
        plant().fluegasTemp = 150;
    }
    // Faults are worked out before the sound step, so a new fault is heard in the same second. The
    // clock moves only after the three steps.
    void step(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            warningStep(c);
            faultStep(c);
            alarmSoundStep(c);
            t.clock.advance(1000);
        }
    }
    // Resource 0 counts the events of a kind for every sound.
    int count(Kind kind, int resource = 0) {
        int n = 0;
        for (const auto& e : t.sound.events())
            n += e.kind == kind && (resource == 0 || e.resourceId == resource);
        return n;
    }
};

TEST_F(AlarmsTest, OverheatingFaultStartsAbove96) {
    setWater(96);
    step();
    EXPECT_FALSE(plant().faults & kFaultOverheat);
    setWater(97);
    step();
    EXPECT_TRUE(plant().faults & kFaultOverheat);
    EXPECT_EQ(count(Kind::Play, kFaultAlarmSound), 1);
}

TEST_F(AlarmsTest, BlownFuseFreezesTheThermostatBit) {
    plant().boardStatus = kStatusFuseBlown;
    step();
    EXPECT_EQ(plant().faults, kFaultFuse);
    plant().boardStatus = kStatusFuseBlown | kStatusEmergencyThermostat;
    step();
    EXPECT_EQ(plant().faults, kFaultFuse);
    plant().boardStatus = kStatusEmergencyThermostat;
    step();
    EXPECT_EQ(plant().faults, kFaultEmergencyThermostat);
    // The thermostat input is gone again, but with the fuse blown its bit keeps the last value, so
    // both faults stand. In the second step above the same rule kept a newly set input out.
    plant().boardStatus = kStatusFuseBlown;
    step();
    EXPECT_EQ(plant().faults, kFaultFuse | kFaultEmergencyThermostat);
}

TEST_F(AlarmsTest, StatusInputsAndSensorsMapToTheirFaultBits) {
    struct Case {
        std::uint8_t status;
        std::int32_t water, gas;
        std::uint32_t faults;
    } cases[] = {
        {kStatusInverterOverheat, 60, 150, kFaultInverterOverheat},
        {kStatusAugerJammed, 60, 150, kFaultAugerJammed},
        {0, 0x4000, 150, kFaultWaterSensor},
        {0, 60, 0x4003, kFaultFluegasSensor},
        {kStatusHopperOpen | kStatusExternalStop, 60, 150, 0},
    };
    // Each case sets all three inputs and compares the whole mask, so a fault left over from the
    // case before would show.
    for (const auto& k : cases) {
        plant().boardStatus = k.status;
        setWater(k.water);
        plant().fluegasTemp = k.gas;
        step();
        EXPECT_EQ(plant().faults, k.faults) << int(k.status) << " " << k.water << " " << k.gas;
    }
}

TEST_F(AlarmsTest, WoodFiringHasNoFaultsAndNoAlarm) {
    // The failed water sensor and the blown fuse would each raise a fault in automatic firing.
    usr().BURN_MODE = 2;
    plant().waterTemp = 0x4000;
    plant().boardStatus = kStatusFuseBlown;
    step(3);
    EXPECT_EQ(plant().faults, 0u);
    EXPECT_EQ(count(Kind::Play), 0);
}

TEST_F(AlarmsTest, HopperChimeWaitsForTheFaultAlarmToEndThenRepeats) {
    plant().boardStatus = kStatusHopperOpen | kStatusAugerJammed;
    step(5);
    EXPECT_EQ(count(Kind::Play, kFaultAlarmSound), 1);
    EXPECT_EQ(count(Kind::Play, kHopperAlarmSound), 0);
    plant().boardStatus = kStatusHopperOpen;
    // The step that ends the fault only stops its sound; the chime follows one step later.
    step(1);
    EXPECT_EQ(count(Kind::StopAll), 1);
    EXPECT_EQ(count(Kind::Play, kHopperAlarmSound), 0);
    step(1);
    EXPECT_EQ(count(Kind::Play, kHopperAlarmSound), 1);
    // One chime has played, and 22 s bring two more.
    step(22);
    EXPECT_EQ(count(Kind::Play, kHopperAlarmSound), 3); // about every 11 s
    plant().boardStatus = 0;
    step(30);
    EXPECT_EQ(count(Kind::Play, kHopperAlarmSound), 3);
}

TEST_F(AlarmsTest, FlueGasCleaningWarningHysteresis) {
    struct Case {
        std::int32_t gas;
        bool warned;
    } cases[] = {{239, false}, {240, true}, {230, true}, {215, true}, {214, false}};
    // The warning comes on at 240 and goes off below 215. At 230 and 215 it stays on only because
    // 240 came before.
    for (const auto& k : cases) {
        plant().fluegasTemp = k.gas;
        step();
        EXPECT_EQ((plant().warnings & kWarnFluegasHot) != 0, k.warned) << "gas " << k.gas;
    }
    // The last case cleared the warning, so it is raised again first; otherwise the stop would
    // have nothing to clear.
    plant().fluegasTemp = 250;
    step();
    plant().burnState = kStateStop; // only while the automatic burner runs
    step();
    EXPECT_FALSE(plant().warnings & kWarnFluegasHot);
}

TEST_F(AlarmsTest, LowWaterWarningAndSensorWarnings) {
    struct Case {
        std::int32_t water;
        bool warned;
    } cases[] = {{11, false}, {10, true}, {14, true}, {15, false}};
    // On at 10, off at 15: the 14 in between keeps the warning that 10 raised.
    for (const auto& k : cases) {
        setWater(k.water);
        step();
        EXPECT_EQ((plant().warnings & kWarnWaterCold) != 0, k.warned) << "water " << k.water;
    }
    usr().HEAT_MODE = 1;
    usr().VLV1_MODE = 2;
    usr().VLV2_MODE = 1;
    usr().VLV2_USEWATER = 0;
    usr().VLV2_USEAIR = 1;
    usr().USE_WHETHER = 1;
    // The settings above bring four sensors into use, and each is expected to raise its own
    // warning.
    step();
    EXPECT_EQ(plant().warnings & ~(kWarnFireOut | kWarnWaterCold | kWarnFluegasHot),
              kWarnDhwSensor | kWarnValve1Sensor | kWarnValveAirSensor | kWarnOutdoorSensor);
    plant().boardStatus = kStatusMainsPhase;
    step();
    EXPECT_FALSE(plant().warnings & kWarnMainsPhase); // meaningless on this board
    plant().boardVariant = kVariant2200;
    step();
    EXPECT_TRUE(plant().warnings & kWarnMainsPhase);
}

} // namespace
} // namespace control
