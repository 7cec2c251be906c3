#pragma once

#include "platform/ServiceTool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

// Where the panel's window goes: an SDL2 window, or no window at all. Auto picks sdl when a desktop is there
// (DISPLAY or WAYLAND_DISPLAY set), else headless.
enum class DisplayKind { Auto, Sdl, Headless };

struct TevoOptions {
    std::filesystem::path configDir; // empty: the program layout's default (CFG/ beside it, or installed)
    std::filesystem::path deviceDir; // empty: the program layout's default (DEVICE/ beside it, or installed)
    std::string boardPort = "/dev/ttyS0";
    std::string expansionPort = "/dev/ttyS3";
    double speed = 1.0;
    bool help = false;
    bool version = false;
    bool dumpConfig = false;
    DisplayKind display = DisplayKind::Auto;
    int scale = 1;                       // window enlargement on a desktop
    std::filesystem::path controlSocket; // empty: no automation socket
    std::uint16_t lanPort = 1977;
    std::uint16_t discoveryPort = 1981;
    std::string netInterface;     // empty: the first interface that is up, not loopback, with an IPv4 address
    std::filesystem::path sdCard; // empty: /media/sdcard, a card only while something is mounted there
    std::filesystem::path backlight; // empty: the one named in the device folder, if any
    platform::HandOver handOver = platform::HandOver::Direct; // how the service tool takes over
};

struct ParseResult {
    std::optional<TevoOptions> options; // empty on error
    std::string error;                  // one line naming the bad option or value
};

ParseResult parseTevoOptions(const std::vector<std::string>& args);
std::string tevoUsage();

} // namespace tevo
