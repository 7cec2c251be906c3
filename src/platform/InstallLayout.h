#pragma once

#include <filesystem>

namespace platform {

// Where the state of an installed panel lives unless options name other folders; the build can move it
// (TEVO_STATE_DIR).
std::filesystem::path installedStateDirectory();

// Where a program finds its read-only data and keeps its files when no option names them.
struct ProgramLayout {
    bool installed = false;
    std::filesystem::path dataDir;   // read-only data: the animations
    std::filesystem::path configDir; // service.cfg, user.cfg, tmstat.cfg
    std::filesystem::path deviceDir; // driver settings, saved state, clock offset
};

// An installed program sits in PREFIX/bin with its data in PREFIX/share/tevo: its data is read there and its
// files are kept in the state directory (cfg/ and device/). Anything else (a build tree, a copied folder)
// keeps everything beside the program, in CFG/ and DEVICE/, as a development machine expects.
ProgramLayout programLayout(const std::filesystem::path& programDir,
                            const std::filesystem::path& stateDir = installedStateDirectory());

} // namespace platform
