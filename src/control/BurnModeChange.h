#pragma once

#include "control/Controller.h"

#include <cstdint>

namespace control {

// Stores a new BURN_MODE and, when it differs from the one in force, makes the burn-mode change request in
// the same hold of plantLock, so that the control cycle never runs on the new mode with the old combustion
// state (a wood fire switched to automatic would otherwise start feeding pellets). Every writer of
// BURN_MODE from outside the control goes through here. Takes plantLock (callers that store further
// settings in the same step hold it already). Returns whether the mode changed; saving is the caller's.
bool storeBurnMode(Controller& c, std::int32_t mode);

} // namespace control
