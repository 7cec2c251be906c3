/*
 * Finds a boiler size by exact rated power and copies a size's values into the caller's service
 * settings, in memory only.
 */
#include "settings/PowerModels.h"

namespace settings {

const PowerModel* findPowerModel(std::int32_t POWER) {
    for (const auto& m : powerModels)
        if (m.POWER == POWER)
            return &m;
    return nullptr;
}

void applyPowerModel(ServiceSettings& service, const PowerModel& model) {
    service.POWER = model.POWER;
    service.WORM_PERIOD = model.WORM_PERIOD;
    service.WORM100 = model.WORM100;
    service.FAN_MIN = model.FAN_MIN;
}

} // namespace settings
