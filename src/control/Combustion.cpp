/*
 * Runs the combustion state machine of automatic and semi-automatic operation: each cycle the
 * handler for the current burnState drives auger and fan and returns an Answer, which follow()
 * turns into the next state. enterState sets kFlagStateEntered, and the handler that consumes the
 * flag starts its own steps from the beginning. Steps and latches live in c.st between cycles, and
 * waiting means arming a countdown slot and polling it on later calls. Some slots serve several
 * handlers, so each handler arms its slot before relying on it. Outside requests change the same
 * state through applyStateRequest.
 */
#include "control/Combustion.h"

#include "control/Curves.h"
#include "control/Regulation.h"

#include <algorithm>

namespace control {
namespace {

using namespace runtime;

// Says what a handler found; follow() holds the mapping to states. keepFire's answer goes to
// burning() instead, which passes on Revive or Stay.
enum class Answer { Stay, Fire, Failed, Revive, Pause, Burning, Ignite, Resume, Out, TimedOut };

settings::ServiceSettings& svc(Controller& c) {
    return c.ctx.settings.service;
}
settings::UserSettings& usr(Controller& c) {
    return c.ctx.settings.user;
}
PlantState& plant(Controller& c) {
    return c.ctx.plant;
}

// Every state change restarts the next handler's own sequence.
void enterState(Controller& c, std::int32_t state) {
    plant(c).burnState = state;
    plant(c).controlFlags |= kFlagStateEntered;
    c.ctx.notifyUi();
}

// Consumes the "state entered" flag; true when the handler must restart its sequence.
bool takeEntered(Controller& c) {
    if (!(plant(c).controlFlags & kFlagStateEntered))
        return false;
    plant(c).controlFlags &= ~kFlagStateEntered;
    return true;
}

void stopAuger(Controller& c) {
    c.ctx.auger.stopAuger();
}

bool slotRunning(Controller& c, CountdownSlot slot) {
    return c.ctx.countdowns.isRunning(slot);
}

// Multiplies in 64 bits and clamps, so a huge setting cannot overflow and a negative one becomes
// zero seconds.
void armMinutes(Controller& c, CountdownSlot slot, std::int32_t minutes) {
    c.ctx.countdowns.arm(slot, static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                   static_cast<std::int64_t>(minutes) * 60, 0, INT32_MAX)));
}

// Sets the entered flag on every stopped cycle, so whichever state follows starts its sequence
// afresh. While augerCalibration is set the auger is left alone, or this repeated stop would cut
// its run short.
void stopHandling(Controller& c) {
    if (!c.ctx.augerCalibration)
        stopAuger(c);
    fanCommand(c, 0);
    plant(c).controlFlags |= kFlagStateEntered;
}

// One call can pass through several steps; the step reached is kept in c.st while the feed or the
// countdown runs. The flame test comes first, so a fire ends ignition at any step, even during the
// feed.
Answer ignition(Controller& c) {
    auto& st = c.st;
    if (plant(c).fluegasTemp >= flameThreshold(c)) {
        st.ignitionStep = IgnitionStep::Start;
        stopAuger(c);
        return Answer::Fire;
    }
    if (takeEntered(c))
        st.ignitionStep = IgnitionStep::Start;
    if (st.ignitionStep == IgnitionStep::Start) {
        st.triesLeft = svc(c).BURNUP_TRY;
        st.ignitionStep = IgnitionStep::Attempt;
    }
    if (st.ignitionStep == IgnitionStep::Attempt) {
        // With BURNUP_TRY at 3, triesLeft runs 3, 2, 1 for three attempts, and the next arrival
        // here with 0 reports failure.
        if (st.triesLeft == 0) {
            stopAuger(c);
            fanCommand(c, 0);
            st.ignitionStep = IgnitionStep::Start;
            return Answer::Failed;
        }
        fanCommand(c, svc(c).FAN_BURNUP);
        stopAuger(c);
        c.ctx.auger.startAuger(svc(c).WORM_BURNUP * 10, 0, 1);
        st.ignitionStep = IgnitionStep::Feeding;
    }
    if (st.ignitionStep == IgnitionStep::Feeding) {
        if (c.ctx.auger.running())
            return Answer::Stay;
        st.ignitionStep = IgnitionStep::ArmWatch;
    }
    if (st.ignitionStep == IgnitionStep::ArmWatch) {
        // Noted only after the feed has ended, and anew for each period. From a start of 40, a
        // reading of 43 at the end earns another period measured from the then current value,
        // while 42 costs an attempt.
        st.gasAtStart = static_cast<std::int16_t>(plant(c).fluegasTemp);
        armMinutes(c, kSlotIgnition, svc(c).BURNUP_TOUT);
        st.ignitionStep = IgnitionStep::Watch;
    }
    if (st.ignitionStep == IgnitionStep::Watch && !slotRunning(c, kSlotIgnition)) {
        // A flue gas that keeps rising is a fire on its way: wait another period without using an attempt.
        if (plant(c).fluegasTemp < st.gasAtStart + 3) {
            --st.triesLeft;
            st.ignitionStep = IgnitionStep::Attempt;
        } else {
            st.ignitionStep = IgnitionStep::ArmWatch;
        }
    }
    return Answer::Stay;
}

