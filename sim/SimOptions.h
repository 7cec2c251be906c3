#pragma once

#include "sim/PlantModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class SimCommand { Run, Serve, Watch, Help, Version };

// The command line of boiler-sim.
struct SimOptions {
    SimCommand command = SimCommand::Help;
    // run: the scenario (required); serve: plant, start conditions and timed world commands (optional).
    std::string scenario;
    // run
    std::string csvPath;                 // empty: the timeline goes to standard output
    std::optional<std::int64_t> everyMs; // overrides the scenario's row interval
    std::string historyDir;              // the panel's history ring goes here; empty: none
    // serve
    std::string port;
    std::string expansionPort; // empty: no GSM module
    double speed = 1.0;
    std::optional<std::uint16_t> variant;
    std::optional<FireStart> fire;
    std::optional<double> outdoor;
    std::optional<std::uint64_t> seed;
    // watch
    std::string savedStatePath;
};

struct SimParse {
    std::optional<SimOptions> options;
    std::string error; // one line naming the bad argument
};

SimParse parseSimOptions(const std::vector<std::string>& args);
std::string simUsage();

} // namespace sim
