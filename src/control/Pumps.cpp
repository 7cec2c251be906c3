/*
 * Decides each cycle which of the heating, hot-water and circulation pumps run. pumpStep takes the
 * cases by urgency: overheating or an unknown water temperature, then frost and idle behaviour in
 * the stopped state, then distribution by HEAT_MODE. Between an on and an off threshold the pump
 * fields are left untouched, so last cycle's values serve as the hysteresis memory and must not be
 * reset beforehand. dhwIdleWatch reads the hot-water pump's state and raises the flag on which
 * combustion pauses in hot-water-only operation.
 */
#include "control/Pumps.h"

#include <algorithm>

namespace control {
namespace {

using namespace runtime;

void setPumps(PlantState& p, std::int32_t heating, std::int32_t dhw, std::int32_t circ) {
    p.heatingPumpOn = heating;
    p.dhwPumpOn = dhw;
    p.circPumpOn = circ;
}

// The boiler-circuit pump: simply on without a separator; behind one it follows the room temperature.
void heatingPumpRule(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    if (!u.USE_HYDROSEP || !isValidTemp(p.roomTemp) ||
        (c.ctx.schedule.scheduleActive && !c.ctx.schedule.activePeriod.USE_TAIR)) {
        p.heatingPumpOn = 1;
        return;
    }
    // With a target of 21 and AIR_HYST at 1, the pump stops at 21 and starts again at 20.
    const std::int32_t target = c.ctx.schedule.scheduleActive ? c.ctx.schedule.activePeriod.TAIR : u.TAIR_UST;
    if (p.roomTemp >= target)
        p.heatingPumpOn = 0;
    else if (p.roomTemp <= target - c.ctx.settings.service.AIR_HYST)
        p.heatingPumpOn = 1;
}

void distributeHeat(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    const auto& s = c.ctx.settings.service;
    const bool dhwValid = isValidTemp(p.dhwTemp);
    switch (u.HEAT_MODE) {
    case 2: // parallel pumps
        heatingPumpRule(c);
        // The empty branches keep the pump as it is. With TDHW_UST at 50 it starts at a tank
        // temperature of 45 or below, given water at least 2 degrees warmer, and stops at 50 or
        // once the water is no warmer than the tank.
        if (!dhwValid || p.waterTemp <= p.dhwTemp)
            p.dhwPumpOn = 0;
        else if (p.waterTemp < p.dhwTemp + 2)
            ;
        else if (p.dhwTemp >= u.TDHW_UST)
            p.dhwPumpOn = 0;
        else if (p.dhwTemp > u.TDHW_UST - 5)
            ;
        else
            p.dhwPumpOn = 1;
        break;
    case 3: { // hot water only
        p.heatingPumpOn = 0;
        // Near the limit the tank takes the boiler's surplus heat whatever its own temperature.
        // With TWAT_UST at 70 the pump is forced on at 85 and, once on, keeps running above 83;
        // from 75 upwards the cap of 90 applies.
        const std::int32_t limit = std::min(u.TWAT_UST + 15, 90);
        if (!dhwValid || p.waterTemp >= limit)
            p.dhwPumpOn = 1;
        else if (p.waterTemp > limit - 2 && p.dhwPumpOn)
            ;
        else if (p.dhwTemp >= u.TDHW_UST || p.waterTemp <= p.dhwTemp)
            p.dhwPumpOn = 0;
        else if (p.dhwTemp > u.TDHW_UST - s.DHW_HYST || p.waterTemp < p.dhwTemp + 2)
            ;
        else
            p.dhwPumpOn = 1;
        break;
    }
    case 1: { // hot-water priority
        // Loading starts once the tank has dropped by DHW_HYST and goes on up to TDHW_UST, with
        // the heating pump off throughout. An invalid tank reading never counts as low, so heating
        // is not blocked by a missing sensor.
        const bool tankLow = dhwValid && p.dhwTemp <= u.TDHW_UST - s.DHW_HYST;
        if (!dhwValid) {
            heatingPumpRule(c);
            p.dhwPumpOn = 0;
        } else if (p.waterTemp >= p.dhwTemp + 2) {
            if (p.dhwTemp >= u.TDHW_UST) {
                heatingPumpRule(c);
                p.dhwPumpOn = 0;
            } else if (tankLow) {
                p.heatingPumpOn = 0;
                p.dhwPumpOn = 1;
            } else if (p.dhwPumpOn) {
                p.heatingPumpOn = 0; // the tank keeps loading up to its target
            } else {
                heatingPumpRule(c);
            }
        } else if (p.waterTemp <= p.dhwTemp) {
            p.dhwPumpOn = 0;
            if (tankLow)
                p.heatingPumpOn = 0; // the boiler heats up for the tank first
            else
                heatingPumpRule(c);
        } else if (p.dhwPumpOn || tankLow) {
            p.heatingPumpOn = 0;
        } else {
            heatingPumpRule(c);
        }
        if (p.dhwPumpOn)
            p.controlFlags |= kFlagDhwPriorityDemand;
        else
            p.controlFlags &= ~kFlagDhwPriorityDemand;
        break;
    }
    default: // heating only
        heatingPumpRule(c);
        p.dhwPumpOn = 0;
        break;
    }
}

// Behind a separator the pump follows the boiler water and starts when it is hot. Without one it
// follows the return and starts when that is cold, while an invalid return reading stops it.
void circulationPump(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    if (u.USE_HYDROSEP) {
        if (p.waterTemp >= u.TRC_HSEP_ON)
            p.circPumpOn = 1;
        else if (p.waterTemp <= u.TRC_HSEP_OFF)
            p.circPumpOn = 0;
        return;
    }
    if (!u.USE_RECIRC || !isValidTemp(p.returnTemp) || p.returnTemp >= u.TRECIRC_OFF)
        p.circPumpOn = 0;
    else if (p.returnTemp <= u.TRECIRC_ON)
        p.circPumpOn = 1;
}

void thresholdAndDistribution(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    const auto& s = c.ctx.settings.service;
    // Without a separator and with TPUMPS_ON at 40, heat is given away from 40 on and withheld
    // from 38 down; at 39 the latch keeps its last state.
    const std::int32_t offLevel = u.USE_HYDROSEP ? u.TPUMPS_ON_HSEP - 2 : u.TPUMPS_ON - 2;
    if (p.waterTemp <= offLevel)
        c.st.pumpLatch = false;
    else if (p.waterTemp >= u.TPUMPS_ON)
        c.st.pumpLatch = true;
    if (c.st.pumpLatch) {
        distributeHeat(c);
        return;
    }
    // The boiler is too cold to give heat away.
    p.heatingPumpOn = 0;
    p.dhwPumpOn = 0;
    // No pump runs here, yet the demand flag still follows the tank, with DHW_HYST as its dead
    // band.
    if (u.HEAT_MODE == settings::heatModeDhwPriority) {
        if (!isValidTemp(p.dhwTemp) || p.dhwTemp >= u.TDHW_UST)
            p.controlFlags &= ~kFlagDhwPriorityDemand;
        else if (p.dhwTemp <= u.TDHW_UST - s.DHW_HYST)
            p.controlFlags |= kFlagDhwPriorityDemand;
    }
}

} // namespace

void pumpStep(Controller& c) {
    auto& p = c.ctx.plant;
    auto& st = c.st;
    const auto& u = c.ctx.settings.user;
    const bool waterValid = isValidTemp(p.waterTemp);

    if (waterValid && p.waterTemp >= 92)
        st.pumpOverheatLatch = true;
    else if (p.waterTemp <= 90)
        st.pumpOverheatLatch = false;
    // All pumps run to carry heat off, also when the water temperature is unknown. This comes
    // before every other rule.
    if (st.pumpOverheatLatch || (p.faults & (kFaultEmergencyThermostat | kFaultOverheat)) || !waterValid) {
        setPumps(p, 1, 1, 1);
        return;
    }

    if (p.burnState == kStateStop) {
        // Tested before the run-on and the idle modes, so frost starts the heating pump even where
        // PUMPS_IDLE_MODE keeps all pumps off.
        if (p.waterTemp <= 6)
            st.frostLatch = true;
        else if (p.waterTemp >= 8)
            st.frostLatch = false;
        if (st.frostLatch) {
            p.heatingPumpOn = 1;
            p.circPumpOn = u.USE_HYDROSEP ? 1 : 0;
            return;
        }
        if (!c.ctx.countdowns.isRunning(kSlotPumpRunOn)) {
            switch (u.PUMPS_IDLE_MODE) {
            case 1:
                if (u.HEAT_MODE == settings::heatModeDhwOnly)
                    setPumps(p, 0, 1, 0);
                else if (u.USE_HYDROSEP)
                    setPumps(p, 0, 0, 1);
                else
                    setPumps(p, 1, 0, 0);
                return;
            case 2:
                setPumps(p, 0, 0, 0);
                return;
            default:
                if (!u.USE_HYDROSEP) {
                    p.circPumpOn = 0;
                    thresholdAndDistribution(c);
                    return;
                }
                break;
            }
        }
    } else {
        // Re-armed every running cycle, so the run-on counts from the moment of stopping.
        c.ctx.countdowns.arm(
            kSlotPumpRunOn,
            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>(c.ctx.settings.service.PUMPS_TOUT) * 60, 0, INT32_MAX)));
    }
    circulationPump(c);
    thresholdAndDistribution(c);
}

