#include "control/Valves.h"

#include "control/Curves.h"

#include <algorithm>

namespace control {
namespace {

using namespace runtime;

// One valve's settings, picked from the two identical blocks of the user settings.
struct ValveSettings {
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
        if (s.mode == 2)
            target = std::clamp(weatherCurve(s.airLowCh, s.watLowCh, s.airHighCh, s.watHighCh, p.outdoorTemp),
                                20, 90);
        else
            target = std::clamp(weatherCurve(s.airLowFl, s.watLowFl, s.airHighFl, s.watHighFl, p.outdoorTemp),
                                20, 60);
        v.curveTarget = target;
        waterActive = isValidTemp(water);
    } else {
        v.curveTarget = 255;
        target = s.water;
        waterActive = s.useWater && isValidTemp(water);
    }

    if ((p.burnState == kStateStop && u.PUMPS_IDLE_MODE == 2) || (!waterActive && !airActive) ||
        (s.mode == 1 && !waterActive) || (s.mode != 1 && s.mode != 2) || !isValidTemp(source)) {
        drive(p, n, Drive::None);
        v.valveDemand = 0;
        v.lastMode = s.mode;
        v.drivePhase = 0;
        return;
    }
    if (s.mode != v.lastMode) {
        v.drivePhase = 0;
        v.lastMode = s.mode;
    }

    if ((waterActive && water >= target) || (airActive && air >= s.air) || v.closedKnown)
        v.valveDemand = 0;
    else if ((!waterActive || water <= target - 3) && (!airActive || air <= s.air - 2))
        v.valveDemand = 1;

    auto& slots = c.ctx.countdowns;
    switch (v.drivePhase) {
    case 0:
        if (v.closedKnown) {
            v.drivePhase = 2;
            return;
        }
        drive(p, n, Drive::Close);
        slots.arm(slot, s.fullRun);
        v.drivePhase = 1;
        return;
    case 1:
        if (slots.isRunning(slot))
            return;
        drive(p, n, Drive::None);
        v.closedKnown = 1;
        [[fallthrough]];
    case 2:
        slots.arm(slot, s.interval);
        v.drivePhase = 3;
        return;
    case 3:
        if (slots.isRunning(slot))
            return;
        if ((waterActive && source <= water) || (airActive && source <= air)) {
            // The source is not hotter than the circuit: opening would only cool it.
            v.drivePhase = v.closedKnown ? 2 : 0;
            return;
        }
        if ((!waterActive || (source >= water + 2 && water < target)) &&
            (!airActive || (source >= air + 2 && air < s.air))) {
            drive(p, n, Drive::Open);
            v.closedKnown = 0;
            slots.arm(slot, s.step);
            v.drivePhase = 4;
            return;
        }
        if ((waterActive && water > target) || (airActive && air > s.air)) {
            drive(p, n, Drive::Close);
            slots.arm(slot, s.step);
            v.drivePhase = 4;
            return;
        }
        // No pulse: the pulse phase ends at once.
        v.drivePhase = 4;
        [[fallthrough]];
    case 4:
        if (slots.isRunning(slot))
            return;
        drive(p, n, Drive::None);
        v.drivePhase = 2;
        return;
    default:
        v.drivePhase = 0;
        return;
    }
}

} // namespace control
