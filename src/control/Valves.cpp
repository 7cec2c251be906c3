/*
 * Moves a mixing valve in timed pulses towards a water target, an air target or both. Each call of
 * valveStep first settles the targets and whether control is possible at all, then updates
 * valveDemand, and last advances the drive phase. A valve in an unknown position is first run
 * fully closed; after that it alternates between waiting an interval and one pulse. A single
 * countdown slot per valve times the closing run, the interval and the pulse in turn, so a phase
 * must see it expired before arming it again. valveDemand is also read by waterSetpoint.
 */
#include "control/Valves.h"

#include "control/Curves.h"
#include "settings/SettingsRules.h"

#include <algorithm>

namespace control {
namespace {

using namespace runtime;

// One valve's settings, picked from the two identical blocks of the user settings.
struct ValveSettings {
    // valveSettings fills these fields by position and they share one type, so a changed order
    // would still compile but mix up the settings.
    std::int32_t mode, useWater, useAir, useCurve, water, air;
    std::int32_t airLowCh, watLowCh, airHighCh, watHighCh;
    std::int32_t airLowFl, watLowFl, airHighFl, watHighFl;
    std::int32_t interval, step, fullRun;
};

ValveSettings valveSettings(const settings::UserSettings& u, int n) {
    if (n == 1)
        return {u.VLV1_MODE,    u.VLV1_USEWATER, u.VLV1_USEAIR,  u.VLV1_USEWH,   u.VLV1_WATER,
                u.VLV1_AIR,     u.VLV1_AIRL_CH,  u.VLV1_WATL_CH, u.VLV1_AIRH_CH, u.VLV1_WATH_CH,
                u.VLV1_AIRL_FL, u.VLV1_WATL_FL,  u.VLV1_AIRH_FL, u.VLV1_WATH_FL, u.VLV1_INT,
                u.VLV1_STEP,    u.VLV1_TOPEN};
    return {u.VLV2_MODE,    u.VLV2_USEWATER, u.VLV2_USEAIR,  u.VLV2_USEWH,   u.VLV2_WATER,   u.VLV2_AIR,
            u.VLV2_AIRL_CH, u.VLV2_WATL_CH,  u.VLV2_AIRH_CH, u.VLV2_WATH_CH, u.VLV2_AIRL_FL, u.VLV2_WATL_FL,
            u.VLV2_AIRH_FL, u.VLV2_WATH_FL,  u.VLV2_INT,     u.VLV2_STEP,    u.VLV2_TOPEN};
}

enum class Drive { None, Open, Close };

void drive(PlantState& p, int n, Drive d) {
    const std::uint16_t openBit = n == 1 ? kValve1Open : kValve2Open;
    const std::uint16_t closeBit = n == 1 ? kValve1Close : kValve2Close;
    // Both direction bits are cleared before one is set, so a valve is never told to open and
    // close together; the other valve's bits stay as they are.
    std::uint16_t v = static_cast<std::uint16_t>(p.valveOutputs & ~(openBit | closeBit));
    if (d == Drive::Open)
        v |= openBit;
    else if (d == Drive::Close)
        v |= closeBit;
    p.valveOutputs = v;
}

} // namespace

void valveStep(Controller& c, int n) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    ValveState& v = c.st.valves[n == 1 ? 0 : 1];
    const ValveSettings s = valveSettings(u, n);
    const CountdownSlot slot = n == 1 ? kSlotValve1 : kSlotValve2;
    const std::int32_t water = n == 1 ? p.valve1WaterTemp : p.valve2WaterTemp;
    const std::int32_t air = p.valveAirTemp;
    const std::int32_t source = u.USE_HYDROSEP && isValidTemp(p.heatingTemp) ? p.heatingTemp : p.waterTemp;

    const bool airActive = s.useAir && isValidTemp(air);
    std::int32_t target;
    bool waterActive;
    if (s.useCurve && isValidTemp(p.outdoorTemp)) {
        // The curve's target stays where the circuit's fixed set-point may be.
        const bool radiators = s.mode == settings::valveModeRadiators;
        const settings::ValueRange limits =
            settings::valveWaterRange(radiators ? settings::valveModeRadiators : settings::valveModeFloor);
        const std::int32_t curve =
            radiators ? weatherCurve(s.airLowCh, s.watLowCh, s.airHighCh, s.watHighCh, p.outdoorTemp)
                      : weatherCurve(s.airLowFl, s.watLowFl, s.airHighFl, s.watHighFl, p.outdoorTemp);
        target = static_cast<std::int32_t>(std::clamp<std::int64_t>(curve, limits.lo, limits.hi));
        v.curveTarget = target;
        // With the curve in use the water sensor counts even if useWater is off.
        waterActive = isValidTemp(water);
    } else {
        v.curveTarget = 255;
        target = s.water;
        waterActive = s.useWater && isValidTemp(water);
    }

