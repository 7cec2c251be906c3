/*
 * Chooses the data, configuration and device folders from where the program sits, without creating
 * any of them.
 */
#include "platform/InstallLayout.h"

#include <system_error>

#ifndef TEVO_STATE_DIR
#define TEVO_STATE_DIR "/var/lib/tevo"
#endif

namespace platform {

std::filesystem::path installedStateDirectory() {
    return TEVO_STATE_DIR;
}

ProgramLayout programLayout(const std::filesystem::path& programDir, const std::filesystem::path& stateDir) {
    ProgramLayout layout;
    std::error_code ec;
    const auto data = programDir.parent_path() / "share" / "tevo";
    // With the error code, a failed lookup counts as not installed instead of throwing. For
    // /usr/bin the folder tested is /usr/share/tevo.
    if (programDir.filename() == "bin" && std::filesystem::is_directory(data, ec)) {
        layout.installed = true;
        layout.dataDir = data;
        layout.configDir = stateDir / "cfg";
        layout.deviceDir = stateDir / "device";
        return layout;
    }
    layout.dataDir = programDir;
    layout.configDir = programDir / "CFG";
    layout.deviceDir = programDir / "DEVICE";
    return layout;
}

} // namespace platform
