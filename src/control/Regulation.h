#pragma once

#include "control/Controller.h"

#include <cstdint>

namespace control {

// The boiler water set-point W in °C for this cycle; also maintains plant.waterTarget and the weather-curve
// flag.
std::int32_t waterSetpoint(Controller& c);

struct BurningDemand {
    std::int32_t demand = 0; // percent × 256
    bool roomActive = false;
    std::int32_t roomTarget = 0;  // R, °C
    std::int32_t waterTarget = 0; // W, °C
};

// The regulation of the burning state: gas, room (when active) and water regulators, the smallest wins.
BurningDemand burningRegulation(Controller& c, std::int32_t low, std::int32_t high);

// The semi-automatic fan regulation: sets burnerPower and the fans.
void saFanRegulation(Controller& c);

// Sets the endless auger pattern for a demand in percent × 256; a running pattern is retuned.
void augerFeed(Controller& c, std::int32_t demand);

// Sets fanPower and exhaustFanPower from a fan percent.
void fanCommand(Controller& c, std::int32_t percent);

// The fan percent for a burner power percent with the selected fuel's fan range.
std::int32_t fanCurveFor(const Controller& c, std::int32_t power);

} // namespace control
