#pragma once

#include "protocol/FuelBlock.h"

#include <string>

namespace client {

// The fuel counters of GET_FUEL and RECORD_REFILL as people read them, or as one JSON object of the tools'
// JSON contract (schema tools/tevoctl/schemas/fuel.schema.json).
std::string fuelText(const protocol::FuelBlock& b);
std::string fuelJson(const protocol::FuelBlock& b);

// The inverter frequency of a WORM_SPEED setting, Hz.
double wormSpeedHz(int wormSpeed);

} // namespace client
