/*
 * Turns the panel program's command line into a TevoOptions and builds the usage text from the
 * same option table, so the accepted names and the help lines come from one place. The table ties
 * an option to a setter that writes straight into one TevoOptions object. Parsing starts from an
 * object holding the defaults, lets the shared parser run the setters over the arguments, then
 * refuses leftover words. The caller gets either the filled options or one error line.
 */
#include "apps/tevo/TevoOptions.h"

#include "cli/OptionParser.h"

#include <limits>

namespace tevo {
namespace {

// The setters keep references into o, so o must outlive the returned parser and must not be moved
// while the parser is in use.
cli::OptionParser optionParser(TevoOptions& o) {
    using cli::nonEmpty;
    // There is no entry for -h because the shared parser rewrites it to --help before it looks
    // here.
    return cli::OptionParser(
        "tevo",
        {
            {"--config-dir", "DIR",
             "folder of service.cfg, user.cfg and tmstat.cfg (default: CFG/ beside the program, or the "
             "installed default below)",
             nonEmpty(o.configDir)},
            {"--device-dir", "DIR",
             "driver settings, saved combustion state and clock offset (default: DEVICE/ beside the "
             "program, or the installed default below)",
             nonEmpty(o.deviceDir)},
            {"--sd-card", "DIR",
             "folder of the SD card for the settings export and import, taken as it is (default: "
             "/media/sdcard, a card only while something is mounted there)",
             nonEmpty(o.sdCard)},
            {"--board-port", "PATH", "serial device of the power board (default: /dev/ttyS0)",
             nonEmpty(o.boardPort)},
            {"--expansion-port", "PATH", "serial device of the GSM expansion module (default: /dev/ttyS3)",
             nonEmpty(o.expansionPort)},
            {"--speed", "N", "run every duration and the clock N times faster (default: 1)",
             [&o](const std::string& v) {
                 // The bounds are inclusive, so the smallest positive double as the lower one is
                 // what refuses zero: 0 and -1 fail, 0.5 and 100000 pass.
                 return cli::parseNumber(v, o.speed, std::numeric_limits<double>::denorm_min(), 100000.0);
             }},
            {"--display", "sdl|headless",
             "sdl: a window (on a desktop or the device's screen); headless: no window (default: sdl when "
             "DISPLAY or WAYLAND_DISPLAY is set, else headless)",
             cli::oneOf(o.display, {{"sdl", DisplayKind::Sdl}, {"headless", DisplayKind::Headless}})},
            {"--scale", "N", "enlarge the 320x240 window N times on a desktop, 1..8 (default: 1)",
             cli::number(o.scale, 1, 8)},
            {"--control-socket", "PATH",
             "drive the panel through a UNIX socket at PATH (tap, press, drag, release, snapshot, texts, "
             "quit)",
             nonEmpty(o.controlSocket)},
            {"--net-interface", "NAME",
             "the network interface of the LAN server (default: the first one that is up, is not loopback "
             "and has an IPv4 address)",
             nonEmpty(o.netInterface)},
            {"--lan-port", "N", "TCP port of the LAN server (default: 1977)",
             [&o](const std::string& v) { return cli::parsePort(v, o.lanPort); }},
            {"--discovery-port", "N", "UDP port of the discovery responder (default: 1981)",
             [&o](const std::string& v) { return cli::parsePort(v, o.discoveryPort); }},
            {"--backlight", "DIR",
             "backlight device to drive, a /sys/class/backlight/NAME folder (default: the one named in the "
             "device folder's file 'backlight', else none)",
             nonEmpty(o.backlight)},
            {"--hand-over", "direct|systemd",
             "how the service tool takes over: direct (tevo starts tuner and ends; tuner starts tevo again "
             "in its place) or systemd (tevo.service starts tevo-tuner.service, which brings tevo.service "
             "back) (default: direct)",
             cli::oneOf(o.handOver, platform::handOverWords())},
            {"--dump-config", "",
             "print the configuration in effect (service.cfg, user.cfg, tmstat.cfg as loaded) and exit",
             cli::flag(o.dumpConfig)},
            {"--help", "", "print this help and exit (also -h)", cli::flag(o.help)},
            {"--version", "", "print the version and exit", cli::flag(o.version)},
        });
}

} // namespace

// Options that are not given keep the defaults of TevoOptions. On an error the values already
// stored are dropped with the local object, so a caller never sees a half-filled result.
ParseResult parseTevoOptions(const std::vector<std::string>& args) {
    TevoOptions options;
    const cli::OptionParser parser = optionParser(options);
    std::string error;
    const auto parsed = parser.parse(args, error);
    // With 0 words allowed a plain word is an error even next to a valid option: "--help now"
    // yields "tevo: unexpected argument 'now'" and no options.
    if (!parsed || !parser.checkWords(*parsed, 0, error))
        return {std::nullopt, error};
    return {options, {}};
}

std::string tevoUsage() {
    // The table cannot be built without an object for its setters to point at; no setter runs
    // here.
    TevoOptions unused;
    return "Usage: tevo [OPTION]...\nThe boiler's panel program.\n\nOptions:\n" +
           optionParser(unused).optionLines(26) +
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "\nSIGINT or SIGTERM (Ctrl-C) ends the program cleanly.\n";
}

} // namespace tevo
