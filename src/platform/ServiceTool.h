#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

using ServiceCode = std::array<std::uint8_t, 4>;

// The installer's access code, provisioned as the file DEVICE/service-code: four digits (a final newline is
// allowed). A missing or malformed file, or one that others than its owner may read or write, gives no
// code, so that every entry is refused rather than some guessable default accepted.
std::optional<ServiceCode> readServiceCode(const std::filesystem::path& file);

// The service tool's arguments: "--wait-pid PID" and then the panel's own options, unchanged, so that the
// tool uses the same folders and ports and brings the panel back with exactly them.
std::vector<std::string> serviceToolArguments(pid_t panelPid, const std::vector<std::string>& panelOptions);

// Starts program with args (argv[1] on) in a session of its own, so it outlives the panel and its terminal
// signals. The child keeps only standard input, output and error: every other descriptor is closed in it,
// whatever a library opened without close-on-exec. Returns false when the program could not be executed.
// An installed system may later start the tool through its service manager instead; this is the one place.
bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace platform
