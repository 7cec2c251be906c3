#pragma once

#include "tevo-relay/Relay.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace relay {

struct RelayOptions {
    RelaySettings settings;
    std::filesystem::path panelKey;  // one key for every panel
    std::filesystem::path panelKeys; // or a key per panel, bound to its serial
    std::filesystem::path appKey;
    bool help = false;
    bool version = false;
};

// Parses the command line (without the program name); empty with error set to the line to print on bad usage.
std::optional<RelayOptions> parseRelayOptions(const std::vector<std::string>& args, std::string& error);
std::string relayUsage();

} // namespace relay
