/*
 * Drives the controller through its burner states on a virtual clock and checks state, fan, auger
 * and warnings. A test adjusts settings and temperatures, enters a state by a request or by a
 * restored saved state, and lets runTracked() run one control cycle per second while it notes
 * state changes and auger switch-ons. The extra hook changes inputs as time passes and so plays
 * the part of the fire. One controller serves a whole test, so its state and running times carry
 * over from each step to the next.
 */
#include "control/Combustion.h"

#include "ControlFixture.h"
#include "control/Curves.h"

#include <vector>

namespace control {
namespace {

using namespace runtime;

class CombustionTest : public ControlFixture {
protected:
    // Starts the controller in a given state the way a restart with a saved state would.
    void startIn(std::int32_t burnState) {
        // The saved byte has to be in place before start(), which restores the state from it. A
        // failed ASSERT leaves only this helper, not the test that called it.
        t.savedState.bytes[0] = savedStateCode(burnState);
        start();
        ASSERT_EQ(state(), burnState);
    }
    // Runs cycles and records every change of burnState and every switch-on of the auger.
    void runTracked(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            // The hook runs before the cycle, so the cycle already sees the inputs of this second.
            if (extra)
                extra();
            c.runCycle();
            // The second is walked in 100 ms ticks so that auger pulses of a second or two are
            // caught. Only a switch from off to on counts, and lastAuger carries over between
            // seconds, so a feed of 30 s counts once.
            for (int ms = 0; ms < 1000; ms += 100) {
                t.clock.advance(100);
                if (plant().augerOn && !lastAuger)
                    ++feeds;
                lastAuger = plant().augerOn;
            }
            // The state is looked at once per cycle and stored only when it differs from the last
            // entry. A state entered and left between two looks does not appear in the list.
            if (states.empty() || states.back() != state())
                states.push_back(state());
        }
    }
    // The condition is tested after each second, so at least one cycle runs even if it holds from
    // the beginning.
    bool runTrackedUntil(const std::function<bool()>& pred, int maxSeconds) {
        for (int i = 0; i < maxSeconds; ++i) {
            runTracked(1);
            if (pred())
                return true;
        }
        return false;
    }
    // The water regulator pinned wide open, so the burner's demand is decided by the test's temperatures.
    void pinWaterRegulatorOpen() {
        // With all gains at zero the regulator's terms stop moving and its output stays at the
        // integral set here, 100 % in units of 1/256.
        svc().WPID_KP = svc().WPID_KI = svc().WPID_KD = 0;
        c.st.regulators.water.iCommitted = 100 * 256;
    }