// Runs inside the burning state while the burner is held, sharing its entered flag. Interval and
// WarmUp alternate: a trickle feed without fan for CHIMN_TOFF minutes, then a burn at minimum
// power for up to CHIMN_TON minutes.
Answer keepFire(Controller& c) {
    auto& st = c.st;
    const auto& s = svc(c);
    const std::int32_t gas = plant(c).fluegasTemp;
    if (takeEntered(c))
        st.keepFireStep = KeepFireStep::Start;
    if (st.keepFireStep == KeepFireStep::Start) {
        fanCommand(c, 0);
        stopAuger(c);
        if (gas > s.GAS_KEEP)
            return Answer::Stay;
        armMinutes(c, kSlotKeepFire, usr(c).CHIMN_TOFF);
        st.keepFireStep = KeepFireStep::Interval;
    }
    if (st.keepFireStep == KeepFireStep::Interval) {
        // The trickle is burning too well, so the next cycle goes back to Start and cuts fan and
        // feed. With GAS_KEEP at 100 the interval begins at 100 or below and is abandoned at 115.
        if (gas >= s.GAS_KEEP + 15) {
            st.keepFireStep = KeepFireStep::Start;
            return Answer::Stay;
        }
        if (gas <= s.GAS_BURNUP - 5) {
            stopAuger(c);
            return Answer::Out;
        }
        if (slotRunning(c, kSlotKeepFire)) {
            fanCommand(c, 0);
            // FUEL indexes the correction table, so an out-of-range setting must not reach it.
            const std::int32_t fuel = std::clamp(usr(c).FUEL, 0, settings::fuelCount - 1);
            augerFeed(c, keepAliveDemand(usr(c).POW_UST_MIN, usr(c).KEEP_WORM_CORR[fuel]));
            return Answer::Stay;
        }
        stopAuger(c);
        c.ctx.auger.startAuger(s.PRECHIMN_WORM * 10, 0, 1);
        st.keepFireStep = KeepFireStep::Prefill;
    }
    if (st.keepFireStep == KeepFireStep::Prefill) {
        if (c.ctx.auger.running())
            return Answer::Stay;
        armMinutes(c, kSlotKeepFire, usr(c).CHIMN_TON);
        st.keepFireStep = KeepFireStep::WarmUp;
    }
    if (st.keepFireStep == KeepFireStep::WarmUp) {
        fanCommand(c, fanCurveFor(c, usr(c).POW_UST_MIN));
        augerFeed(c, usr(c).POW_UST_MIN * 256);
        // Reaching GAS_MAX ends the warm-up early. Otherwise the time runs out first, and only
        // then does GAS_BURNUP decide whether the fire still lives.
        if (gas >= s.GAS_MAX)
            st.keepFireStep = KeepFireStep::Start;
        else if (slotRunning(c, kSlotKeepFire))
            return Answer::Stay;
        else if (gas >= s.GAS_BURNUP)
            st.keepFireStep = KeepFireStep::Start;
        else {
            fanCommand(c, 0);
            stopAuger(c);
            return Answer::Out;
        }
    }
    return Answer::Stay;
}

