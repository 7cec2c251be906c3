#pragma once

#include <cstdint>

namespace control {

class Controller;

// Stores a new BURN_MODE and makes the burn-mode change request in the same plantLock hold, so the control
// cycle never sees the new mode with the old combustion state (a wood fire switched to automatic would
// otherwise start feeding). A mode equal to the stored one changes nothing and makes no request. Returns
// whether the mode changed. Every writer of BURN_MODE goes through here.
bool storeBurnMode(Controller& controller, std::int32_t burnMode);

} // namespace control
