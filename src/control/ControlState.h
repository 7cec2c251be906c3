#pragma once

#include "control/Regulator.h"

#include <array>
#include <cstdint>

namespace control {

// Where a mixing valve's drive is: a full closing run first (unless the valve is known to be closed), then
// round after round of an interval followed by one pulse.
enum class DrivePhase { Start, ClosingRun, ArmInterval, Waiting, Pulse };

// One mixing valve's working state.
struct ValveState {
    std::int32_t lastMode = 0;
    bool closedKnown = false; // driven fully closed and not opened since
    DrivePhase drivePhase = DrivePhase::Start;
    bool valveDemand = false; // the valve's circuit wants heat
    std::int32_t curveTarget = 255;
};

// The steps of ignition: count the attempts, start one (the ignition feed), wait for the feed, note the flue
// gas and arm the attempt's time, watch it run out.
enum class IgnitionStep { Start, Attempt, Feeding, ArmWatch, Watch };

// The steps of keeping the fire while the burner is held: wait for the flue gas to fall, then feed to keep
// it alive through the interval, fill the burner, and warm the chimney.
enum class KeepFireStep { Start, Interval, Prefill, WarmUp };

// Everything the control cycle remembers between cycles, guarded by plantLock.
struct ControlState {
    // Combustion.
    IgnitionStep ignitionStep = IgnitionStep::Start;
    KeepFireStep keepFireStep = KeepFireStep::Start;
    bool reviveArmed = false;    // the blow-up time runs
    bool saLightArmed = false;   // the semi-automatic light-up time runs
    std::int32_t burnerHeld = 0; // 0 or 1; the screens read it through a pointer
    bool overheatLatch = false;
    std::int32_t triesLeft = 0;
    std::int16_t gasAtStart = 0;
    std::int32_t savedState = 0; // state to return to after fuel loading
    bool saFadeArmed = false;

    // Regulation.
    Regulators regulators = makeRegulators();
    WaterTrend waterTrend;

    // Pumps and the hot-water idle watch.
    bool pumpOverheatLatch = false;
    bool frostLatch = false;
    bool pumpLatch = false;
    bool dhwIdleLatch = false;

    // Mixing valves 1 and 2.
    std::array<ValveState, 2> valves{};

    // Alarm sounds.
    bool faultSoundOn = false;
    std::int32_t hopperSoundPhase = 0;

    // The combustion state last written to the saved-state memory.
    std::int32_t lastSavedState = 0;
};

} // namespace control
