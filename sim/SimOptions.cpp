/*
 * Turns boiler-sim's arguments into one SimOptions value or a one-line error, and builds the help
 * text. One table ties each command's options to fields of a SimOptions object; parsing and the
 * option list in the help both use it, so they stay in step. Handlers store values while the words
 * are parsed, and only then is the command recognised and the combination judged. After an error
 * the half-filled object is dropped and the caller gets the message alone.
 */
#include "sim/SimOptions.h"

#include "cli/OptionParser.h"
#include "sim/WorldCommand.h"

#include <functional>
#include <limits>

namespace sim {

namespace {

// Starts from fresh defaults, so nothing parsed beside --help or --version, such as a port,
// reaches the caller.
SimOptions only(SimCommand c) {
    SimOptions o;
    o.command = c;
    return o;
}

// A decimal number within [low, high], as the world commands take it.
std::function<bool(const std::string&)> decimal(double low, double high,
                                                const std::function<void(double)>& store) {
    // Text that is no number or lies outside the bounds gives false and stores nothing. Both
    // bounds are inclusive: --outdoor takes 60 and refuses 60.5. The store function is captured by
    // value because this checker outlives the call.
    return [low, high, store](const std::string& v) {
        const auto n = parseNumber(v);
        if (!n || *n < low || *n > high)
            return false;
        store(*n);
        return true;
    };
}

// The handlers hold references into o, so o must outlive the returned parser. The last entry of
// each row names the command that takes the option; it is applied by checkCommand, once the
// command word is known.
cli::OptionParser optionParser(SimOptions& o) {
    using cli::nonEmpty;
    return cli::
        OptionParser(
            "boiler-sim",
            {
                {"--csv",
                 "FILE",
                 "write the timeline to FILE (default: standard output)",
                 nonEmpty(o.csvPath),
                 {"run"}},
                {"--history",
                 "DIR",
                 "record the panel's history into DIR's ring, the run ending at the present (see README)",
                 nonEmpty(o.historyDir),
                 {"run"}},
                {"--every",
                 "DURATION",
                 "one timeline row per DURATION of simulated time (default: the scenario's)",
                 [&o](const std::string& v) {
                     const auto d = parseDurationMs(v);
                     // Rows closer than one simulated second are refused. The comma expression
                     // runs only when both tests hold: it stores the value, then yields true.
                     return d && *d >= 1000 && (o.everyMs = d, true);
                 },
                 {"run"}},
                {"--port",
                 "PATH",
                 "the symbolic link to create for the board's serial line (required)",
                 nonEmpty(o.port),
                 {"serve"}},
                {"--expansion-port",
                 "PATH",
                 "also play a GSM expansion module on a second serial line at PATH",
                 nonEmpty(o.expansionPort),
                 {"serve"}},
                // Above zero: 1e-300 is a speed, 0 is none.
                {"--speed",
                 "N",
                 "run N times faster than real time (default: 1)",
                 decimal(std::numeric_limits<double>::denorm_min(), 100000, [&o](double n) { o.speed = n; }),
                 {"serve"}},
                {"--variant",
                 "1000|1100|2200",
                 "the board variant (default: 1100)",
                 cli::oneOf<std::optional<std::uint16_t>>(
                     o.variant, {{"1000", 0x1000}, {"1100", 0x1100}, {"2200", 0x2200}}),
                 {"serve"}},
                {"--scenario",
                 "FILE",
                 "plant, start conditions and timed world commands from a scenario file",
                 nonEmpty(o.scenario),
                 {"serve"}},
                {"--fire",
                 "cold|embers|lit",
                 "the burner at the start (default: cold, or the scenario's)",
                 cli::oneOf<std::optional<FireStart>>(
                     o.fire,
                     {{"cold", FireStart::Cold}, {"embers", FireStart::Embers}, {"lit", FireStart::Lit}}),
                 {"serve"}},
                {"--outdoor",
                 "CELSIUS",
                 "the outdoor temperature at the start",
                 decimal(-60, 60, [&o](double n) { o.outdoor = n; }),
                 {"serve"}},
                {"--seed",
                 "N",
                 "the sensor noise (default: 1, or the scenario's)",
                 [&o](const std::string& v) {
                     // Parsed into a local, so seed stays unset unless the check passes. The
                     // bounds admit the full unsigned 64-bit range, zero included.
                     std::uint64_t n = 0;
                     return cli::parseNumber(v, n, std::uint64_t{0}, ~std::uint64_t{0}) && (o.seed = n, true);
                 },
                 {"serve"}},
                {"--saved-state",
                 "FILE",
                 "the panel's saved-state memory, to show its combustion state",
                 nonEmpty(o.savedStatePath),
                 {"watch"}},
            });
}

} // namespace

// The first failing check decides the message. Help outranks version and both outrank a parse
// error, so "help" as the first word gets its answer even when a later option is bad.
SimParse parseSimOptions(const std::vector<std::string>& args) {
    SimOptions o;
    if (args.empty())
        return {std::nullopt, "boiler-sim: a command is needed: run, serve or watch (see --help)"};
    // The bare word counts only in first place: "run help" takes help as the scenario file.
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
    // Options without a command leave no words; the empty name then ends in the unknown-command
    // error instead of reading past an empty list.
    const std::string command = parsed->words.empty() ? std::string() : parsed->words[0];
    if (command == "run")
        o.command = SimCommand::Run;
    else if (command == "serve")
        o.command = SimCommand::Serve;
    else if (command == "watch")
        o.command = SimCommand::Watch;
    else
        return {std::nullopt, "boiler-sim: unknown command '" + command + "'"};
    // Taken before the words are counted: "run a b" still fails below, where run may have two
    // words and the others one.
    if (o.command == SimCommand::Run && parsed->words.size() > 1)
        o.scenario = parsed->words[1];
    if (!parser.checkCommand(*parsed, command, error) ||
        !parser.checkWords(*parsed, o.command == SimCommand::Run ? 2 : 1, error))
        return {std::nullopt, error};
    if (o.command == SimCommand::Run && o.scenario.empty())
        return {std::nullopt, "boiler-sim: run needs a scenario file"};
    if (o.command == SimCommand::Serve && o.port.empty())
        return {std::nullopt, "boiler-sim: serve needs --port PATH"};
    // The port is non-empty by now, so an absent expansion port, being empty, can't compare equal
    // to it.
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
    // The table needs an object to bind to even when only its text is wanted. --help and --version
    // are added in parseSimOptions, not in the table, so the fixed text has to mention them.
    SimOptions unused;
    out += optionParser(unused).optionLines(29);
    out += "\nOptions take their value as --opt VALUE or --opt=VALUE; -h is --help.\n";
    return out;
}

} // namespace sim
