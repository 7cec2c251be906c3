#pragma once

#include <filesystem>

namespace platform {

// Full path of the running program, empty when it cannot be determined.
std::filesystem::path programPath();
// The folder that holds the running program, empty when unknown.
std::filesystem::path programDirectory();
// Creates the directory when missing; returns whether it exists afterwards.
bool ensureDirectory(const std::filesystem::path& dir);

} // namespace platform
