/*
 * Turns temperatures and settings into demands for the auger and the fans. waterSetpoint picks the
 * water target, which burningRegulation and saFanRegulation compare with the measured water before
 * stepping the regulators kept in c.st and letting the lowest output win. The automatic path hands
 * its demand back in percent × 256, while the semi-automatic path rounds it to a percent and
 * passes it to fanCommand itself. Both paths step the same gas regulator and so change the same
 * integral.
 */
#include "control/Regulation.h"

#include "control/Curves.h"

#include <algorithm>

namespace control {
namespace {

using runtime::isValidTemp;

std::int32_t fuelIndex(const settings::UserSettings& u) {
    return std::clamp(u.FUEL, 0, settings::fuelCount - 1);
}

} // namespace

// A schedule period with its own water target goes before the weather curve, and the curve, which
// needs a valid outdoor reading, before the fixed setting. The heating mode then adjusts the
// result.
std::int32_t waterSetpoint(Controller& c) {
    const auto& svc = c.ctx.settings.service;
    const auto& u = c.ctx.settings.user;
    auto& plant = c.ctx.plant;
    std::int32_t w;
    if (c.ctx.schedule.scheduleActive && c.ctx.schedule.activePeriod.USE_TWATER) {
        w = c.ctx.schedule.activePeriod.TWATER;
        plant.controlFlags &= ~runtime::kFlagWeatherCurve;
    } else if (u.USE_WHETHER && isValidTemp(plant.outdoorTemp)) {
        w = std::clamp(
            weatherCurve(u.WHETH_AIR_LOW, u.WHETH_WAT_LOW, u.WHETH_AIR, u.WHETH_WAT, plant.outdoorTemp), 60,
            90);
        plant.controlFlags |= runtime::kFlagWeatherCurve;
    } else {
        w = u.TWAT_UST;
        plant.controlFlags &= ~runtime::kFlagWeatherCurve;
    }
    // Taken before the hot-water adjustments below, so it holds the bare curve value, or 255 when
    // the curve is not in use.
    plant.waterTarget = (plant.controlFlags & runtime::kFlagWeatherCurve) ? w : 255;

    if (u.HEAT_MODE == settings::heatModeDhwOnly) {
        // The tank can raise the set-point here but not lower it. The + 5 rounds the tenths: a
        // gain of 12 and a tank at 48 °C add (576 + 5) / 10 = 58.
        if (isValidTemp(plant.dhwTemp))
            w = std::max(w, u.TDHW_UST + svc.dhwTargetOffset + (svc.dhwTargetGain * plant.dhwTemp + 5) / 10);
        w = std::min(w, 80);
    } else if (u.HEAT_MODE == settings::heatModeDhwPriority &&
               (plant.controlFlags & runtime::kFlagDhwPriorityDemand)) {
        // Returning here skips the 85 °C cap below.
        return std::max(w, 80);
    }
    if (u.USE_HYDROSEP && !plant.heatingPumpOn && !plant.dhwPumpOn && !c.st.valves[0].valveDemand &&
        !c.st.valves[1].valveDemand)
        w = std::min(w, 85);
    return w;
}

BurningDemand burningRegulation(Controller& c, std::int32_t low, std::int32_t high) {
    const auto& svc = c.ctx.settings.service;
    const auto& u = c.ctx.settings.user;
    auto& plant = c.ctx.plant;
    auto& regs = c.st.regulators;
    BurningDemand r;

    // This error is in whole degrees, the room and water errors in quarter degrees. Above 100 the
    // output jumps to the maximum without a regulator step, so the integration countdown stands
    // still meanwhile.
    const std::int32_t eGas = svc.GAS_MAX - plant.fluegasTemp;
    if (eGas > 100)
        regs.gas.out = high * 256;
    else
        regulatorStep(regs.gas, svc, eGas, nullptr, low, high);

    const bool scheduled = c.ctx.schedule.scheduleActive != 0;
    r.roomActive = !u.USE_HYDROSEP && isValidTemp(plant.roomTemp) &&
                   u.HEAT_MODE != settings::heatModeDhwOnly &&
                   !(u.HEAT_MODE == settings::heatModeDhwPriority &&
                     (plant.controlFlags & runtime::kFlagDhwPriorityDemand)) &&
                   !(scheduled && !c.ctx.schedule.activePeriod.USE_TAIR);
    r.roomTarget =
        scheduled && c.ctx.schedule.activePeriod.USE_TAIR ? c.ctx.schedule.activePeriod.TAIR : u.TAIR_UST;
    if (r.roomActive) {
        const std::int32_t e = r.roomTarget * 4 - static_cast<std::int16_t>(plant.roomTempQ);
        if (e > 12)
            regs.room.out = high * 256;
        else
            regulatorStep(regs.room, svc, e, nullptr, low, high);
    }

    r.waterTarget = waterSetpoint(c);
    // With a target of 70 and water at 64 °C the error is 280 - 256 = 24 quarter degrees; above
    // 20, that is 5 °C, full output is asked for at once.
    const std::int32_t eWater = r.waterTarget * 4 - static_cast<std::int16_t>(plant.waterTempQ);
    if (eWater > 20)
        regs.water.out = high * 256;
    else
        regulatorStep(regs.water, svc, eWater, &c.st.waterTrend, low, high);

    // An inactive room regulator was not stepped in this cycle, so its old output must stay out of
    // the comparison.
    r.demand = r.roomActive ? selectLowest(regs.gas, regs.room, &regs.water)
                            : selectLowest(regs.gas, regs.water, nullptr);
    return r;
}

void saFanRegulation(Controller& c) {
    const auto& svc = c.ctx.settings.service;
    const auto& u = c.ctx.settings.user;
    auto& plant = c.ctx.plant;
    auto& regs = c.st.regulators;

    const std::int32_t w = waterSetpoint(c);
    const std::int32_t eW = w * 4 - static_cast<std::int16_t>(plant.waterTempQ);
    const std::int32_t eG = svc.SA_GAS_LIM - plant.fluegasTemp;

    // The fan ceiling climbs from the light-up speed to 100 % while the ramp slot runs down.
    const std::int64_t r = c.ctx.countdowns.remaining(runtime::kSlotRevive);
    const std::int64_t t = std::max<std::int64_t>(static_cast<std::int64_t>(svc.SA_BLOW_TIME) * 60, 1);
    const std::int64_t rise = 100 - static_cast<std::int64_t>(u.SA_FAN_BUP);
    // Rounded up, so the ceiling never runs ahead of the ramp. With SA_FAN_BUP 40 and a 120 s
    // ramp, 120 s left give q = 60 and a ceiling of 40, 60 s give 70 and 0 s give 100. More time
    // left than the ramp lasts falls back to SA_FAN_BUP.
    const std::int64_t q = (r * rise + t - 1) / t;
    const std::int32_t ceiling = q <= rise ? static_cast<std::int32_t>(100 - q) : u.SA_FAN_BUP;
    // One below the minimum, so that the regulators can reach a value which the check below turns
    // into a stopped fan.
    const std::int32_t low = svc.SA_FAN_MIN - 1;

    if (eW > 20)
        regs.saWater.out = ceiling * 256;
    else
        regulatorStep(regs.saWater, svc, eW, &c.st.waterTrend, low, ceiling);
    if (eG > 100)
        regs.gas.out = ceiling * 256;
    else
        regulatorStep(regs.gas, svc, eG, nullptr, low, ceiling);

    std::int32_t f = (selectLowest(regs.gas, regs.saWater, nullptr) + 128) / 256;
    // Stops the fan once the water is 5 °C above its target (20 quarter degrees) or the flue gas
    // more than 50 degrees above its limit, whatever the regulators ask for.
    if (eW <= -20 || eG < -50 || f < svc.SA_FAN_MIN)
        f = 0;
    plant.burnerPower = f;
    fanCommand(c, f);
}

void augerFeed(Controller& c, std::int32_t demand) {
    const auto& svc = c.ctx.settings.service;
    const auto& u = c.ctx.settings.user;
    const std::int32_t fuel = fuelIndex(u);
    const AugerTiming t = augerTiming(demand, svc.WORM_PERIOD[fuel], svc.WORM100[fuel], u.WORM_CORR[fuel]);
    if (!t.feed) {
        c.ctx.auger.stopAuger();
        return;
    }
    c.ctx.auger.startAuger(t.on, t.off, runtime::AugerPulse::kEndless);
}

void fanCommand(Controller& c, std::int32_t f) {
    const auto& svc = c.ctx.settings.service;
    const auto& u = c.ctx.settings.user;
    auto& plant = c.ctx.plant;
    const std::int32_t m = u.BURN_MODE == settings::burnModeSemiAutomatic ? svc.SA_FAN_MIN : svc.FAN_MIN;
    plant.fanPower = f >= m ? f : 0;
    if (plant.fanPower == 0) {
        plant.exhaustFanPower = 0;
        return;
    }
    switch (u.EXFAN_MODE) {
    case 1:
        plant.exhaustFanPower = std::max(u.EXFAN_UST, m);
        break;
    case 2:
        // Scales the exhaust fan from m up to EXFAN_UST while the main fan goes from m to 100.
        // With m 20, EXFAN_UST 60 and the fan at 60 this gives 20 + (40 * 40 + 40) / 80 = 40.
        if (u.EXFAN_UST - m < 1)
            plant.exhaustFanPower = m;
        else
            plant.exhaustFanPower =
                m + ((plant.fanPower - m) * (u.EXFAN_UST - m) + (100 - m) / 2) / (100 - m);
        break;
    default:
        plant.exhaustFanPower = 0;
        break;
    }
}

std::int32_t fanCurveFor(const Controller& c, std::int32_t power) {
    const auto& u = c.ctx.settings.user;
    const std::int32_t fuel = fuelIndex(u);
    return fanCurve(power, u.FAN_MIN[fuel], u.FAN_MAX[fuel], c.ctx.settings.service.POWER_MIN);
}

} // namespace control