// The latch means that the idle countdown has been armed. With TDHW_UST at 50 it is armed once the
// tank is above 45 with its pump off; a drop to 45 cancels it, and running out sets the flag until
// such a drop or an invalid reading.
void dhwIdleWatch(Controller& c) {
    auto& p = c.ctx.plant;
    auto& st = c.st;
    const auto& u = c.ctx.settings.user;
    if (!isValidTemp(p.dhwTemp)) {
        p.controlFlags &= ~kFlagDhwIdleTimeout;
        st.dhwIdleLatch = false;
        return;
    }
    if (!st.dhwIdleLatch) {
        p.controlFlags &= ~kFlagDhwIdleTimeout;
        if (p.dhwPumpOn || p.dhwTemp <= u.TDHW_UST - 5)
            return;
        c.ctx.countdowns.arm(
            kSlotDhwIdle,
            static_cast<std::int32_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>(c.ctx.settings.service.DHWFALL_TOUT) * 60, 0, INT32_MAX)));
        st.dhwIdleLatch = true;
    }
    if (p.dhwTemp <= u.TDHW_UST - 5) {
        st.dhwIdleLatch = false;
        p.controlFlags &= ~kFlagDhwIdleTimeout;
        return;
    }
    if (!c.ctx.countdowns.isRunning(kSlotDhwIdle))
        p.controlFlags |= kFlagDhwIdleTimeout;
}

} // namespace control
