#pragma once

#include "control/Controller.h"

namespace control {

// One decision step of mixing valve 1 or 2 (n), once a second.
void valveStep(Controller& c, int n);

} // namespace control
