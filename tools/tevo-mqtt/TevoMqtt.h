#pragma once

#include "tevo-mqtt/Bridge.h"

#include <atomic>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace mqttbridge {

inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;

// The options as given: args without the program name; envPassword is TEVO_PASSWORD (null when unset). Empty
// with error set on a bad option, a missing one, or a secret file that others may read.
struct ParsedOptions {
    BridgeOptions bridge;
    bool help = false;
    bool version = false;
};
std::optional<ParsedOptions> parseOptions(const std::vector<std::string>& args, const char* envPassword,
                                          std::string& error);

// A secret file (broker credentials, panel password): refused when its group or others may read it. On
// success its text.
std::optional<std::string> readSecretFile(const std::string& path, std::string& error);

std::string usage();

// The whole program.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* envPassword,
        const std::atomic<bool>& stop);

} // namespace mqttbridge
