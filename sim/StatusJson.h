#pragma once

#include "sim/BoardSide.h"
#include "sim/PlantModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// What the simulated board knows at one simulated second.
struct BoardStatus {
    std::int64_t ms = 0;
    PlantPhysics physics;
    FireCondition fire = FireCondition::Out;
    std::uint8_t status = 0;
    std::uint16_t variant = 0;
    std::string failedSensors; // comma-separated names
    bool silent = false;
    std::int64_t framesSent = 0;
    std::int64_t commandsReceived = 0;
    std::optional<BoardCommand> lastCommand;
};

// One JSON object on one line (no line break), the simulator's output for each simulated second.
std::string statusJson(const BoardStatus& s);

// Reads back a number, string or boolean field of such a line by its key; nothing when it is missing or
// null. Only for the simulator's own lines: keys are unique across the line, nested ones included.
std::optional<double> jsonNumber(std::string_view line, std::string_view key);
std::optional<std::string> jsonString(std::string_view line, std::string_view key);

// The panel's combustion state as it keeps it in byte 0 of its saved-state memory, in words; nothing for a
// blank or unknown code.
std::optional<std::string_view> savedStateName(std::uint8_t code);

// The demo's one-line picture of the boiler from a status line, with the panel's saved state when known.
std::string statusLine(std::string_view json, std::optional<std::uint8_t> savedStateCode);

} // namespace sim
