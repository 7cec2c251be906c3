/*
 * Compares before writing, so storing the mode already in force does not throw a running
 * combustion state back to its start.
 */
#include "control/BurnModeChange.h"

#include "control/Combustion.h"

namespace control {

bool storeBurnMode(Controller& c, std::int32_t mode) {
    runtime::PlantLockGuard lock(c.ctx);
    auto& user = c.ctx.settings.user;
    if (user.BURN_MODE == mode)
        return false;
    user.BURN_MODE = mode;
    applyStateRequest(c, StateRequest::BurnModeChanged);
    return true;
}

} // namespace control
