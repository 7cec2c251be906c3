#pragma once

#include "sim/PlantModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The commands that change the simulated world, one per line: typed on the standard input of
// `boiler-sim serve` and written after "at TIME" in scenarios.

enum class CommandKind {
    Outdoor, // outdoor T
    Draw,    // draw LPM DURATION
    Fail,    // fail SENSOR [open|short|CODE]
    Repair,  // repair SENSOR
    Input,   // input NAME on|off
    Hopper,  // hopper KG
    Light,   // light
    Silence, // silence DURATION
    Quit,    // quit
    Request, // request NAME|N     (time warp only: a state request to the panel)
    User,    // user KEY=VALUES    (time warp only: the owner changes a setting)
    Help,    // help
};

struct WorldCommand {
    CommandKind kind = CommandKind::Help;
    double value = 0.0;          // °C, l/min or kg
    std::int64_t durationMs = 0; // draw-off, silence
    Sensor sensor = Sensor::Water;
    std::uint16_t code = kSensorOpen;
    StatusInput input = StatusInput::Fuse;
    bool on = false;
    int request = 0;     // state request 0..8
    std::string setting; // KEY=VALUES of a user setting
};

struct CommandParse {
    std::optional<WorldCommand> command;
    std::string error; // one line naming what is wrong
};

CommandParse parseWorldCommand(std::string_view line);

// Applies a command that changes the plant itself; returns false for the others (silence, quit, request,
// user, help), which belong to whoever runs the plant.
bool applyToPlant(const WorldCommand& c, PlantModel& plant);

// The command list printed by "help".
std::string worldCommandHelp();

// Durations: a whole number with units, summed: "90" or "90s", "15m", "2h", "1h30m", "1d"; "ms" for
// milliseconds. Returns milliseconds, nothing for bad or overlong text.
std::optional<std::int64_t> parseDurationMs(std::string_view text);
// A decimal number (sign and fraction allowed), the whole text.
std::optional<double> parseNumber(std::string_view text);
// A whole number within [low, high], decimal or hexadecimal after 0x, the whole text.
std::optional<unsigned> parseWhole(std::string_view text, unsigned low, unsigned high);

std::vector<std::string_view> splitWords(std::string_view line);

// The state requests by name (the numbers 0..8 are accepted as well).
std::optional<int> stateRequestByName(std::string_view name);

} // namespace sim
