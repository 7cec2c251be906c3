#pragma once

#include "settings/Settings.h"

#include <cstdint>

namespace settings {

// The row whose rated power is POWER, or nullptr when no boiler size has it.
const PowerModel* findPowerModel(std::int32_t POWER);

// The installer's choice of boiler size: copies the row into POWER, WORM_PERIOD, WORM100 and the service
// FAN_MIN; every other service field stays.
void applyPowerModel(ServiceSettings& service, const PowerModel& model);

} // namespace settings
