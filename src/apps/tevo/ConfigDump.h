#pragma once

#include <filesystem>
#include <string>

namespace tevo {

// The configuration in effect for a config directory, loaded exactly as start-up loads it and written in the
// files' own formats: the 45 lines of service.cfg, the 79 lines of user.cfg, then the text of tmstat.cfg.
// Reads only; creates and writes nothing.
std::string dumpConfiguration(const std::filesystem::path& configDir);

} // namespace tevo
