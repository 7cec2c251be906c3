#pragma once

#include "control/Controller.h"

#include <cstdint>

namespace control {

// The flue-gas temperature that counts as fire present.
std::int32_t flameThreshold(const Controller& c);

// The combustion step of automatic operation (auger and fan).
void automaticStep(Controller& c);
// The combustion step of semi-automatic operation (fan only, fuel loaded by hand).
void semiAutomaticStep(Controller& c);

// Applies a state request; the caller holds plantLock.
bool applyStateRequest(Controller& c, StateRequest r);

} // namespace control
