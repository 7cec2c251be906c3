/*
 * Copies the plant's live readings, the user and service settings and the valve control results
 * into one StatusReport, packing on/off states into bit words. File-local helpers build the two
 * valve blocks and the output word. stateWords uses the same fault and warning encoders as the
 * report, so a state event and a report agree on the bits.
 */
#include "net/StatusSnapshot.h"

#include <mutex>

namespace net {
namespace {

// The three use switches become bits of one flags word, where any non-zero setting counts as on;
// the other values pass through unchanged.
protocol::ValveBlock valveBlock(std::int32_t mode, std::int32_t useWater, std::int32_t useAir,
                                std::int32_t useCurve, std::int32_t water, std::int32_t air,
                                std::int32_t watlFl, std::int32_t airlFl, std::int32_t wathFl,
                                std::int32_t airhFl, std::int32_t watlCh, std::int32_t airlCh,
                                std::int32_t wathCh, std::int32_t airhCh, std::int32_t step,
                                std::int32_t interval, std::int32_t topen) {
    const std::int32_t flags = (useWater ? protocol::valveUseWater : 0) |
                               (useAir ? protocol::valveUseAir : 0) |
                               (useCurve ? protocol::valveUseCurve : 0);
    // The block is filled by position, so this order must match the order of ValveBlock's fields.
    // The values share one type, so the compiler would not notice a swapped pair.
    return {mode,   flags,  water,  air,    watlFl, airlFl,   wathFl, airhFl,
            watlCh, airlCh, wathCh, airhCh, step,   interval, topen};
}

std::uint16_t outputWord(const runtime::PlantState& p) {
    std::uint32_t w = 0;
    w |= p.heatingPumpOn ? protocol::outputHeatingPump : 0;
    w |= p.dhwPumpOn ? protocol::outputDhwPump : 0;
    w |= p.circPumpOn ? protocol::outputCircPump : 0;
    // The valve outputs already are bits in their report positions; the mask keeps any other bits
    // of the value out of the word.
    w |= p.valveOutputs & protocol::outputValveMask;
    w |= p.augerOn ? protocol::outputAuger : 0;
    // Fan power is an amount, not a switch: any value other than 0 sets the bit.
    w |= p.fanPower != 0 ? protocol::outputFan : 0;
    w |= p.exhaustFanPower != 0 ? protocol::outputExhaustFan : 0;
    return static_cast<std::uint16_t>(w);
}

} // namespace

protocol::StatusReport buildStatusReport(runtime::AppContext& ctx, const control::ControlState& control) {
    const runtime::PlantState& p = ctx.plant;
    const settings::UserSettings& u = ctx.settings.user;
    const settings::ServiceSettings& s = ctx.settings.service;
    protocol::StatusReport r;
    r.fluegasTemp = p.fluegasTemp;
    r.waterTemp = p.waterTemp;
    r.roomTemp = p.roomTemp;
    r.outdoorTemp = p.outdoorTemp;
    r.returnTemp = p.returnTemp;
    r.coldJunctionTemp = p.coldJunctionTemp;
    r.heatingTemp = p.heatingTemp;
    r.dhwTemp = p.dhwTemp;
    r.valve1WaterTemp = p.valve1WaterTemp;
    r.valveAirTemp = p.valveAirTemp;
    r.valve2WaterTemp = p.valve2WaterTemp;
    r.faultWord = protocol::faultWord(p.faults);
    r.warningWord = protocol::warningWord(p.warnings);
    r.burnerPower = p.burnerPower;
    r.burnState = p.burnState;
    r.BURN_MODE = u.BURN_MODE;
    r.FUEL = u.FUEL;
    r.HEAT_MODE = u.HEAT_MODE;
    r.USE_HYDROSEP = u.USE_HYDROSEP;
    r.POW_UST_MIN = u.POW_UST_MIN;
    r.POW_UST = u.POW_UST;
    r.TWAT_UST = u.TWAT_UST;
    r.TAIR_UST = u.TAIR_UST;
    r.waterTarget = p.waterTarget;
    for (std::size_t i = 0; i < 3; ++i) {
        r.FAN_MIN[i] = u.FAN_MIN[i];
        r.FAN_MAX[i] = u.FAN_MAX[i];
        r.WORM_CORR[i] = u.WORM_CORR[i];
        r.KEEP_WORM_CORR[i] = u.KEEP_WORM_CORR[i];
    }
    r.MAX_TSENS_CORR = s.MAX_TSENS_CORR;
    r.WORM_CORR_MAX = s.WORM_CORR_MAX;
    r.POWER_MIN = s.POWER_MIN;
    // Both setting groups have a FAN_MIN. The user's has three entries and is copied in the loop
    // above; the service one is a single value and needs its own name in the report.
    r.serviceFanMin = s.FAN_MIN;
    r.FAN100 = s.FAN100;
    r.PUMPS_IDLE_MODE = u.PUMPS_IDLE_MODE;
    r.TPUMPS_ON = u.TPUMPS_ON;
    r.TPUMPS_ON_HSEP = u.TPUMPS_ON_HSEP;
    r.TDHW_UST = u.TDHW_UST;
    r.USE_RECIRC = u.USE_RECIRC;
    r.TRECIRC_ON = u.TRECIRC_ON;
    r.TRECIRC_OFF = u.TRECIRC_OFF;
    r.TRC_HSEP_ON = u.TRC_HSEP_ON;
    r.TRC_HSEP_OFF = u.TRC_HSEP_OFF;
    r.EXFAN_MODE = u.EXFAN_MODE;
    r.EXFAN_UST = u.EXFAN_UST;
    r.USE_WHETHER = u.USE_WHETHER;
    r.WHETH_WAT_LOW = u.WHETH_WAT_LOW;
    r.WHETH_AIR_LOW = u.WHETH_AIR_LOW;
    r.WHETH_WAT = u.WHETH_WAT;
    r.WHETH_AIR = u.WHETH_AIR;
    // The arguments follow valveBlock's parameters by position; the USEWH setting is the one that
    // becomes the valveUseCurve bit.
    r.valves[0] =
        valveBlock(u.VLV1_MODE, u.VLV1_USEWATER, u.VLV1_USEAIR, u.VLV1_USEWH, u.VLV1_WATER, u.VLV1_AIR,
                   u.VLV1_WATL_FL, u.VLV1_AIRL_FL, u.VLV1_WATH_FL, u.VLV1_AIRH_FL, u.VLV1_WATL_CH,
                   u.VLV1_AIRL_CH, u.VLV1_WATH_CH, u.VLV1_AIRH_CH, u.VLV1_STEP, u.VLV1_INT, u.VLV1_TOPEN);
    r.valves[1] =
        valveBlock(u.VLV2_MODE, u.VLV2_USEWATER, u.VLV2_USEAIR, u.VLV2_USEWH, u.VLV2_WATER, u.VLV2_AIR,
                   u.VLV2_WATL_FL, u.VLV2_AIRL_FL, u.VLV2_WATH_FL, u.VLV2_AIRH_FL, u.VLV2_WATL_CH,
                   u.VLV2_AIRL_CH, u.VLV2_WATH_CH, u.VLV2_AIRH_CH, u.VLV2_STEP, u.VLV2_INT, u.VLV2_TOPEN);
    r.gsmNumbersAllowed = ctx.gsmNumbersAllowed.load() ? 1 : 0;
    r.USE_LTWATW = u.USE_LTWATW;
    r.LOW_TWATW = u.LOW_TWATW;
    r.CHIMN_TOFF = u.CHIMN_TOFF;
    r.CHIMN_TON = u.CHIMN_TON;
    r.TAIR_CORR = u.TAIR_CORR;
    r.TOAIR_CORR = u.TOAIR_CORR;
    r.TVAIR_CORR = u.TVAIR_CORR;
    r.outputWord = outputWord(p);
    // The conditions come from three places: a flag of the context, the control state, and one bit
    // of the plant's control flags.
    r.conditionWord = (ctx.expansionPresent.load() ? protocol::conditionExpansionPresent : 0) |
                      (control.burnerHeld ? protocol::conditionBurnerHeld : 0) |
                      ((p.controlFlags & runtime::kFlagWeatherCurve) ? protocol::conditionWeatherCurve : 0);
    {
        // The block releases the lock as soon as the switch is copied. Code that took plantLock
        // while holding scheduleLock would reverse the order used here and could deadlock.
        std::lock_guard lock(ctx.scheduleLock);
        r.scheduleEnable = ctx.thermostat.ENABLE;
    }
    const schedule::ScheduleState& sch = ctx.schedule;
    // With no active schedule, scheduleBits, periodAir and periodWater keep the values a new
    // StatusReport starts with.
    if (sch.scheduleActive) {
        const schedule::ThermostatPeriod& a = sch.activePeriod;
        r.scheduleBits = protocol::scheduleInForce | (a.USE_TAIR ? protocol::scheduleUsesAir : 0) |
                         (a.USE_TWATER ? protocol::scheduleUsesWater : 0) |
                         (a.PAUSE ? protocol::schedulePause : 0);
        // An air temperature the period does not use is replaced by notInForce. The water
        // temperature is copied either way, and the scheduleUsesWater bit tells whether it
        // applies.
        r.periodAir = a.USE_TAIR ? a.TAIR : protocol::notInForce;
        r.periodWater = a.TWATER;
    }
    r.curveTarget = {control.valves[0].curveTarget, control.valves[1].curveTarget};
    return r;
}

std::uint32_t stateWords(const runtime::PlantState& plant) {
    // The warning word is widened before the shift so that it moves within an unsigned 32-bit
    // value: fault word 0x0005 and warning word 0x0002 give 0x00020005.
    return protocol::faultWord(plant.faults) | (std::uint32_t{protocol::warningWord(plant.warnings)} << 16);
}

} // namespace net
