/*
 * Compares and stores under one lock, so two callers setting the same new mode at once cause a
 * single change request.
 */
#include "control/BurnMode.h"

#include "control/Controller.h"

namespace control {

bool storeBurnMode(Controller& controller, std::int32_t burnMode) {
    runtime::PlantLockGuard lock(controller.ctx);
    std::int32_t& stored = controller.ctx.settings.user.BURN_MODE;
    if (stored == burnMode)
        return false;
    stored = burnMode;
    controller.request(StateRequest::BurnModeChanged);
    return true;
}

} // namespace control
