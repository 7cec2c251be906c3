#include "sim/SimOptions.h"

#include "cli/OptionParser.h"
#include "sim/WorldCommand.h"

#include <charconv>

namespace sim {

namespace {

SimOptions only(SimCommand c) {
    SimOptions o;
    o.command = c;
    return o;
}

cli::OptionParser optionParser(SimOptions& o) {
    return cli::OptionParser("boiler-sim",
                             {
                                 {"--csv",
                                  "FILE",
                                  "write the timeline to FILE (default: standard output)",
                                  [&o](const std::string& v) {
                                      o.csvPath = v;
                                      return !v.empty();
                                  },
                                  {"run"}},
                                 {"--every",
                                  "DURATION",
                                  "one timeline row per DURATION of simulated time (default: the scenario's)",
                                  [&o](const std::string& v) {
                                      const auto d = parseDurationMs(v);
                                      if (!d || *d < 1000)
                                          return false;
                                      o.everyMs = d;
                                      return true;
                                  },
                                  {"run"}},
                                 {"--port",
                                  "PATH",
                                  "the symbolic link to create for the board's serial line (required)",
                                  [&o](const std::string& v) {
                                      o.port = v;
                                      return !v.empty();
                                  },
                                  {"serve"}},
                                 {"--expansion-port",
                                  "PATH",
                                  "also play a GSM expansion module on a second serial line at PATH",
                                  [&o](const std::string& v) {
                                      o.expansionPort = v;
                                      return !v.empty();
                                  },
                                  {"serve"}},
                                 {"--speed",
                                  "N",
                                  "run N times faster than real time (default: 1)",
                                  [&o](const std::string& v) {
                                      const auto s = parseNumber(v);
                                      if (!s || *s <= 0 || *s > 100000)
                                          return false;
                                      o.speed = *s;
                                      return true;
                                  },
                                  {"serve"}},
                                 {"--variant",
                                  "1000|1100|2200",
                                  "the board variant (default: 1100)",
                                  [&o](const std::string& v) {
                                      if (v != "1000" && v != "1100" && v != "2200")
                                          return false;
                                      o.variant = v == "1000" ? 0x1000 : v == "1100" ? 0x1100 : 0x2200;
                                      return true;
                                  },
                                  {"serve"}},
                                 {"--scenario",
                                  "FILE",
                                  "plant, start conditions and timed world commands from a scenario file",
                                  [&o](const std::string& v) {
                                      o.scenario = v;
                                      return !v.empty();
                                  },
                                  {"serve"}},
                                 {"--fire",
                                  "cold|embers|lit",
                                  "the burner at the start (default: cold, or the scenario's)",
                                  [&o](const std::string& v) {
                                      if (v == "cold")
                                          o.fire = FireStart::Cold;
                                      else if (v == "embers")
                                          o.fire = FireStart::Embers;
                                      else if (v == "lit")
                                          o.fire = FireStart::Lit;
                                      else
                                          return false;
                                      return true;
                                  },
                                  {"serve"}},
                                 {"--outdoor",
                                  "CELSIUS",
                                  "the outdoor temperature at the start",
                                  [&o](const std::string& v) {
                                      const auto t = parseNumber(v);
                                      if (!t || *t < -60 || *t > 60)
                                          return false;
                                      o.outdoor = *t;
                                      return true;
                                  },
                                  {"serve"}},
                                 {"--seed",
                                  "N",
                                  "the sensor noise (default: 1, or the scenario's)",
                                  [&o](const std::string& v) {
                                      std::uint64_t s = 0;
                                      const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
                                      if (v.empty() || ec != std::errc() || p != v.data() + v.size())
                                          return false;
                                      o.seed = s;
                                      return true;
                                  },
                                  {"serve"}},
                                 {"--saved-state",
                                  "FILE",
                                  "the panel's saved-state memory, to show its combustion state",
                                  [&o](const std::string& v) {
                                      o.savedStatePath = v;
                                      return !v.empty();
                                  },
                                  {"watch"}},
                             });
}

} // namespace

SimParse parseSimOptions(const std::vector<std::string>& args) {
    SimOptions o;
    if (args.empty())
        return {std::nullopt, "boiler-sim: a command is needed: run, serve or watch (see --help)"};
    bool help = args[0] == "help";
    bool version = false;
    auto parser = optionParser(o);
    // Help and version may stand anywhere; neither belongs to a command.
    parser.add({"--help", "", "", cli::flag(help)});
    parser.add({"--version", "", "", cli::flag(version)});
    std::string error;
    const auto parsed = parser.parse(args, error);
    if (help)
        return {only(SimCommand::Help), {}};
    if (version)
        return {only(SimCommand::Version), {}};
    if (!parsed)
        return {std::nullopt, error};
    const std::string command = parsed->words.empty() ? std::string() : parsed->words[0];
    if (command == "run")
        o.command = SimCommand::Run;
    else if (command == "serve")
        o.command = SimCommand::Serve;
    else if (command == "watch")
        o.command = SimCommand::Watch;
    else
        return {std::nullopt, "boiler-sim: unknown command '" + command + "'"};
    if (o.command == SimCommand::Run && parsed->words.size() > 1)
        o.scenario = parsed->words[1];
    if (!parser.checkCommand(*parsed, command, error) ||
        !parser.checkWords(*parsed, o.command == SimCommand::Run ? 2 : 1, error))
        return {std::nullopt, error};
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
        "  boiler-sim run SCENARIO [--csv FILE] [--every DURATION]\n"
        "  boiler-sim serve --port PATH [--expansion-port PATH] [--speed N] [--variant 1000|1100|2200]\n"
        "                   [--scenario FILE] [--fire cold|embers|lit] [--outdoor CELSIUS] [--seed N]\n"
        "  boiler-sim watch [--saved-state FILE]\n"
        "  boiler-sim --help | --version\n\n"
        "run    the panel's control core and the plant in virtual time: a CSV timeline and a summary\n"
        "serve  a simulated power board on a pseudo-terminal; one JSON line per simulated second on\n"
        "       standard output, world commands on standard input (type help); with --expansion-port\n"
        "       also a GSM module whose answers are JSON lines with a \"gsm\" key\n"
        "watch  read serve's JSON lines and print one status line a second\n\nOptions:\n";
    SimOptions unused;
    out += optionParser(unused).optionLines(29);
    out += "\nOptions take their value as --opt VALUE or --opt=VALUE; -h is --help.\n";
    return out;
}

} // namespace sim
