#include "tool/ToolOptions.h"

#include "platform/DeviceControl.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace tool {
namespace {

enum class Kept { Yes, No };

struct OptionSpec {
    std::string_view name;
    std::string_view valueName; // empty: a flag
    std::string_view help;
    Kept kept; // part of the panel's argument list
    std::function<bool(ToolOptions&, const std::string&)> apply;
};

template <class T>
bool parseNumber(const std::string& text, T& out, T low, T high) {
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(v >= low && v <= high))
        return false;
    out = v;
    return true;
}

bool setText(std::string& field, const std::string& v) {
    field = v;
    return !v.empty();
}

bool setPath(std::filesystem::path& field, const std::string& v) {
    field = v;
    return !v.empty();
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--wait-pid", "PID", "the panel's process, to wait for before taking the board's port", Kept::No,
         [](ToolOptions& o, const std::string& v) { return parseNumber<pid_t>(v, o.waitPid, 1, 1 << 30); }},
        {"--config-dir", "DIR", "folder of service.cfg (default: as the panel)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return setPath(o.configDir, v); }},
        {"--device-dir", "DIR",
         "the device folder: driver settings and restart command (default: as the panel)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return setPath(o.deviceDir, v); }},
        {"--board-port", "PATH", "serial device of the power board (default: /dev/ttyS0)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return setText(o.boardPort, v); }},
        {"--speed", "N", "run every duration N times faster (default: 1)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) {
             return parseNumber<double>(v, o.speed, 1e-9, 100000) && std::isfinite(o.speed);
         }},
        {"--display", "sdl|headless", "sdl: a window; headless: none (default: sdl on a desktop)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) {
             if (v == "sdl")
                 o.display = DisplayChoice::Sdl;
             else if (v == "headless")
                 o.display = DisplayChoice::Headless;
             else
                 return false;
             return true;
         }},
        {"--scale", "N", "enlarge the 320x240 window N times, 1..8 (default: 1)", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return parseNumber<int>(v, o.scale, 1, 8); }},
        {"--control-socket", "PATH", "drive the tool through a UNIX socket at PATH, as the panel", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return setPath(o.controlSocket, v); }},
        {"--net-interface", "NAME", "network interface whose address the diagnostics page shows", Kept::Yes,
         [](ToolOptions& o, const std::string& v) { return setText(o.netInterface, v); }},
        // The panel's own options: only carried back to it.
        {"--expansion-port", "PATH", "kept for the panel", Kept::Yes,
         [](ToolOptions&, const std::string& v) { return !v.empty(); }},
        {"--backlight", "DIR", "kept for the panel", Kept::Yes,
         [](ToolOptions&, const std::string& v) { return !v.empty(); }},
        {"--sd-card", "DIR", "kept for the panel", Kept::Yes,
         [](ToolOptions&, const std::string& v) { return !v.empty(); }},
        {"--lan-port", "N", "kept for the panel", Kept::Yes,
         [](ToolOptions&, const std::string& v) {
             int port = 0;
             return parseNumber<int>(v, port, 1, 65535);
         }},
        {"--discovery-port", "N", "kept for the panel", Kept::Yes,
         [](ToolOptions&, const std::string& v) {
             int port = 0;
             return parseNumber<int>(v, port, 1, 65535);
         }},
        {"--hand-over", "direct|systemd",
         "how the panel comes back: direct (tevo executed in the tool's place) or systemd (the tool's unit, "
         "tevo-tuner.service, starts tevo.service as the tool ends) (default: direct)",
         Kept::Yes,
         [](ToolOptions& o, const std::string& v) {
             if (v == "direct")
                 o.handOver = platform::HandOver::Direct;
             else if (v == "systemd")
                 o.handOver = platform::HandOver::Systemd;
             else
                 return false;
             return true;
         }},
        {"--help", "", "print this help and exit", Kept::No,
         [](ToolOptions& o, const std::string&) { return o.help = true; }},
        {"--version", "", "print the version and exit", Kept::No,
         [](ToolOptions& o, const std::string&) { return o.version = true; }},
    };
    return table;
}

} // namespace

ToolParseResult parseToolOptions(const std::vector<std::string>& args) {
    ToolOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t first = i;
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : optionTable())
            if (s.name == arg)
                spec = &s;
        if (!spec)
            return {std::nullopt, "tuner: unknown option '" + args[i] + "'"};
        if (spec->valueName.empty()) {
            if (inlineValue)
                return {std::nullopt, "tuner: option '" + arg + "' takes no value"};
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                return {std::nullopt,
                        "tuner: option '" + arg + "' needs a value " + std::string(spec->valueName)};
            value = args[++i];
        }
        if (!spec->apply(options, value))
            return {std::nullopt, "tuner: bad value '" + value + "' for option '" + arg + "'"};
        if (spec->kept == Kept::Yes)
            options.panelArgs.insert(options.panelArgs.end(),
                                     args.begin() + static_cast<std::ptrdiff_t>(first),
                                     args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    return {options, {}};
}

std::string toolUsage() {
    std::string text = "Usage: tuner [--wait-pid PID] [PANEL OPTION]...\n"
                       "The installer's service tool. It waits for the panel program to end, takes over the "
                       "power board's port,\nedits service.cfg and starts the panel again when it ends.\n\n"
                       "Options:\n";
    for (const auto& s : optionTable()) {
        std::string left = "  " + std::string(s.name);
        if (!s.valueName.empty())
            left += " " + std::string(s.valueName);
        if (left.size() < 26)
            left.resize(26, ' ');
        else
            left += "\n" + std::string(26, ' ');
        text += left + std::string(s.help) + "\n";
    }
    text += "\nSIGINT or SIGTERM ends the tool without saving; the panel is started again in every case.\n";
    return text;
}

bool restartPanel(const std::filesystem::path& deviceDir, const std::filesystem::path& panelPath,
                  const std::vector<std::string>& panelArgs, platform::HandOver handOver) {
    platform::LinuxDeviceControl device(deviceDir, {});
    if (!device.restartCommand().empty())
        return device.restartDevice();
    // The panel's service must not find a panel in the tool's unit: the unit starts the real one.
    if (handOver == platform::HandOver::Systemd)
        return true;
    // In place of this process: whatever runs the tool (a service manager, a terminal) keeps the panel.
    std::vector<std::string> args{panelPath.string()};
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(panelPath.c_str(), argv.data());
    return false;
}

} // namespace tool
