#pragma once

#include "platform/Clock.h"
#include "sim/PlantModel.h"
#include "sim/WorldCommand.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A change to the world at a moment of the run.
struct ScenarioEvent {
    std::int64_t atMs = 0;
    WorldCommand command;
    int line = 0; // where the scenario says it
};

// A time-warp run as a small text file: its length, the installation, the world at the start, settings that
// differ from the factory ones, and timed events. Every line is one statement; "#" starts a comment.
//
//   duration 24h                  run length (default 24h)
//   every 1m                      one CSV row per this much simulated time (default 1m)
//   seed 7                        sensor noise (default 1)
//   variant 1100                  board variant 1000, 1100 or 2200 (default 1100)
//   start 2024-01-15 06:00        local date and time at the start (default 2024-01-15 00:00, a Monday)
//   plant power 25                boiler size 15, 25, 40, 63 or 100 kW; also the installer's POWER
//   plant fuel 1                  fuel 0, 1 or 2 in the hopper; also the owner's FUEL
//   plant separator on|off        a hydraulic separator; also USE_HYDROSEP
//   plant valve1 none|floor|radiator   the circuit behind mixing valve 1; also VLV1_MODE 0, 1, 2
//   plant valve2 ...              the same for valve 2
//   plant stroke1 180             full-stroke time of valve 1 in s (default: VLV1_TOPEN)
//   plant stroke2 180
//   plant draw-off-profile on|off a family's daily hot-water use
//   initial water|room|outdoor|tank CELSIUS
//   initial hopper KG
//   initial fire cold|embers|lit
//   initial state stopped|ignition|burning|pause   the saved combustion state at power-up
//   service KEY=VALUES            a service.cfg line, applied after the factory values
//   user KEY=VALUES               a user.cfg line, applied after the factory values
//   at TIME COMMAND               a world command (see WorldCommand.h) at TIME from the start
struct Scenario {
    std::int64_t durationMs = 24LL * 3600 * 1000;
    std::int64_t rowEveryMs = 60'000;
    std::uint16_t variant = 0x1100;
    platform::LocalDateTime start{2024, 1, 15, 1, 0, 0, 0};
    PlantConfig plant;
    std::array<bool, 2> strokeGiven{false, false};
    InitialConditions initial;
    std::optional<std::uint8_t> savedStateCode; // nothing: the memory reads erased
    std::vector<std::string> serviceLines;
    std::vector<std::string> userLines;
    std::vector<ScenarioEvent> events; // in time order; events of one moment in file order
};

struct ScenarioParse {
    std::optional<Scenario> scenario;
    std::string error; // "line N: ..." for the first bad line
};

ScenarioParse parseScenario(std::string_view text);
ScenarioParse loadScenario(const std::filesystem::path& path);

} // namespace sim
