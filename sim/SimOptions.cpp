#include "sim/SimOptions.h"

#include "sim/WorldCommand.h"

#include <charconv>
#include <functional>

namespace sim {

namespace {

SimOptions only(SimCommand c) {
    SimOptions o;
    o.command = c;
    return o;
}

using Setter = std::function<bool(SimOptions&, const std::string&)>;

struct OptionSpec {
    const char* name;
    const char* value;
    const char* help;
    std::vector<SimCommand> commands;
    Setter set;
};

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--csv",
         "FILE",
         "write the timeline to FILE (default: standard output)",
         {SimCommand::Run},
         [](SimOptions& o, const std::string& v) {
             o.csvPath = v;
             return !v.empty();
         }},
        {"--history",
         "DIR",
         "record the panel's history into DIR's ring, the run ending at the present (see README)",
         {SimCommand::Run},
         [](SimOptions& o, const std::string& v) {
             o.historyDir = v;
             return !v.empty();
         }},
        {"--every",
         "DURATION",
         "one timeline row per DURATION of simulated time (default: the scenario's)",
         {SimCommand::Run},
         [](SimOptions& o, const std::string& v) {
             const auto d = parseDurationMs(v);
             if (!d || *d < 1000)
                 return false;
             o.everyMs = d;
             return true;
         }},
        {"--port",
         "PATH",
         "the symbolic link to create for the board's serial line (required)",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             o.port = v;
             return !v.empty();
         }},
        {"--expansion-port",
         "PATH",
         "also play a GSM expansion module on a second serial line at PATH",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             o.expansionPort = v;
             return !v.empty();
         }},
        {"--speed",
         "N",
         "run N times faster than real time (default: 1)",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             const auto s = parseNumber(v);
             if (!s || *s <= 0 || *s > 100000)
                 return false;
             o.speed = *s;
             return true;
         }},
        {"--variant",
         "1000|1100|2200",
         "the board variant (default: 1100)",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             if (v != "1000" && v != "1100" && v != "2200")
                 return false;
             o.variant = v == "1000" ? 0x1000 : v == "1100" ? 0x1100 : 0x2200;
             return true;
         }},
        {"--scenario",
         "FILE",
         "plant, start conditions and timed world commands from a scenario file",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             o.scenario = v;
             return !v.empty();
         }},
        {"--fire",
         "cold|embers|lit",
         "the burner at the start (default: cold, or the scenario's)",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             if (v == "cold")
                 o.fire = FireStart::Cold;
             else if (v == "embers")
                 o.fire = FireStart::Embers;
             else if (v == "lit")
                 o.fire = FireStart::Lit;
             else
                 return false;
             return true;
         }},
        {"--outdoor",
         "CELSIUS",
         "the outdoor temperature at the start",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             const auto t = parseNumber(v);
             if (!t || *t < -60 || *t > 60)
                 return false;
             o.outdoor = *t;
             return true;
         }},
        {"--seed",
         "N",
         "the sensor noise (default: 1, or the scenario's)",
         {SimCommand::Serve},
         [](SimOptions& o, const std::string& v) {
             std::uint64_t s = 0;
             const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
             if (v.empty() || ec != std::errc() || p != v.data() + v.size())
                 return false;
             o.seed = s;
             return true;
         }},
        {"--saved-state",
         "FILE",
         "the panel's saved-state memory, to show its combustion state",
         {SimCommand::Watch},
         [](SimOptions& o, const std::string& v) {
             o.savedStatePath = v;
             return !v.empty();
         }},
    };
    return table;
}

const char* commandName(SimCommand c) {
    switch (c) {
    case SimCommand::Run:
        return "run";
    case SimCommand::Serve:
        return "serve";
    case SimCommand::Watch:
        return "watch";
    default:
        return "";
    }
}

} // namespace

SimParse parseSimOptions(const std::vector<std::string>& args) {
    SimOptions o;
    if (args.empty())
        return {std::nullopt, "boiler-sim: a command is needed: run, serve or watch (see --help)"};
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help")
        return {only(SimCommand::Help), {}};
    if (first == "--version")
        return {only(SimCommand::Version), {}};
    if (first == "run")
        o.command = SimCommand::Run;
    else if (first == "serve")
        o.command = SimCommand::Serve;
    else if (first == "watch")
        o.command = SimCommand::Watch;
    else
        return {std::nullopt, "boiler-sim: unknown command '" + first + "'"};

    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help")
            return {only(SimCommand::Help), {}};
        if (!arg.starts_with("--")) {
            if (o.command == SimCommand::Run && o.scenario.empty()) {
                o.scenario = arg;
                continue;
            }
            return {std::nullopt, "boiler-sim: unexpected argument '" + arg + "'"};
        }
        std::string value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : optionTable())
            if (arg == s.name)
                spec = &s;
        if (!spec)
            return {std::nullopt, "boiler-sim: unknown option '" + arg + "'"};
        bool applies = false;
        for (SimCommand c : spec->commands)
            applies = applies || c == o.command;
        if (!applies)
            return {std::nullopt, "boiler-sim: " + arg + " does not belong to " + commandName(o.command)};
        if (!inlineValue) {
            if (i + 1 >= args.size())
                return {std::nullopt, "boiler-sim: " + arg + " needs a value " + spec->value};
            value = args[++i];
        }
        if (!spec->set(o, value))
            return {std::nullopt,
                    "boiler-sim: bad value '" + value + "' for " + arg + " (" + spec->value + ")"};
    }
    if (o.command == SimCommand::Run && o.scenario.empty())
        return {std::nullopt, "boiler-sim: run needs a scenario file"};
    if (o.command == SimCommand::Serve && o.port.empty())
        return {std::nullopt, "boiler-sim: serve needs --port PATH"};
    if (o.command == SimCommand::Serve && o.expansionPort == o.port)
        return {std::nullopt, "boiler-sim: --expansion-port must differ from --port"};
    return {o, {}};
}

std::string simUsage() {
    std::string out =
        "Usage:\n"
        "  boiler-sim run SCENARIO [--csv FILE] [--every DURATION] [--history DIR]\n"
        "  boiler-sim serve --port PATH [--expansion-port PATH] [--speed N] [--variant 1000|1100|2200]\n"
        "                   [--scenario FILE] [--fire cold|embers|lit] [--outdoor CELSIUS] [--seed N]\n"
        "  boiler-sim watch [--saved-state FILE]\n"
        "  boiler-sim --help | --version\n\n"
        "run    the panel's control core and the plant in virtual time: a CSV timeline and a summary\n"
        "serve  a simulated power board on a pseudo-terminal; one JSON line per simulated second on\n"
        "       standard output, world commands on standard input (type help); with --expansion-port\n"
        "       also a GSM module whose answers are JSON lines with a \"gsm\" key\n"
        "watch  read serve's JSON lines and print one status line a second\n\nOptions:\n";
    for (const auto& s : optionTable()) {
        std::string left = std::string("  ") + s.name + " " + s.value;
        if (left.size() < 28)
            left.resize(28, ' ');
        out += left + " " + s.help + "\n";
    }
    return out;
}

} // namespace sim
