#include "apps/tevo/TevoOptions.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace tevo {
namespace {

struct OptionSpec {
    std::string_view name;
    std::string_view valueName; // empty: a flag without a value
    std::string_view help;
    // Stores the value; returns false when it is not acceptable.
    std::function<bool(TevoOptions&, const std::string&)> apply;
};

bool parseSpeed(const std::string& text, double& out) {
    double v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) || v <= 0 || v > 100000)
        return false;
    out = v;
    return true;
}

bool parseScale(const std::string& text, int& out) {
    int v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || v < 1 || v > 8)
        return false;
    out = v;
    return true;
}

bool parsePort(const std::string& text, std::uint16_t& out) {
    unsigned v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || v < 1 || v > 65535)
        return false;
    out = static_cast<std::uint16_t>(v);
    return true;
}

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--config-dir", "DIR",
         "folder of service.cfg, user.cfg and tmstat.cfg (default: CFG/ beside the program, or the "
         "installed default below)",
         [](TevoOptions& o, const std::string& v) {
             o.configDir = v;
             return !v.empty();
         }},
        {"--device-dir", "DIR",
         "driver settings, saved combustion state and clock offset (default: DEVICE/ beside the "
         "program, or the installed default below)",
         [](TevoOptions& o, const std::string& v) {
             o.deviceDir = v;
             return !v.empty();
         }},
        {"--sd-card", "DIR",
         "folder of the SD card for the settings export and import, taken as it is (default: /media/sdcard, "
         "a card only while something is mounted there)",
         [](TevoOptions& o, const std::string& v) {
             o.sdCard = v;
             return !v.empty();
         }},
        {"--board-port", "PATH", "serial device of the power board (default: /dev/ttyS0)",
         [](TevoOptions& o, const std::string& v) {
             o.boardPort = v;
             return !v.empty();
         }},
        {"--expansion-port", "PATH", "serial device of the GSM expansion module (default: /dev/ttyS3)",
         [](TevoOptions& o, const std::string& v) {
             o.expansionPort = v;
             return !v.empty();
         }},
        {"--speed", "N", "run every duration and the clock N times faster (default: 1)",
         [](TevoOptions& o, const std::string& v) { return parseSpeed(v, o.speed); }},
        {"--display", "sdl|headless",
         "sdl: a window (on a desktop or the device's screen); headless: no window (default: sdl when "
         "DISPLAY or WAYLAND_DISPLAY is set, else headless)",
         [](TevoOptions& o, const std::string& v) {
             if (v == "sdl")
                 o.display = DisplayKind::Sdl;
             else if (v == "headless")
                 o.display = DisplayKind::Headless;
             else
                 return false;
             return true;
         }},
        {"--scale", "N", "enlarge the 320x240 window N times on a desktop, 1..8 (default: 1)",
         [](TevoOptions& o, const std::string& v) { return parseScale(v, o.scale); }},
        {"--control-socket", "PATH",
         "drive the panel through a UNIX socket at PATH (tap, press, drag, release, snapshot, texts, quit)",
         [](TevoOptions& o, const std::string& v) {
             o.controlSocket = v;
             return !v.empty();
         }},
        {"--net-interface", "NAME",
         "the network interface of the LAN server (default: the first one that is up, is not loopback and "
         "has an IPv4 address)",
         [](TevoOptions& o, const std::string& v) {
             o.netInterface = v;
             return !v.empty();
         }},
        {"--lan-port", "N", "TCP port of the LAN server (default: 1977)",
         [](TevoOptions& o, const std::string& v) { return parsePort(v, o.lanPort); }},
        {"--discovery-port", "N", "UDP port of the discovery responder (default: 1981)",
         [](TevoOptions& o, const std::string& v) { return parsePort(v, o.discoveryPort); }},
        {"--backlight", "DIR",
         "backlight device to drive, a /sys/class/backlight/NAME folder (default: the one named in the "
         "device folder's file 'backlight', else none)",
         [](TevoOptions& o, const std::string& v) {
             o.backlight = v;
             return !v.empty();
         }},
        {"--hand-over", "direct|systemd",
         "how the service tool takes over: direct (tevo starts tuner and ends; tuner starts tevo again in "
         "its "
         "place) or systemd (tevo.service starts tevo-tuner.service, which brings tevo.service back) "
         "(default: direct)",
         [](TevoOptions& o, const std::string& v) {
             if (v == "direct")
                 o.handOver = platform::HandOver::Direct;
             else if (v == "systemd")
                 o.handOver = platform::HandOver::Systemd;
             else
                 return false;
             return true;
         }},
        {"--dump-config", "",
         "print the configuration in effect (service.cfg, user.cfg, tmstat.cfg as loaded) and exit",
         [](TevoOptions& o, const std::string&) {
             o.dumpConfig = true;
             return true;
         }},
        {"--help", "", "print this help and exit",
         [](TevoOptions& o, const std::string&) {
             o.help = true;
             return true;
         }},
        {"--version", "", "print the version and exit",
         [](TevoOptions& o, const std::string&) {
             o.version = true;
             return true;
         }},
    };
    return table;
}

} // namespace

ParseResult parseTevoOptions(const std::vector<std::string>& args) {
    TevoOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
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
            return {std::nullopt, "tevo: unknown option '" + args[i] + "'"};
        if (spec->valueName.empty()) {
            if (inlineValue)
                return {std::nullopt, "tevo: option '" + arg + "' takes no value"};
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                return {std::nullopt,
                        "tevo: option '" + arg + "' needs a value " + std::string(spec->valueName)};
            value = args[++i];
        }
        if (!spec->apply(options, value))
            return {std::nullopt, "tevo: bad value '" + value + "' for option '" + arg + "'"};
    }
    return {options, {}};
}

std::string tevoUsage() {
    std::string text = "Usage: tevo [OPTION]...\nThe boiler's panel program.\n\nOptions:\n";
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
    text += "\nSIGINT or SIGTERM (Ctrl-C) ends the program cleanly.\n";
    return text;
}

} // namespace tevo
