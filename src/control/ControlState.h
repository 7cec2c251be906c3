#pragma once

#include "control/Regulator.h"

#include <array>
#include <cstdint>

namespace control {

// One mixing valve's working state.
struct ValveState {
    std::int32_t lastMode = 0;
    std::int32_t closedKnown = 0; // driven fully closed and not opened since
    std::int32_t drivePhase = 0;  // 0 start, 1 closing run, 2 arm interval, 3 waiting, 4 pulse
    std::int32_t valveDemand = 0; // the valve's circuit wants heat
    std::int32_t curveTarget = 255;
};

// Everything the control cycle remembers between cycles, guarded by plantLock.
struct ControlState {
    // Combustion.
    std::int32_t subState = 0;
    std::int32_t burnerHeld = 0;
    std::int32_t overheatLatch = 0;
    std::int32_t triesLeft = 0;
    std::int16_t gasAtStart = 0;
    std::int32_t savedState = 0; // state to return to after fuel loading
    std::int32_t saFadeArmed = 0;

    // Regulation.
    Regulators regulators = makeRegulators();
    WaterTrend waterTrend;

    // Pumps and the hot-water idle watch.
    std::int32_t pumpOverheatLatch = 0;
    std::int32_t frostLatch = 0;
    std::int32_t pumpLatch = 0;
    std::int32_t dhwIdleLatch = 0;

    // Mixing valves 1 and 2.
    std::array<ValveState, 2> valves{};

    // Alarm sounds.
    std::int32_t faultSoundOn = 0;
    std::int32_t hopperSoundPhase = 0;

    // The combustion state last written to the saved-state memory.
    std::int32_t lastSavedState = 0;
};

} // namespace control