Answer burning(Controller& c) {
    auto& st = c.st;
    auto& p = plant(c);
    const auto& s = svc(c);
    const auto& u = usr(c);
    if (c.ctx.schedule.scheduleActive && c.ctx.schedule.activePeriod.PAUSE)
        return Answer::Pause;
    if (u.HEAT_MODE == settings::heatModeDhwOnly &&
        ((p.controlFlags & kFlagDhwIdleTimeout) || !isValidTemp(p.dhwTemp)))
        return Answer::Pause;

    // The regulation's floor lies 2 % under the minimum power, which leaves the demand room to
    // drop below minDemand and trigger the hold.
    const std::int32_t low = u.POW_UST_MIN - 2;
    const std::int32_t high = u.POW_UST;
    if (takeEntered(c)) {
        // A fresh burn starts from at least the lowest power, not from an integral wound down while held.
        for (Regulator* r : {&st.regulators.water, &st.regulators.room, &st.regulators.gas}) {
            r->iCommitted = std::max(r->iCommitted, low * 256);
            r->iCandidate = std::max(r->iCandidate, low * 256);
        }
        st.burnerHeld = 0;
    }
    if (p.waterTemp >= 92)
        st.overheatLatch = true;
    else if (p.waterTemp <= 90)
        st.overheatLatch = false;

    const BurningDemand reg = burningRegulation(c, low, high);
    const std::int32_t w = reg.waterTarget;
    const std::int32_t minDemand = u.POW_UST_MIN * 256;
    // One reason is enough to hold, but release needs every condition, and between the two the
    // burner stays as it was. With a water target of 70, holding starts at 75 and ends at 73 or
    // below. The overheat latch is missing from release because hold is tested first.
    const bool hold = p.waterTemp >= w + 5 || p.fluegasTemp >= s.GAS_MAX + 50 ||
                      (reg.roomActive && p.roomTemp >= reg.roomTarget + 4) || reg.demand < minDemand ||
                      st.overheatLatch;
    const bool release = p.waterTemp <= w + 3 && p.fluegasTemp <= s.GAS_MAX + 30 &&
                         (!reg.roomActive || p.roomTemp <= reg.roomTarget + 2) && reg.demand > minDemand;
    if (hold) {
        if (!st.burnerHeld) {
            st.burnerHeld = 1;
            // Makes keepFire start its sequence. It has to consume the flag in this same cycle, as
            // the call below ensures: left set, the flag would look like a fresh burn next time
            // and clear burnerHeld.
            p.controlFlags |= kFlagStateEntered;
        }
    } else if (release && st.burnerHeld) {
        stopAuger(c);
        st.burnerHeld = 0;
    }
    // Demand is percent × 256, rounded here to the nearest percent: 7807 gives 30, 7808 gives 31.
    p.burnerPower = (reg.demand + 128) / 256;

    if (st.burnerHeld)
        return keepFire(c) == Answer::Out ? Answer::Revive : Answer::Stay;
    if (p.fluegasTemp <= flameThreshold(c) - 5)
        return Answer::Revive;
    augerFeed(c, reg.demand);
    fanCommand(c, fanCurveFor(c, p.burnerPower));
    return Answer::Stay;
}

// Blows a weak fire up with feed at 50 % and the fan at its full-power value for BLOWUP_TIME
// minutes. Reaching the flame threshold ends it early unless kFlagReviveFullTime is set; exceeding
// GAS_MAX or a zero BLOWUP_TIME ends it regardless.
Answer revive(Controller& c) {
    auto& st = c.st;
    auto& p = plant(c);
    const auto& s = svc(c);
    if (takeEntered(c)) {
        st.reviveArmed = false;
        stopAuger(c);
    }
    if (p.fluegasTemp > s.GAS_MAX || s.BLOWUP_TIME == 0 ||
        (!(p.controlFlags & kFlagReviveFullTime) && p.fluegasTemp >= flameThreshold(c)))
        return Answer::Burning;
    if (!st.reviveArmed) {
        augerFeed(c, 50 * 256);
        fanCommand(c, fanCurveFor(c, 100));
        armMinutes(c, kSlotRevive, s.BLOWUP_TIME);
        st.reviveArmed = true;
    }
    if (st.reviveArmed && slotRunning(c, kSlotRevive))
        return Answer::Stay;
    // Uses the same 5-degree margin as burning(), so a fire sent back there is not returned here
    // at once. With a threshold of 80, 75 leads to ignition and 76 to burning.
    return p.fluegasTemp <= flameThreshold(c) - 5 ? Answer::Ignite : Answer::Burning;
}

