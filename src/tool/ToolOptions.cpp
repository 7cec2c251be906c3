/*
 * Turns the tool's command line into ToolOptions and later brings the panel back. One option
 * table, built by optionParser(), serves both parsing and the help text, so the two cannot drift
 * apart. parseToolOptions() fills the fields the tool uses and also copies the panel's share of
 * the arguments word for word into panelArgs. restartPanel() takes that list when it executes the
 * panel in place of this process.
 */
#include "tool/ToolOptions.h"

#include "cli/OptionParser.h"
#include "platform/DeviceControl.h"

#include <algorithm>
#include <string_view>
#include <unistd.h>

namespace tool {
namespace {

// The tool's own options: not part of the panel's argument list.
constexpr std::string_view toolOnly[] = {"--wait-pid", "--help", "--version"};

// The panel's own options that the tool only carries back to it.
bool kept(const std::string& v) {
    // Checks only that a value is there; the value itself reaches the panel through panelArgs.
    return !v.empty();
}

// The table's setters write into o while parsing, so o must outlive the returned parser. A process
// id below 1 is refused, which leaves 0 free to mean that none was given.
cli::OptionParser optionParser(ToolOptions& o) {
    using cli::nonEmpty;
    return cli::OptionParser(
        "tuner",
        {
            {"--wait-pid", "PID", "the panel's process, to wait for before taking the board's port",
             cli::number<pid_t>(o.waitPid, 1, 1 << 30)},
            {"--config-dir", "DIR", "folder of service.cfg (default: as the panel)", nonEmpty(o.configDir)},
            {"--device-dir", "DIR",
             "the device folder: driver settings and restart command (default: as the panel)",
             nonEmpty(o.deviceDir)},
            {"--board-port", "PATH", "serial device of the power board (default: /dev/ttyS0)",
             nonEmpty(o.boardPort)},
            {"--speed", "N", "run every duration N times faster (default: 1)",
             cli::number<double>(o.speed, 1e-9, 100000)},
            {"--display", "sdl|headless", "sdl: a window; headless: none (default: sdl on a desktop)",
             cli::oneOf(o.display, {{"sdl", DisplayChoice::Sdl}, {"headless", DisplayChoice::Headless}})},
            {"--scale", "N", "enlarge the 320x240 window N times, 1..8 (default: 1)",
             cli::number(o.scale, 1, 8)},
            {"--control-socket", "PATH", "drive the tool through a UNIX socket at PATH, as the panel",
             nonEmpty(o.controlSocket)},
            {"--net-interface", "NAME", "network interface whose address the diagnostics page shows",
             nonEmpty(o.netInterface)},
            {"--expansion-port", "PATH", "kept for the panel", kept},
            {"--backlight", "DIR", "kept for the panel", kept},
            {"--sd-card", "DIR", "kept for the panel", kept},
            {"--lan-port", "N", "kept for the panel",
             [](const std::string& v) {
                 // The parsed number is dropped: the call only makes a bad port an error here,
                 // before the panel would be started with it.
                 std::uint16_t port = 0;
                 return cli::parsePort(v, port);
             }},
            {"--discovery-port", "N", "kept for the panel",
             [](const std::string& v) {
                 std::uint16_t port = 0;
                 return cli::parsePort(v, port);
             }},
            {"--hand-over", "direct|systemd",
             "how the panel comes back: direct (tevo executed in the tool's place) or systemd (the tool's "
             "unit, tevo-tuner.service, starts tevo.service as the tool ends) (default: direct)",
             cli::oneOf(o.handOver, platform::handOverWords())},
            {"--help", "", "print this help and exit (also -h)", cli::flag(o.help)},
            {"--version", "", "print the version and exit", cli::flag(o.version)},
        });
}

} // namespace

ToolParseResult parseToolOptions(const std::vector<std::string>& args) {
    ToolOptions options;
    // Bound to options, so a successful parse has already filled the fields when it returns.
    const cli::OptionParser parser = optionParser(options);
    std::string error;
    const auto parsed = parser.parse(args, error);
    // Either failure returns no options at all, only the error text, so a half-filled set never
    // reaches the caller.
    if (!parsed || !parser.checkWords(*parsed, 0, error))
        return {std::nullopt, error};
    // Copies the original words rather than the parsed values, so each option keeps its spelling
    // and order. g.last is inclusive, hence the + 1: with first 2 and last 3, args[2] and args[3]
    // are copied. A new option meant for the tool alone must be added to toolOnly, or the panel
    // will be started with it.
    for (const cli::Given& g : parsed->given)
        if (std::find(std::begin(toolOnly), std::end(toolOnly), g.name) == std::end(toolOnly))
            options.panelArgs.insert(options.panelArgs.end(),
                                     args.begin() + static_cast<std::ptrdiff_t>(g.first),
                                     args.begin() + static_cast<std::ptrdiff_t>(g.last) + 1);
    return {options, {}};
}

std::string toolUsage() {
    // The table needs fields to bind to even when only its help lines are wanted; nothing is
    // parsed into this object.
    ToolOptions unused;
    return "Usage: tuner [--wait-pid PID] [PANEL OPTION]...\n"
           "The installer's service tool. It waits for the panel program to end, takes over the power "
           "board's "
           "port,\nedits service.cfg and starts the panel again when it ends.\n\n"
           "Options:\n" +
           optionParser(unused).optionLines(26) +
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "\nSIGINT or SIGTERM ends the tool without saving; the panel is started again in every case.\n";
}

bool restartPanel(const std::filesystem::path& deviceDir, const std::filesystem::path& panelPath,
                  const std::vector<std::string>& panelArgs, platform::HandOver handOver) {
    // The device folder's command is looked at first, so it wins over both ways of handing over.
    platform::LinuxDeviceControl device(deviceDir, {});
    if (!device.restartCommand().empty())
        return device.restartDevice();
    // The panel's service must not find a panel in the tool's unit: the unit starts the real one.
    if (handOver == platform::HandOver::Systemd)
        return true;
    // In place of this process: whatever runs the tool (a service manager, a terminal) keeps the panel.
    std::vector<std::string> args{panelPath.string()};
    // The program's own path stays in front as argv[0]; the panel's arguments follow from argv[1].
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    // argv points into the strings held by args, so args must not grow or change from here until
    // execv() has been called.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // execv() finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(panelPath.c_str(), argv.data());
    // Reached only when execv() failed, since a successful call does not return.
    return false;
}

} // namespace tool
