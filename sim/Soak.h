#pragma once

#include "sim/Scenario.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A long run of the control core against the plant in virtual time, in a world that a seeded random generator
// makes busy: weather, hot-water draws, broken and mended sensors, link cuts, an emptied and refilled hopper,
// external stops, lid openings, blown fuses, and the owner changing settings and the weekly schedule, asking
// for starts and stops, topping the hopper up and lighting a stopped boiler again within hours, so that the
// boiler burns most of the run. After every simulated second the invariants below are checked.
enum class Invariant : int {
    AugerWithLidOpen,   // the auger is commanded while the hopper lid is open
    AugerWithStopFault, // ... or while a fault that stops the burner stands
    FanWithFuseOut,     // the blower is commanded while the fuse is blown
    PumpOffAbove95,     // a pump is off while the boiler water is above 95 °C
    WaterAboveLimit,    // the water is above the emergency limit while the control runs
    StateRequestLost,   // an accepted start or stop that the state does not follow
};
inline constexpr int kInvariantCount = 6;
std::string_view invariantName(Invariant i);

// The emergency thermostat's limit: the control must keep the water below it.
inline constexpr double kEmergencyLimitC = 100.0;

struct SoakReport {
    std::int64_t simulatedSeconds = 0;
    std::int64_t checks = 0; // invariant checks made (every invariant, every second)
    std::int64_t failed = 0;
    std::array<std::int64_t, kInvariantCount> failedBy{};
    std::vector<std::string> firstFailures; // the first few, with their moment
    std::int64_t worldEvents = 0;
    std::int64_t requests = 0;
    std::int64_t scheduleChanges = 0;
    std::int64_t secondsRunning = 0; // not stopped: igniting, burning, pausing...
    std::int64_t topUps = 0;         // the owner filled a hopper that was below half
    std::int64_t longestStopSeconds = 0;
    std::int64_t longestEmptyHopperSeconds = 0;
    double maxWaterC = 0;
};

// The world of a soak: its scenario (plant, start, the timed world commands).
Scenario soakScenario(int days, std::uint32_t seed);

SoakReport runSoak(int days, std::uint32_t seed);

std::string formatSoakReport(const SoakReport& report);

} // namespace sim
