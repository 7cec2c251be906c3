#pragma once

#include "control/Controller.h"
#include "protocol/AlarmTexts.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace control {

// Sound resources of the alarms.
inline constexpr int kFaultAlarmSound = 245;  // looped while any fault lasts
inline constexpr int kHopperAlarmSound = 238; // once, repeated while the hopper lid is open

// The alarm screen's text of each fault and warning bit.
using protocol::kFaultTexts;
using protocol::kWarningTexts;

// Warning bits 1..8 from the readings (bit 0 belongs to the combustion step).
void warningStep(Controller& c);
// The fault word from the readings and the board's status inputs.
void faultStep(Controller& c);
// The fault alarm (looped) and the hopper-lid chime (about every 11 s).
void alarmSoundStep(Controller& c);

} // namespace control
