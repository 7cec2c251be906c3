/*
 * Derives the warning bits, the fault bits and the alarm sounds from the plant's readings, the
 * settings and the board's status inputs. The warning and fault words stay in the plant between
 * calls, which gives the thresholds their hysteresis and lets faultStep recognise a new fault.
 * alarmSoundStep acts on the fault word faultStep stored, and keeps its own progress in the
 * controller's state.
 */
#include "control/Alarms.h"

namespace control {

using namespace runtime;

namespace {

void setBit(std::uint32_t& word, std::uint32_t bit, bool on) {
    if (on)
        word |= bit;
    else
        word &= ~bit;
}

} // namespace

void warningStep(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    const auto& s = c.ctx.settings.service;
    // Starting from the stored word preserves the bits this step does not compute.
    std::uint32_t w = p.warnings;

    if (u.BURN_MODE == settings::burnModeAutomatic && p.burnState != kStateStop &&
        isValidTemp(p.fluegasTemp)) {
        // With GAS_CLEAN at 200 the warning sets at 200 and clears below 175; from 175 to 199 it
        // stays as it was.
        if (p.fluegasTemp >= s.GAS_CLEAN)
            w |= kWarnFluegasHot;
        else if (p.fluegasTemp < s.GAS_CLEAN - 25)
            w &= ~kWarnFluegasHot;
    } else {
        w &= ~kWarnFluegasHot;
    }

    if (u.USE_LTWATW && isValidTemp(p.waterTemp)) {
        // With LOW_TWATW at 40 it sets at 40, clears at 45 and holds in between.
        if (p.waterTemp <= u.LOW_TWATW)
            w |= kWarnWaterCold;
        else if (p.waterTemp >= u.LOW_TWATW + 5)
            w &= ~kWarnWaterCold;
    } else {
        w &= ~kWarnWaterCold;
    }

    setBit(w, kWarnDhwSensor,
           !isValidTemp(p.dhwTemp) && u.HEAT_MODE >= settings::heatModeDhwPriority &&
               u.HEAT_MODE <= settings::heatModeDhwOnly);
    setBit(w, kWarnValve1Sensor,
           u.VLV1_MODE != settings::valveModeNotUsed && (u.VLV1_USEWATER || u.VLV1_USEWH) &&
               !isValidTemp(p.valve1WaterTemp));
    setBit(w, kWarnValve2Sensor,
           u.VLV2_MODE != settings::valveModeNotUsed && (u.VLV2_USEWATER || u.VLV2_USEWH) &&
               !isValidTemp(p.valve2WaterTemp));
    // Both valves share one air sensor, so either one using it is enough.
    setBit(w, kWarnValveAirSensor,
           ((u.VLV1_MODE != settings::valveModeNotUsed && u.VLV1_USEAIR) ||
            (u.VLV2_MODE != settings::valveModeNotUsed && u.VLV2_USEAIR)) &&
               !isValidTemp(p.valveAirTemp));
    setBit(w, kWarnOutdoorSensor,
           !isValidTemp(p.outdoorTemp) &&
               (u.USE_WHETHER || (u.VLV1_MODE != settings::valveModeNotUsed && u.VLV1_USEWH) ||
                (u.VLV2_MODE != settings::valveModeNotUsed && u.VLV2_USEWH)));
    setBit(w, kWarnMainsPhase, (p.boardStatus & kStatusMainsPhase) && p.boardVariant == kVariant2200);
    p.warnings = w;
}

void faultStep(Controller& c) {
    auto& p = c.ctx.plant;
    const auto& u = c.ctx.settings.user;
    // Manual mode drops all faults at once, including a held thermostat bit.
    if (u.BURN_MODE == settings::burnModeManual) {
        p.faults = 0;
        return;
    }
    std::uint32_t f = p.faults;
    setBit(f, kFaultOverheat, isValidTemp(p.waterTemp) && p.waterTemp > 96);
    setBit(f, kFaultWaterSensor, !isValidTemp(p.waterTemp));
    setBit(f, kFaultFluegasSensor, !isValidTemp(p.fluegasTemp));
    setBit(f, kFaultInverterOverheat, p.boardStatus & kStatusInverterOverheat);
    setBit(f, kFaultAugerJammed, p.boardStatus & kStatusAugerJammed);
    setBit(f, kFaultRoomSensorSeparator, u.USE_HYDROSEP && !isValidTemp(p.roomTemp));
    setBit(f, kFaultHeatingSensorSeparator, u.USE_HYDROSEP && !isValidTemp(p.heatingTemp));
    // A blown fuse also kills the thermostat input: keep the thermostat bit as it was until the fuse is back.
    if (p.boardStatus & kStatusFuseBlown) {
        f |= kFaultFuse;
    } else {
        f &= ~kFaultFuse;
        setBit(f, kFaultEmergencyThermostat, p.boardStatus & kStatusEmergencyThermostat);
    }
    // Only newly set bits notify: going from 0b01 to 0b11 leaves 0b10. This must precede the
    // store, which overwrites the old word.
    if ((f & ~p.faults) != 0)
        c.ctx.notifyUi();
    p.faults = f;
}

void alarmSoundStep(Controller& c) {
    auto& p = c.ctx.plant;
    auto& st = c.st;
    auto& sound = c.ctx.sound();
    if (p.faults != 0) {
        if (!st.faultSoundOn) {
            sound.play(kFaultAlarmSound, platform::SoundMode::Loop);
            st.faultSoundOn = true;
        }
        // Resetting the phase lets the hopper chime start afresh once the faults are gone.
        st.hopperSoundPhase = 0;
        return;
    }
    // The loop is stopped once; an open hopper waits for the next call.
    if (st.faultSoundOn) {
        sound.stopAll();
        st.faultSoundOn = false;
        return;
    }
    if (!(p.boardStatus & kStatusHopperOpen)) {
        st.hopperSoundPhase = 0;
        return;
    }
    if (st.hopperSoundPhase == 0) {
        sound.play(kHopperAlarmSound, platform::SoundMode::Once);
        c.ctx.countdowns.arm(kSlotHopperSound, 10);
        st.hopperSoundPhase = 1;
    }
    // The end of the countdown only resets the phase; the next call plays the chime again.
    if (st.hopperSoundPhase == 1 && !c.ctx.countdowns.isRunning(kSlotHopperSound))
        st.hopperSoundPhase = 0;
}

} // namespace control