    std::function<void()> extra;
    std::vector<std::int32_t> states;
    int feeds = 0;
    std::int32_t lastAuger = 0;
};

TEST_F(CombustionTest, IgnitionGivesUpAfterItsAttemptsWithTheFireOutWarning) {
    start();
    ASSERT_TRUE(c.request(StateRequest::StartIgnition));
    runTracked(1);
    EXPECT_EQ(plant().fanPower, svc().FAN_BURNUP);
    EXPECT_EQ(plant().augerOn, 1);
    // The limit is 675 s: three rounds of 30 s feed, 180 s wait and 5 s to spare, plus another 30
    // s.
    ASSERT_TRUE(runTrackedUntil([&] { return state() == kStateStop; }, 3 * (30 + 180 + 5) + 30));
    EXPECT_EQ(feeds, 3);
    EXPECT_TRUE(plant().warnings & kWarnFireOut);
    EXPECT_EQ(plant().fanPower, 0);
    EXPECT_EQ(plant().augerOn, 0);
    // Three feeds of 30 s, each followed by a wait of 3 minutes.
    EXPECT_GE(nowSeconds(), 3 * (30 + 180));
}

TEST_F(CombustionTest, IgnitionWithoutAttemptsFailsAtOnce) {
    svc().BURNUP_TRY = 0;
    start();
    c.request(StateRequest::StartIgnition);
    // One cycle is enough: with no attempt to spend, ignition ends the same way as after the last
    // one, before the auger has run.
    runTracked(1);
    EXPECT_EQ(state(), kStateStop);
    EXPECT_TRUE(plant().warnings & kWarnFireOut);
    EXPECT_EQ(feeds, 0);
}

TEST_F(CombustionTest, RisingFlueGasKeepsIgnitionWaitingWithoutUsingAttempts) {
    svc().GAS_BURNUP = 150;
    start();
    c.request(StateRequest::StartIgnition);
    // One degree more every 30 s gives about 120 after the 50 minutes, so the gas keeps rising but
    // stays below the 150 set above, and ignition can neither succeed nor give up.
    extra = [this] { plant().fluegasTemp = 20 + static_cast<std::int32_t>(nowSeconds() / 30); };
    runTracked(50 * 60);
    EXPECT_EQ(state(), kStateIgnition);
    EXPECT_EQ(feeds, 1);
    EXPECT_EQ(c.st.triesLeft, svc().BURNUP_TRY);
}

TEST_F(CombustionTest, IgnitionHandsOverToBurningWhenTheFlueGasReachesTheThreshold) {
    start();
    c.request(StateRequest::StartIgnition);
    // Water 50 raises the threshold from GAS_BURNUP 45 to 60.
    EXPECT_EQ(flameThreshold(c), 60);
    // 59 is one below the threshold and must not count as a fire; 60 itself does.
    extra = [this] { plant().fluegasTemp = nowSeconds() > 40 ? 60 : 59; };
    ASSERT_TRUE(runTrackedUntil([&] { return state() == kStateBurning; }, 300));
    EXPECT_GE(nowSeconds(), 40);
}

TEST_F(CombustionTest, BurningHoldsAtFiveAboveTheSetpointAndReleasesOnlyAtThree) {
    startIn(kStateBurning);
    pinWaterRegulatorOpen();
    plant().fluegasTemp = 150;
    setWater(70);
    runTracked(3);
    EXPECT_EQ(c.st.burnerHeld, 0);
    EXPECT_EQ(plant().burnerPower, 100);
    EXPECT_EQ(plant().fanPower, usr().FAN_MAX[0]);
    EXPECT_TRUE(t.ctx.auger.running());

    // The setpoint is 75 here, so the burner is held from 80 and released at 78. 79 comes up
    // twice, once on the way up and once on the way down, and keeps whatever held before.
    struct Step {
        std::int32_t water;
        std::int32_t held;
    } steps[] = {{79, 0}, {80, 1}, {79, 1}, {78, 0}, {80, 1}};
    for (const auto& s : steps) {
        setWater(s.water);
        runTracked(2);
        EXPECT_EQ(c.st.burnerHeld, s.held) << "water " << s.water;
        if (s.held) {
            // Flue gas above GAS_KEEP: the held burner coasts.
            EXPECT_EQ(plant().fanPower, 0);
            EXPECT_FALSE(t.ctx.auger.running());
        } else {
            EXPECT_GT(plant().fanPower, 0);
        }
    }
    EXPECT_EQ(state(), kStateBurning);
}

TEST_F(CombustionTest, KeepFireTrickleChimneyBurnAndOut) {
    startIn(kStateBurning);
    pinWaterRegulatorOpen();
    setWater(85); // held: W + 10
    plant().fluegasTemp = 120;
    runTracked(2);
    ASSERT_EQ(c.st.burnerHeld, 1);
    EXPECT_FALSE(t.ctx.auger.running()); // coasting above GAS_KEEP

    plant().fluegasTemp = 90; // below GAS_KEEP: the trickle keeps the bed alive
    runTracked(60);
    EXPECT_EQ(plant().fanPower, 0);
    ASSERT_TRUE(t.ctx.auger.running());
    const AugerTiming trickle = augerTiming(keepAliveDemand(usr().POW_UST_MIN, 0), 120, 52, 0);
    // augerTiming() counts in tenths of a second and the pulse pattern in milliseconds, hence the
    // factor 100. The numbers passed to it above have to agree with the worm settings of the
    // fixture.
    EXPECT_EQ(t.ctx.auger.pattern().onMs, trickle.on * 100);
    EXPECT_EQ(t.ctx.auger.pattern().repeatsLeft, AugerPulse::kEndless);

    // After CHIMN_TOFF the burner is filled and burns at the minimum power for CHIMN_TON.
    runTracked(usr().CHIMN_TOFF * 60 - 60 + 1);
    // The line above takes off the 60 s that the trickle has already run. The filling lasts
    // PRECHIMN_WORM seconds, and three more let the burn itself begin before the fan is read.
    runTracked(svc().PRECHIMN_WORM + 3);
    EXPECT_EQ(plant().fanPower,
              fanCurve(usr().POW_UST_MIN, usr().FAN_MIN[0], usr().FAN_MAX[0], svc().POWER_MIN));
    EXPECT_GT(plant().fanPower, 0);
    runTracked(usr().CHIMN_TON * 60);
    // The flue gas stayed above GAS_BURNUP: back to coasting and a new trickle interval.
    EXPECT_EQ(plant().fanPower, 0);
    EXPECT_EQ(state(), kStateBurning);

    // Below GAS_BURNUP the bed counts as out, and even a held burner leaves for revive.
    plant().fluegasTemp = svc().GAS_BURNUP - 5;
    runTracked(2);
    EXPECT_EQ(state(), kStateRevive);
}

// The smallest trickle the settings accept pauses for weeks between pulses; it must not turn into a feed
// that never pauses.
TEST_F(CombustionTest, SmallestKeepFireTrickleFeedsAlmostNever) {
    svc().WORM100[0] = 1;
    svc().WORM_PERIOD[0] = 3600;
    svc().POWER_MIN = 10;
    usr().POW_UST_MIN = 10;
    usr().KEEP_WORM_CORR[0] = -20;
    startIn(kStateBurning);
    pinWaterRegulatorOpen();
    setWater(85);
    plant().fluegasTemp = 90; // held and below GAS_KEEP: the trickle runs
    runTracked(120);
    ASSERT_TRUE(t.ctx.auger.running());
    // The pause is 2,699,998,500 ms, more than a signed 32-bit number holds (2,147,483,647), so it
    // has to be kept and compared in 64 bits.
    EXPECT_EQ(t.ctx.auger.pattern().offMs, std::int64_t{26'999'985} * 100);
    // The pattern begins with its pause, so two minutes pass without a single pulse.
    EXPECT_EQ(feeds, 0);
    EXPECT_EQ(plant().augerOn, 0);
}

TEST_F(CombustionTest, ReviveRecoversToBurningOrFallsBackToIgnition) {
    startIn(kStateBurning);
    plant().fluegasTemp = 20; // no fire while feeding
    runTracked(1);
    ASSERT_EQ(state(), kStateRevive);
    runTracked(1);
    EXPECT_EQ(plant().fanPower, usr().FAN_MAX[0]); // the fan curve at 100 %
    EXPECT_TRUE(t.ctx.auger.running());
    // BLOWUP_TIME is in minutes; five seconds are added for the cycles in which the state changes.
    ASSERT_TRUE(runTrackedUntil([&] { return state() != kStateRevive; }, svc().BLOWUP_TIME * 60 + 5));
    EXPECT_EQ(state(), kStateIgnition);
    EXPECT_GE(nowSeconds(), svc().BLOWUP_TIME * 60);

    // Second round: the fire comes back during the revive phase.
    c.request(StateRequest::Stop);
    runTracked(1);
    c.request(StateRequest::RemoteStart);
    // The remote start enters burning, and the flue gas, still at 20, then sends it on to revive.
    runTracked(2);
    ASSERT_EQ(state(), kStateRevive);
    plant().fluegasTemp = 70;
    runTracked(1);
    EXPECT_EQ(state(), kStateBurning);
}

TEST_F(CombustionTest, ReviveWithoutBlowUpTimeHandsBackAtOnce) {
    svc().BLOWUP_TIME = 0;
    startIn(kStateBurning);
    plant().fluegasTemp = 20;
    // The first cycle goes from burning to revive, the second hands back. With no time allowed the
    // way leads to burning and not to ignition, as it does when the time runs out.
    runTracked(2);
    EXPECT_EQ(states, (std::vector<std::int32_t>{kStateRevive, kStateBurning}));
}

TEST_F(CombustionTest, RemoteStartFromStopLightsItselfThroughReviveAndIgnition) {
    start();
    runTracked(1);
    ASSERT_TRUE(c.request(StateRequest::RemoteStart));
    // Noted by hand, because the next cycle already leaves burning for revive and runTracked()
    // looks only after the cycle.
    states.push_back(state()); // the request enters burning directly
    extra = [this] {
        // The fire catches once the ignition feed has run.
        if (state() == kStateIgnition && nowSeconds() > svc().BLOWUP_TIME * 60 + 35)
            plant().fluegasTemp = 120;
    };
    // Burning is also the second entry of the list, so the length is tested as well; otherwise the
    // run could end too early.
    runTrackedUntil([&] { return states.size() >= 5 && state() == kStateBurning; }, 20 * 60);
    EXPECT_EQ(states, (std::vector<std::int32_t>{kStateStop, kStateBurning, kStateRevive, kStateIgnition,
                                                 kStateBurning}));
}

TEST_F(CombustionTest, ExternalStopKeepsAStoppedBoilerStoppedAndPausesABurningOne) {
    start();
    plant().boardStatus |= kStatusExternalStop;
    runTracked(5);
    EXPECT_EQ(state(), kStateStop);

    c.request(StateRequest::RemoteStart);
    plant().fluegasTemp = 150;
    // The request is accepted in spite of the stop input; the next cycle then turns burning into a
    // pause. The flue gas is set to 150 so that a missing fire does not lead to revive instead.
    runTracked(1);
    EXPECT_EQ(state(), kStatePause);
    setWater(40); // cold water would resume a pause, but the input still holds it
    runTracked(30);
    EXPECT_EQ(state(), kStatePause);
    EXPECT_EQ(plant().fanPower, 0);
    plant().boardStatus &= ~kStatusExternalStop;
    // The water is still at 40, so the first cycle without the input resumes burning.
    runTracked(1);
    EXPECT_EQ(state(), kStateBurning);
}

TEST_F(CombustionTest, SchedulePausePausesForThePeriodOnly) {
    // The virtual clock starts on a Monday at midnight; the period 0..2 pauses the boiler.
    auto& th = t.ctx.thermostat;
    th.ENABLE = 1;
    th.programs[0].periods[0] = {0, 2, 1, 0, 0, 0, 0};
    th.programs[0].count = 1;
    th.weekdays.fill(0);
    startIn(kStateBurning);
    plant().fluegasTemp = 150;
    runTracked(1);
    EXPECT_EQ(state(), kStatePause);
    // This ends at 7191 s, nine seconds before the two hours are over; the 20 s after it cross the
    // 7200.
    runTracked(2 * 3600 - 10);
    EXPECT_EQ(state(), kStatePause);
    runTracked(20);
    EXPECT_EQ(state(), kStateBurning);
}

TEST_F(CombustionTest, HotWaterOnlyPausesWithoutTheTankSensorOrWhenTheTankIdles) {
    usr().HEAT_MODE = 3;
    startIn(kStateBurning);
    plant().fluegasTemp = 150;
    runTracked(1);
    EXPECT_EQ(state(), kStatePause);                   // no tank sensor
    plant().dhwTemp = usr().TDHW_UST - svc().DHW_HYST; // cooled enough, water at 50 is below W
    runTracked(1);
    EXPECT_EQ(state(), kStateBurning);
    // The tank stays near its target with its pump off: with no idle time allowed, the watch fires at once.
    svc().DHWFALL_TOUT = 0;
    plant().dhwTemp = usr().TDHW_UST - 2;
    runTracked(1);
    EXPECT_EQ(state(), kStatePause);
}

TEST_F(CombustionTest, StateRequestsAcceptOrRefuseByStateAndMode) {
    // Accepted does not mean changed: a remote start during a pause and a remote stop of a stopped
    // boiler are both accepted and leave the state as it is, while a plain Stop of a stopped
    // boiler is refused.
    struct Case {
        std::int32_t burnMode;
        std::int32_t from;
        StateRequest request;
        bool accepted;
        std::int32_t to;
    } cases[] = {
        {0, kStateBurning, StateRequest::BurnModeChanged, true, kStateStop},
        {2, kStateStop, StateRequest::BurnModeChanged, true, kStateBurning},
        {0, kStateManualLightUp, StateRequest::ManualLightUp, false, kStateManualLightUp},
        {0, kStateStop, StateRequest::ManualLightUp, true, kStateManualLightUp},
        {1, kStateIgnition, StateRequest::StartIgnition, false, kStateIgnition},
        {0, kStateStop, StateRequest::HandOverToAutomatic, false, kStateStop},
        {0, kStateManualLightUp, StateRequest::HandOverToAutomatic, true, kStateRevive},
        {0, kStateStop, StateRequest::Stop, false, kStateStop},
        {0, kStatePause, StateRequest::Stop, true, kStateStop},
        {0, kStateStop, StateRequest::RemoteStart, true, kStateBurning},
        {0, kStatePause, StateRequest::RemoteStart, true, kStatePause},
        {0, kStateFuelLoading, StateRequest::RemoteStart, false, kStateFuelLoading},
        {1, kStateStop, StateRequest::RemoteStart, false, kStateStop},
        {0, kStateRevive, StateRequest::RemoteStop, true, kStateStop},
        {0, kStateStop, StateRequest::RemoteStop, true, kStateStop},
        {0, kStateManualLightUp, StateRequest::RemoteStop, false, kStateManualLightUp},
        {0, kStateStop, StateRequest::BeginFuelLoading, false, kStateStop},
        {1, kStateBurning, StateRequest::BeginFuelLoading, true, kStateFuelLoading},
        {0, kStateBurning, StateRequest::EndFuelLoading, false, kStateBurning},
    };
    // Mode, state and warnings are written anew for each case, so the cases do not depend on each
    // other.
    for (const auto& k : cases) {
        usr().BURN_MODE = k.burnMode;
        plant().burnState = k.from;
        plant().warnings = kWarnFireOut;
        EXPECT_EQ(c.request(k.request), k.accepted) << static_cast<int>(k.request) << " from " << k.from;
        EXPECT_EQ(state(), k.to) << static_cast<int>(k.request) << " from " << k.from;
    }
    // Fuel loading returns to the state it interrupted.
    usr().BURN_MODE = 0;
    plant().burnState = kStatePause;
    // Loading is entered by a request and not by writing the state, because the request is what
    // notes the pause to go back to.
    ASSERT_TRUE(c.request(StateRequest::BeginFuelLoading));
    ASSERT_TRUE(c.request(StateRequest::EndFuelLoading));
    EXPECT_EQ(state(), kStatePause);
    // Starts clear the fire-out warning; a stop keeps it.
    plant().burnState = kStateBurning;
    plant().warnings = kWarnFireOut;
    c.request(StateRequest::Stop);
    EXPECT_TRUE(plant().warnings & kWarnFireOut);
    c.request(StateRequest::RemoteStart);
    EXPECT_FALSE(plant().warnings & kWarnFireOut);
}

TEST_F(CombustionTest, SemiAutomaticLightUpTimesOut) {
    usr().BURN_MODE = 1;
    start();
    c.request(StateRequest::StartIgnition);
    runTracked(2);
    EXPECT_EQ(plant().fanPower, usr().SA_FAN_BUP);
    EXPECT_EQ(plant().augerOn, 0);
    // Semi-automatic light-up runs the fan but feeds nothing. It waits SA_BUP_TIME minutes for a
    // fire and, without one, ends like a failed ignition.
    ASSERT_TRUE(runTrackedUntil([&] { return state() != kStateIgnition; }, svc().SA_BUP_TIME * 60 + 5));
    EXPECT_EQ(state(), kStateStop);
    EXPECT_TRUE(plant().warnings & kWarnFireOut);
    EXPECT_GE(nowSeconds(), svc().SA_BUP_TIME * 60);
}

TEST_F(CombustionTest, SemiAutomaticFanRampsUpAndTheFireFadesOut) {
    usr().BURN_MODE = 1;
    start();
    c.request(StateRequest::StartIgnition);
    plant().fluegasTemp = 150; // above SA_GAS_BURNUP: fire
    runTracked(1);
    ASSERT_EQ(state(), kStateBurning);
    runTracked(1);
    EXPECT_EQ(plant().fanPower, usr().SA_FAN_BUP);
    // SA_BLOW_TIME is in minutes, so 30 s for each of them is half the ramp, and the fan stands
    // midway between SA_FAN_BUP and 100. The tolerance of 1 covers rounding and the cycles already
    // run.
    runTracked(svc().SA_BLOW_TIME * 30);
    EXPECT_NEAR(plant().fanPower, (usr().SA_FAN_BUP + 100) / 2, 1);
    runTracked(svc().SA_BLOW_TIME * 30);
    EXPECT_EQ(plant().fanPower, 100);
    EXPECT_EQ(plant().burnerPower, 100);

    plant().fluegasTemp = svc().SA_GAS_BURNUP - 10; // the fuel is burnt; the fan at full finds no fire
    // The fire has to be missing for the whole of SA_FADE_TIME: ten seconds before its end the
    // state still holds, and the next 15 s pass it by five.
    runTracked(svc().SA_FADE_TIME * 60 - 10);
    EXPECT_EQ(state(), kStateBurning);
    runTracked(15);
    EXPECT_EQ(state(), kStateStop);
    EXPECT_TRUE(plant().warnings & kWarnFireOut);
}

TEST_F(CombustionTest, FaultGateStopsFanAndAugerKeepsTheStateAndRestartsTheHandler) {
    startIn(kStateBurning);
    pinWaterRegulatorOpen();
    plant().fluegasTemp = 150;
    runTracked(2);
    ASSERT_GT(plant().fanPower, 0);
    plant().boardStatus |= kStatusFuseBlown;
    runTracked(1);
    EXPECT_EQ(state(), kStateBurning);
    EXPECT_EQ(plant().fanPower, 0);
    EXPECT_EQ(plant().exhaustFanPower, 0);
    EXPECT_FALSE(t.ctx.auger.running());
    // The gate has stopped fan and auger without the burning handler, so the state is marked as
    // newly entered and the handler sets both up again once the fault is gone.
    EXPECT_TRUE(plant().controlFlags & kFlagStateEntered);
    plant().boardStatus &= ~kStatusFuseBlown;
    runTracked(1);
    EXPECT_FALSE(plant().controlFlags & kFlagStateEntered); // the burning handler took it
    EXPECT_GT(plant().fanPower, 0);
    EXPECT_TRUE(t.ctx.auger.running());
}

TEST_F(CombustionTest, OnlyTheSeparatorSensorFaultsLeaveTheBurnerRunning) {
    usr().USE_HYDROSEP = 1;
    startIn(kStateBurning);
    pinWaterRegulatorOpen();
    plant().fluegasTemp = 150;
    // Room and heating-circuit sensors missing: faults 7 and 8 only.
    runTracked(2);
    // The whole mask is compared, as one more fault could stop the burner the way the blown fuse
    // does.
    EXPECT_EQ(plant().faults, kFaultRoomSensorSeparator | kFaultHeatingSensorSeparator);
    EXPECT_GT(plant().fanPower, 0);
    EXPECT_TRUE(t.ctx.auger.running());
}

TEST_F(CombustionTest, LinkDownRunsNothingWhileCountdownsKeepGoing) {
    startIn(kStateBurning);
    // At 20 a single normal cycle would turn burning into revive, so a state that stays put shows
    // that the handler did not run.
    plant().fluegasTemp = 20;
    plant().linkOk = 0;
    t.ctx.countdowns.arm(kSlotRevive, 30);
    runTracked(10);
    EXPECT_EQ(state(), kStateBurning);
    EXPECT_EQ(t.ctx.countdowns.remaining(kSlotRevive), 20);
    EXPECT_FALSE(c.runCycle());
    plant().linkOk = 1;
    // The flue gas is still cold, so the first cycle with the link back makes the change that was
    // held off.
    runTracked(1);
    EXPECT_EQ(state(), kStateRevive);
}

} // namespace
} // namespace control