    // Without a usable sensor, source or mode the motor is stopped where it stands. Floor mode
    // insists on a water reading, so air alone cannot drive it. Returning to Start means a full
    // closing run when control resumes, unless the valve is known to be closed.
    if ((p.burnState == kStateStop && u.PUMPS_IDLE_MODE == settings::pumpsIdleOff) ||
        (!waterActive && !airActive) || (s.mode == settings::valveModeFloor && !waterActive) ||
        (s.mode != settings::valveModeFloor && s.mode != settings::valveModeRadiators) ||
        !isValidTemp(source)) {
        drive(p, n, Drive::None);
        v.valveDemand = false;
        v.lastMode = s.mode;
        v.drivePhase = DrivePhase::Start;
        return;
    }
    if (s.mode != v.lastMode) {
        v.drivePhase = DrivePhase::Start;
        v.lastMode = s.mode;
    }

    // Reaching one active target is enough to drop the demand, but all active circuits must be
    // clearly cold to raise it. With a water target of 40 it goes off at 40 and on at 37, and
    // keeps its state at 38 and 39. A valve known to be closed has no demand until a pulse opens
    // it.
    if ((waterActive && water >= target) || (airActive && air >= s.air) || v.closedKnown)
        v.valveDemand = false;
    else if ((!waterActive || water <= target - 3) && (!airActive || air <= s.air - 2))
        v.valveDemand = true;

    auto& slots = c.ctx.countdowns;
    switch (v.drivePhase) {
    case DrivePhase::Start:
        if (v.closedKnown) {
            v.drivePhase = DrivePhase::ArmInterval;
            return;
        }
        drive(p, n, Drive::Close);
        slots.arm(slot, s.fullRun);
        v.drivePhase = DrivePhase::ClosingRun;
        return;
    case DrivePhase::ClosingRun:
        if (slots.isRunning(slot))
            return;
        drive(p, n, Drive::None);
        // The position is now certain, which spares further closing runs until the next opening
        // pulse clears the flag.
        v.closedKnown = true;
        [[fallthrough]];
    case DrivePhase::ArmInterval:
        slots.arm(slot, s.interval);
        v.drivePhase = DrivePhase::Waiting;
        return;
    case DrivePhase::Waiting:
        if (slots.isRunning(slot))
            return;
        // An open valve goes back to Start and so gets a full closing run; a closed one just waits
        // another interval.
        if ((waterActive && source <= water) || (airActive && source <= air)) {
            // The source is not hotter than the circuit: opening would only cool it.
            v.drivePhase = v.closedKnown ? DrivePhase::ArmInterval : DrivePhase::Start;
            return;
        }
        // Opening needs every active circuit below its target and the source at least 2 degrees
        // hotter, while one circuit above its target is enough to close. At exactly the target, or
        // with the source just 1 degree hotter, the valve stays put.
        if ((!waterActive || (source >= water + 2 && water < target)) &&
            (!airActive || (source >= air + 2 && air < s.air))) {
            drive(p, n, Drive::Open);
            v.closedKnown = false;
            slots.arm(slot, s.step);
            v.drivePhase = DrivePhase::Pulse;
            return;
        }
        if ((waterActive && water > target) || (airActive && air > s.air)) {
            drive(p, n, Drive::Close);
            slots.arm(slot, s.step);
            v.drivePhase = DrivePhase::Pulse;
            return;
        }
        // No pulse: the pulse phase ends at once.
        v.drivePhase = DrivePhase::Pulse;
        [[fallthrough]];
    // After a real pulse this waits out the step time. Without one the slot has already expired,
    // so the phase passes straight on to the next interval.
    case DrivePhase::Pulse:
        if (slots.isRunning(slot))
            return;
        drive(p, n, Drive::None);
        v.drivePhase = DrivePhase::ArmInterval;
        return;
    }
}

} // namespace control
