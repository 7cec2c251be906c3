#pragma once

#include "platform/ServiceTool.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tool {

enum class DisplayChoice { Auto, Sdl, Headless };

// The service tool's command line: "--wait-pid PID" and then the panel's own argument list, as the panel
// hands it over. The tool uses some of the panel's options itself and keeps the whole list to start the
// panel again with.
struct ToolOptions {
    pid_t waitPid = 0; // 0: look for the panel beside the tool instead
    std::filesystem::path configDir;
    std::filesystem::path deviceDir;
    std::string boardPort = "/dev/ttyS0";
    double speed = 1.0;
    DisplayChoice display = DisplayChoice::Auto;
    int scale = 1;
    std::filesystem::path controlSocket;
    std::string netInterface; // empty: the first interface that is not the loopback
    platform::HandOver handOver = platform::HandOver::Direct; // how the panel comes back
    bool help = false;
    bool version = false;
    // The panel's arguments, without --wait-pid and its value, in their order.
    std::vector<std::string> panelArgs;
};

struct ToolParseResult {
    std::optional<ToolOptions> options; // empty on error
    std::string error;                  // one line naming the bad option or value
};

ToolParseResult parseToolOptions(const std::vector<std::string>& args);
std::string toolUsage();

// Starts the panel again, as a device restart: the device folder's restart command when there is one; else,
// handed over directly, the panel program (panelPath) executed in place of this process with panelArgs;
// handed over by systemd, nothing, since the tool's unit starts the panel's as the tool ends. Returns true
// when the panel comes back by itself (systemd), false when a start failed; it does not return otherwise.
bool restartPanel(const std::filesystem::path& deviceDir, const std::filesystem::path& panelPath,
                  const std::vector<std::string>& panelArgs, platform::HandOver handOver);

} // namespace tool
