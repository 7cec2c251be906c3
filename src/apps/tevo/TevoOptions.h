#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

struct TevoOptions {
    std::filesystem::path configDir; // empty: CFG/ beside the program
    std::filesystem::path deviceDir; // empty: DEVICE/ beside the program
    std::string boardPort = "/dev/ttyS0";
    std::string expansionPort = "/dev/ttyS3";
    double speed = 1.0;
    bool help = false;
    bool version = false;
    bool dumpConfig = false;
};

struct ParseResult {
    std::optional<TevoOptions> options; // empty on error
    std::string error;                  // one line naming the bad option or value
};

ParseResult parseTevoOptions(const std::vector<std::string>& args);
std::string tevoUsage();

} // namespace tevo