Answer pause(Controller& c) {
    auto& p = plant(c);
    const auto& u = usr(c);
    fanCommand(c, 0);
    stopAuger(c);
    if (p.boardStatus & kStatusExternalStop)
        return Answer::Stay;
    if (c.ctx.schedule.scheduleActive && c.ctx.schedule.activePeriod.PAUSE)
        return Answer::Stay;
    if (u.HEAT_MODE == settings::heatModeDhwOnly &&
        (!isValidTemp(p.dhwTemp) || p.dhwTemp > u.TDHW_UST - svc(c).DHW_HYST))
        return Answer::Stay;
    if (p.waterTemp > waterSetpoint(c))
        return Answer::Stay;
    // Reached only when no reason to pause is left. Burning checks the flue gas itself and goes on
    // to revive, and from there to ignition, if the fire has died meanwhile.
    return Answer::Resume;
}

Answer saLightUp(Controller& c) {
    auto& st = c.st;
    if (plant(c).fluegasTemp >= flameThreshold(c))
        return Answer::Fire;
    if (takeEntered(c))
        st.saLightArmed = false;
    fanCommand(c, usr(c).SA_FAN_BUP);
    if (!st.saLightArmed) {
        armMinutes(c, kSlotKeepFire, svc(c).SA_BUP_TIME);
        st.saLightArmed = true;
        return Answer::Stay;
    }
    if (st.saLightArmed && slotRunning(c, kSlotKeepFire))
        return Answer::Stay;
    return Answer::TimedOut;
}

Answer saBurning(Controller& c) {
    auto& st = c.st;
    if (takeEntered(c)) {
        armMinutes(c, kSlotRevive, svc(c).SA_BLOW_TIME);
        st.saFadeArmed = false;
    }
    saFanRegulation(c);
    // The fire counts as out only after a low flue gas with the fan at 100 has lasted the whole
    // SA_FADE_TIME. One cycle that breaks either condition drops the countdown, and the next low
    // reading arms it from the full time.
    if (plant(c).fluegasTemp > svc(c).SA_GAS_BURNUP - 5 || plant(c).fanPower != 100) {
        st.saFadeArmed = false;
        return Answer::Stay;
    }
    if (!st.saFadeArmed) {
        armMinutes(c, kSlotKeepFire, svc(c).SA_FADE_TIME);
        st.saFadeArmed = true;
        return Answer::Stay;
    }
    return slotRunning(c, kSlotKeepFire) ? Answer::Stay : Answer::Out;
}

// The warning outlives the stop; it is cleared by a mode change, a light-up, an ignition or a
// remote start.
void fireWentOut(Controller& c) {
    plant(c).warnings |= kWarnFireOut;
    enterState(c, kStateStop);
}

// The state each handler's answer leads to.
void follow(Controller& c, Answer a) {
    switch (a) {
    case Answer::Fire:
    case Answer::Burning:
    case Answer::Resume:
        enterState(c, kStateBurning);
        break;
    case Answer::Failed:
    case Answer::TimedOut:
    case Answer::Out:
        fireWentOut(c);
        break;
    case Answer::Revive:
        // Only a hand-over from manual light-up makes the revive phase run its full time.
        plant(c).controlFlags &= ~kFlagReviveFullTime;
        enterState(c, kStateRevive);
        break;
    case Answer::Pause:
        enterState(c, kStatePause);
        break;
    case Answer::Ignite:
        enterState(c, kStateIgnition);
        break;
    case Answer::Stay:
        break;
    }
}

} // namespace

// The flue gas must also be at least 10 degrees above the boiler water, so a hot boiler alone does
// not pass for a fire. With a base of 60, water at 70 gives 80, while water at 45 or an invalid
// reading leaves 60.
std::int32_t flameThreshold(const Controller& c) {
    const auto& s = c.ctx.settings.service;
    const std::int32_t base =
        c.ctx.settings.user.BURN_MODE == settings::burnModeSemiAutomatic ? s.SA_GAS_BURNUP : s.GAS_BURNUP;
    const std::int32_t water = c.ctx.plant.waterTemp;
    return isValidTemp(water) && water + 10 > base ? water + 10 : base;
}

