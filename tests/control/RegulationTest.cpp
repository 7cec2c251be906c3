/*
 * Checks how fan percentages are derived: first the translation of one demand into blower and
 * exhaust fan outputs, then the water and flue gas regulation that produces the demand. The tests
 * call the regulation functions directly, without starting the controller or moving the clock, and
 * place readings at an exact distance from the setpoints. Regulator state lives in the controller
 * and survives from one table row to the next, so each row sets again the parts it relies on.
 */
#include "control/Regulation.h"

#include "ControlFixture.h"

namespace control {
namespace {

using RegulationTest = ControlFixture;

TEST_F(RegulationTest, FanCommandAppliesTheFanMinimumAndTheExhaustFanMode) {
    struct Case {
        const char* name;
        std::int32_t burnMode, serviceFanMin, saFanMin, exfanMode, exfanUst;
        std::int32_t percent;
        std::int32_t fan, exhaust;
    };
    // In mode 2 the exhaust fan moves from the fan minimum to its setting as the blower goes from
    // the minimum to 100. For 30 percent that is 20 + (30 - 20) * (50 - 20) / (100 - 20) = 23.75,
    // rounded to 24.
    const Case cases[] = {
        {"below the minimum: both fans off", 0, 20, 10, 1, 30, 19, 0, 0},
        {"at the minimum the blower runs", 0, 20, 10, 1, 30, 20, 20, 30},
        {"semi-automatic below its own minimum", 1, 20, 10, 1, 30, 9, 0, 0},
        {"semi-automatic at its own minimum", 1, 20, 10, 1, 30, 10, 10, 30},
        {"mode 1 never runs the exhaust below the minimum", 0, 40, 10, 1, 30, 60, 60, 40},
        {"mode 2 at the minimum", 0, 20, 10, 2, 50, 20, 20, 20},
        {"mode 2 rounds the proportion", 0, 20, 10, 2, 50, 30, 30, 24},
        {"mode 2 reaches the setting at full blower", 0, 20, 10, 2, 50, 100, 100, 50},
        {"mode 2 with a setting not above the minimum", 0, 20, 10, 2, 20, 80, 80, 20},
        {"mode 0: no exhaust fan", 0, 20, 10, 0, 50, 80, 80, 0},
        {"an unknown mode runs no exhaust fan", 0, 20, 10, 3, 50, 80, 80, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        usr().BURN_MODE = k.burnMode;
        svc().FAN_MIN = k.serviceFanMin;
        svc().SA_FAN_MIN = k.saFanMin;
        usr().EXFAN_MODE = k.exfanMode;
        usr().EXFAN_UST = k.exfanUst;
        plant().fanPower = plant().exhaustFanPower = 77; // whatever ran before
        fanCommand(c, k.percent);
        EXPECT_EQ(plant().fanPower, k.fan);
        EXPECT_EQ(plant().exhaustFanPower, k.exhaust);
    }
}

// More than 5 °C too cold the water regulator is bypassed at full power: it must not wind its integral up
// nor use up its integration countdown meanwhile.
TEST_F(RegulationTest, WaterRegulatorStepsOnlyUpToFiveDegreesTooCold) {
    // The error is in quarter degrees: 20 is exactly 5 °C and still steps, 21 is 5.25 °C and
    // bypasses the regulator.
    struct Case {
        std::int32_t error;
        bool steps;
    };
    for (const Case k : {Case{20, true}, Case{21, false}}) {
        SCOPED_TRACE(k.error);
        auto& water = c.st.regulators.water;
        // Regulator values carry 8 fractional bits, so 40 percent is stored as 40 * 256 = 10240.
        water.iCommitted = water.iCandidate = 40 * 256;
        water.countdown = 7;
        // A value neither branch would leave by accident: in the bypass it must be replaced by the
        // upper limit of 90 percent passed below.
        water.out = 12;
        plant().fluegasTemp = svc().GAS_MAX - 101; // the gas regulator is bypassed at the upper limit too
        const std::int32_t w = waterSetpoint(c);
        plant().waterTempQ = static_cast<std::int16_t>(w * 4 - k.error);

        const BurningDemand d = burningRegulation(c, 20, 90);
        EXPECT_EQ(d.waterTarget, w);
        if (k.steps) {
            EXPECT_EQ(water.countdown, 6);
            EXPECT_EQ(water.p, svc().WPID_KP * 6 * 20);
        } else {
            EXPECT_EQ(water.out, 90 * 256);
            EXPECT_EQ(water.iCommitted, 40 * 256);
            EXPECT_EQ(water.iCandidate, 40 * 256);
            // An unchanged countdown matters as much as the integral, since the regulator has to
            // resume where it paused.
            EXPECT_EQ(water.countdown, 7);
        }
    }
}

TEST_F(RegulationTest, SemiAutomaticFanCutsOutTooHotOrBelowItsMinimum) {
    struct Case {
        const char* name;
        // Both errors are target minus reading, so negative means too hot. eW counts quarter
        // degrees, eG whole degrees: -20 is 5 °C, -50 is 50 °C.
        std::int32_t eW, eG;
        // Where both regulators' integrals are pinned: a percent, or (0 or less) an offset from SA_FAN_MIN.
        std::int32_t demandPercent;
        bool runs;
    };
    const Case cases[] = {
        {"water 4.75 °C too hot", -19, 0, 100, true},
        {"water 5 °C too hot", -20, 0, 100, false},
        {"flue gas 50 above its limit", 0, -50, 100, true},
        {"flue gas 51 above its limit", 0, -51, 100, false},
        {"demand at the fan minimum", 0, 0, 0, true},
        {"demand just below the fan minimum", 0, 0, -1, false},
    };
    // Must come before waterSetpoint is called, so that the setpoint is read in the same mode as
    // the regulation under test.
    usr().BURN_MODE = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto& regs = c.st.regulators;
        // Without gains the regulators hold their integrals, so the demand is the test's own.
        svc().SA_WPID_KP = svc().SA_WPID_KI = svc().SA_WPID_KD = 0;
        svc().GPID_KP = svc().GPID_KI = svc().GPID_KD = 0;
        // A row with 0 asks for exactly SA_FAN_MIN and -1 for one percent less, so the boundary
        // rows follow the setting's default.
        const std::int32_t percent =
            k.demandPercent > 0 ? k.demandPercent : svc().SA_FAN_MIN + k.demandPercent;
        // Both integrals get the same value, so the demand is the same whichever of the two
        // regulators determines it.
        regs.saWater.iCommitted = regs.gas.iCommitted = percent * 256;
        const std::int32_t w = waterSetpoint(c);
        plant().waterTempQ = static_cast<std::int16_t>(w * 4 - k.eW);
        plant().fluegasTemp = svc().SA_GAS_LIM - k.eG;

        saFanRegulation(c);
        // A cut-out must clear the burner power together with the fan; a demand below the minimum
        // is dropped to 0, not raised to the minimum.
        const std::int32_t expected = k.runs ? percent : 0;
        EXPECT_EQ(plant().burnerPower, expected);
        EXPECT_EQ(plant().fanPower, expected);
    }
}

} // namespace
} // namespace control
