#pragma once

#include "settings/Settings.h"

#include <cstdint>

namespace control {

// The water-temperature trend: the signed number of seconds the water needed for its last half-degree step
// (positive rising), growing while the water stands still; kNoTrend when nothing moved for `limit` seconds.
struct WaterTrend {
    static constexpr std::int32_t kNoTrend = 0x7FFF;

    std::int32_t valid = 0;
    std::int32_t reference = 0; // quarter degrees
    std::int32_t count = 0;     // cycles since the last accepted change
    std::int32_t changes = 0;   // consecutive cycles with a deviation
    std::int32_t out = kNoTrend;
    std::int32_t limit = 100;
};

// Called once a second with the water temperature in quarter degrees (or an error code).
void updateWaterTrend(WaterTrend& trend, std::int32_t waterTempQ);

// A PID regulator in percent × 256. The gains are service settings named by the instance; the fixed
// multipliers and the integration period give each instance its character.
struct Regulator {
    using Gain = std::int32_t settings::ServiceSettings::*;

    Gain kp = nullptr;
    Gain ki = nullptr;
    Gain kd = nullptr;
    std::int32_t mulP = 1;
    std::int32_t divI = 1;
    std::int32_t mulD = 1;
    std::int32_t p = 0;
    std::int32_t iCommitted = 0;
    std::int32_t d = 0;
    std::int32_t iCandidate = 0;
    std::int32_t out = 0;
    std::uint8_t countdown = 0;
    std::uint8_t period = 1;
};

// The four instances with their fixed parameters, as set up at start-up.
struct Regulators {
    Regulator saWater;
    Regulator water;
    Regulator gas; // shared by automatic and semi-automatic burning
    Regulator room;
};
Regulators makeRegulators();

// One step with the given error; low and high are percent. trend may be null (no derivative).
void regulatorStep(Regulator& r, const settings::ServiceSettings& gains, std::int32_t error,
                   const WaterTrend* trend, std::int32_t low, std::int32_t high);

// The smallest output wins (a later one only when strictly smaller) and only the winner's integral advances.
// c may be null. Returns the winner's output.
std::int32_t selectLowest(Regulator& a, Regulator& b, Regulator* c);

} // namespace control
