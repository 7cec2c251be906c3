#pragma once

#include "control/Controller.h"

namespace control {

// The three pumps: protection first (overheating, faults, missing water sensor, frost), then the idle rules
// of a stopped boiler, then the distribution of heat by the heating mode.
void pumpStep(Controller& c);

// Whether the hot-water tank has idled near its target for DHWFALL_TOUT minutes (controlFlags bit 0).
void dhwIdleWatch(Controller& c);

} // namespace control