void automaticStep(Controller& c) {
    auto& p = plant(c);
    if ((p.boardStatus & kStatusExternalStop) && p.burnState != kStateManualLightUp) {
        if (p.burnState == kStateStop) {
            stopHandling(c);
            return;
        }
        // Switching before the dispatch below lets pause() turn the outputs off in this same
        // cycle. Fuel loading is paused too; only manual light-up is exempt.
        if (p.burnState != kStatePause)
            enterState(c, kStatePause);
    }
    switch (p.burnState) {
    case kStateStop:
        stopHandling(c);
        break;
    case kStateIgnition:
        follow(c, ignition(c));
        break;
    case kStateBurning:
        follow(c, burning(c));
        break;
    case kStateRevive:
        follow(c, revive(c));
        break;
    case kStatePause:
        follow(c, pause(c));
        break;
    default:
        // Manual light-up and fuel loading: the outputs stay as the user left them.
        break;
    }
}

void semiAutomaticStep(Controller& c) {
    auto& p = plant(c);
    stopAuger(c);
    switch (p.burnState) {
    case kStateStop:
        p.controlFlags |= kFlagStateEntered;
        fanCommand(c, 0);
        break;
    case kStateIgnition:
        follow(c, saLightUp(c));
        break;
    case kStateBurning:
        follow(c, saBurning(c));
        break;
    case kStateFuelLoading:
        fanCommand(c, 0);
        break;
    default:
        break;
    }
}

// Every refusal returns before anything is changed, so false means the plant is as it was.
bool applyStateRequest(Controller& c, StateRequest r) {
    auto& p = plant(c);
    const std::int32_t mode = usr(c).BURN_MODE;
    const std::int32_t state = p.burnState;
    switch (r) {
    case StateRequest::BurnModeChanged:
        if (mode == settings::burnModeAutomatic || mode == settings::burnModeSemiAutomatic)
            p.burnState = kStateStop;
        else if (mode == settings::burnModeManual)
            p.burnState = kStateBurning;
        p.warnings &= ~kWarnFireOut;
        enterState(c, p.burnState);
        return true;
    case StateRequest::ManualLightUp:
        if (state == kStateManualLightUp)
            return false;
        p.warnings &= ~kWarnFireOut;
        enterState(c, kStateManualLightUp);
        return true;
    case StateRequest::StartIgnition:
        if (state == kStateIgnition)
            return false;
        p.warnings &= ~kWarnFireOut;
        enterState(c, kStateIgnition);
        return true;
    case StateRequest::HandOverToAutomatic:
        if (state != kStateManualLightUp)
            return false;
        p.controlFlags |= kFlagReviveFullTime;
        enterState(c, kStateRevive);
        return true;
    case StateRequest::Stop:
        if (state == kStateStop)
            return false;
        enterState(c, kStateStop);
        return true;
    case StateRequest::RemoteStart:
        // A remote command that finds its goal already met still answers true; false means that
        // the mode or a manual operation forbids it.
        if (mode != settings::burnModeAutomatic || state == kStateManualLightUp || state == kStateFuelLoading)
            return false;
        if (state == kStateStop) {
            p.warnings &= ~kWarnFireOut;
            enterState(c, kStateBurning);
        }
        return true;
    case StateRequest::RemoteStop:
        if (mode != settings::burnModeAutomatic || state == kStateManualLightUp || state == kStateFuelLoading)
            return false;
        if (state != kStateStop)
            enterState(c, kStateStop);
        return true;
    case StateRequest::BeginFuelLoading:
        // A second begin must be refused: it would overwrite savedState with the loading state
        // itself, and ending the loading would then lead back into it.
        if (state == kStateStop || state == kStateFuelLoading)
            return false;
        c.st.savedState = state;
        enterState(c, kStateFuelLoading);
        return true;
    case StateRequest::EndFuelLoading:
        if (state != kStateFuelLoading)
            return false;
        enterState(c, c.st.savedState);
        return true;
    }
    return false;
}

} // namespace control
