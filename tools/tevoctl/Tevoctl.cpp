/*
 * Finds, watches and operates boiler panels from the command line. run fills an Options through
 * the option parser, settles the command and the password, and gives both to a Session.
 * Session::run turns the command's words into a code and argument bytes before it connects and
 * logs in, then goes on to history, runCommand or watch; discover needs no login and branches off
 * at the start. Wrong arguments travel as a UsageError that run catches, while failures from the
 * connection onwards come back as exit statuses. One setter table serves the argument check, the
 * list of commands and the help.
 */
#include "tevoctl/Tevoctl.h"

#include "cli/OptionParser.h"
#include "client/Discovery.h"
#include "client/FuelPresentation.h"
#include "client/History.h"
#include "client/Json.h"
#include "client/LanClient.h"
#include "client/PasswordFile.h"
#include "client/Presentation.h"
#include "protocol/Bytes.h"
#include "protocol/Discovery.h"
#include "protocol/FuelBlock.h"
#include "protocol/Relay.h"
#include "protocol/StatusReport.h"
#include "tls/KeyFile.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <ostream>

namespace tevoctl {
namespace {

using protocol::CommandCode;
using Bytes = std::vector<std::uint8_t>;

// Filled by the option setters, then completed by run with the words and a password from a file or
// the environment. The optional fields tell an option that was not given from one given as 0, and
// portGiven and timeoutGiven do the same for fields that have a default.
struct Options {
    std::string host;
    std::string relay;    // HOST[:PORT] of a relay's application port
    std::string relayKey; // the application key file for the relay
    std::uint16_t port = protocol::defaultLanPort;
    bool portGiven = false;
    std::optional<std::uint32_t> serial;
    std::optional<std::uint32_t> password;
    std::string passwordFile;
    bool json = false;
    double timeoutSeconds = 5;
    bool timeoutGiven = false;
    std::string address = "255.255.255.255";
    long count = 0; // watch: stop after this many events; 0 = until the connection ends
    // history: how far back, and how
    std::optional<long> hours;
    std::optional<std::int64_t> since; // the panel's local time, seconds since 1970
    bool csv = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> words; // the command and its arguments
};

// Thrown while arguments are checked, before anything is sent; run turns it into the usage exit
// status.
struct UsageError {
    std::string message;
};

// Accepts a decimal number only if it fills the whole string: from_chars stops at the x of 12x, so
// p is not the end, and a value too large for T sets ec. Leading spaces and a plus sign are
// refused, and so is a minus when T is unsigned. out may have been written even when the result is
// false.
template <typename T>
bool parseInt(const std::string& s, T& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// How one argument of a setter goes on the wire.
enum class Kind { U8, S8, U16, Circuit };

// One command that sends plain numbers. args stand in wire order, and their names appear in the
// help and in error messages.
struct Setter {
    const char* name;
    CommandCode code;
    std::vector<std::pair<const char*, Kind>> args;
};

// A new row here is enough for a new setter command: panelCommands, Session::run, encodeSetterArgs
// and usage all read this table. It is built on the first call and lives until the program ends,
// so references into it stay valid.
const std::vector<Setter>& setters() {
    static const std::vector<Setter> table{
        {"set-power", CommandCode::SET_POWER, {{"MIN", Kind::U8}, {"MAX", Kind::U8}}},
        {"set-water", CommandCode::SET_WATER_TARGET, {{"CELSIUS", Kind::U16}}},
        {"set-air", CommandCode::SET_AIR_TARGET, {{"CELSIUS", Kind::U16}}},
        {"set-fan-limits",
         CommandCode::SET_FAN_LIMITS,
         {{"FUEL", Kind::U8}, {"MIN", Kind::U8}, {"MAX", Kind::U8}}},
        {"set-worm-corr", CommandCode::SET_WORM_CORR, {{"FUEL", Kind::U8}, {"PERCENT", Kind::S8}}},
        {"set-alerts",
         CommandCode::SET_ALERTS,
         {{"GSM", Kind::U8}, {"USE_LOW", Kind::U8}, {"LOW", Kind::U8}}},
        {"set-weather",
         CommandCode::SET_WEATHER,
         {{"USE", Kind::U8},
          {"WATER_LOW", Kind::U8},
          {"AIR_LOW", Kind::S8},
          {"WATER", Kind::U8},
          {"AIR", Kind::S8}}},
        {"set-valve",
         CommandCode::SET_VALVE,
         {{"CIRCUIT", Kind::Circuit},
          {"MODE", Kind::U8},
          {"FLAGS", Kind::U8},
          {"WATER", Kind::U8},
          {"AIR", Kind::U8},
          {"WATL_FL", Kind::U8},
          {"AIRL_FL", Kind::S8},
          {"WATH_FL", Kind::U8},
          {"AIRH_FL", Kind::S8},
          {"WATL_CH", Kind::U8},
          {"AIRL_CH", Kind::S8},
          {"WATH_CH", Kind::U8},
          {"AIRH_CH", Kind::S8},
          {"STEP", Kind::U8},
          {"INT", Kind::U16},
          {"TOPEN", Kind::U16}}},
        {"set-fuel-mode",
         CommandCode::SET_FUEL_MODE,
         {{"FUEL", Kind::U8}, {"HEAT_MODE", Kind::U8}, {"HYDROSEP", Kind::U8}}},
        {"set-chimney",
         CommandCode::SET_CHIMNEY,
         {{"FUEL", Kind::U8}, {"KEEP_CORR", Kind::S8}, {"OFF_MIN", Kind::U8}, {"ON_MIN", Kind::U8}}},
        {"set-pumps",
         CommandCode::SET_PUMPS,
         {{"IDLE_MODE", Kind::U8}, {"ON", Kind::U8}, {"ON_HSEP", Kind::U8}, {"DHW", Kind::U8}}},
        {"set-recirc",
         CommandCode::SET_RECIRC,
         {{"USE", Kind::U8},
          {"ON", Kind::U8},
          {"OFF", Kind::U8},
          {"HSEP_ON", Kind::U8},
          {"HSEP_OFF", Kind::U8}}},
        {"set-exfan", CommandCode::SET_EXFAN, {{"MODE", Kind::U8}, {"PERCENT", Kind::U8}}},
        {"set-sensor-corr",
         CommandCode::SET_SENSOR_CORR,
         {{"ROOM", Kind::S8}, {"OUTDOOR", Kind::S8}, {"VALVE_AIR", Kind::S8}}},
    };
    return table;
}

// Turns the words after the command name into bytes, in the order of the table. For set-worm-corr
// the words 1 and -5 become the two bytes 1 and 251.
Bytes encodeSetterArgs(const Setter& s, const std::vector<std::string>& words) {
    if (words.size() != s.args.size() + 1) {
        std::string names;
        for (const auto& a : s.args)
            names += std::string(" ") + a.first;
        throw UsageError{std::string(s.name) + " takes" + names};
    }
    Bytes out;
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const auto& [name, kind] = s.args[i];
        // Parsed as a long so that the range test sees the number as typed: 300 for a U8 is
        // refused, where a direct cast to a byte would send 44.
        long v = 0;
        if (!parseInt(words[i + 1], v))
            throw UsageError{std::string(s.name) + ": " + name + " is not a number: " + words[i + 1]};
        const auto [lo, hi] = kind == Kind::U8    ? std::pair{0L, 255L}
                              : kind == Kind::S8  ? std::pair{-128L, 127L}
                              : kind == Kind::U16 ? std::pair{0L, 65535L}
                                                  : std::pair{1L, 2L};
        if (v < lo || v > hi)
            throw UsageError{std::string(s.name) + ": " + name + " must be " + std::to_string(lo) + ".." +
                             std::to_string(hi) + ": " + words[i + 1]};
        // A circuit is typed as 1 or 2 and sent as 0 or 1. The cast gives negative S8 values their
        // two's complement byte.
        if (kind == Kind::U16)
            protocol::appendU16(out, static_cast<std::uint32_t>(v));
        else
            out.push_back(static_cast<std::uint8_t>(kind == Kind::Circuit ? v - 1 : v));
    }
    return out;
}

// Builds six bytes: second, minute, hour, day, month and years since 2000. 2024-03-05 07:30 gives
// 0, 30, 7, 5, 3, 24; now takes this computer's local time.
Bytes clockArgs(const std::vector<std::string>& words) {
    std::tm t{};
    if (words.size() == 2 && words[1] == "now") {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    } else if (words.size() == 3) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        char tail = 0;
        // tail exists to be counted: 2024-03-05x reads four fields instead of three and is
        // refused. A time of 07:30 reads two, which leaves the seconds at 0.
        const int dateFields = std::sscanf(words[1].c_str(), "%d-%d-%d%c", &y, &mo, &d, &tail);
        const int timeFields = std::sscanf(words[2].c_str(), "%d:%d:%d%c", &h, &mi, &s, &tail);
        if (dateFields != 3 || (timeFields != 2 && timeFields != 3))
            throw UsageError{"set-clock takes now, or YYYY-MM-DD HH:MM[:SS]"};
        // Keeps each field within one byte, nothing more; 2255 is the last year that fits, as 2255
        // - 2000 = 255.
        if (y < 2000 || y > 2255 || mo < 0 || mo > 255 || d < 0 || d > 255 || h < 0 || h > 255 || mi < 0 ||
            mi > 255 || s < 0 || s > 255)
            throw UsageError{"set-clock: the year must be 2000..2255"};
        // std::tm counts years from 1900 and months from 0; the return below undoes both, so typed
        // and current time share it.
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
    } else {
        throw UsageError{"set-clock takes now, or YYYY-MM-DD HH:MM[:SS]"};
    }
    // The panel judges the date itself: 31 February goes out as it is and comes back REJECTED.
    return {static_cast<std::uint8_t>(t.tm_sec),     static_cast<std::uint8_t>(t.tm_min),
            static_cast<std::uint8_t>(t.tm_hour),    static_cast<std::uint8_t>(t.tm_mday),
            static_cast<std::uint8_t>(t.tm_mon + 1), static_cast<std::uint8_t>(t.tm_year + 1900 - 2000)};
}

// refill: full (the default), KG added, or KG that filled it up to full (which lets two full refills measure
// the auger's capacity).
Bytes refillArgs(const std::vector<std::string>& words) {
    // Without words the refill is full; 25 sets gramsAdded to 25000 alone, and 25 full or full 25
    // sets both. A second full or a second number falls through to the error.
    protocol::RefillRequest r;
    bool kgGiven = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        double kg = 0;
        if (words[i] == "full" && !r.full) {
            r.full = true;
        } else if (!kgGiven && cli::parseNumber(words[i], kg, 0.001, 5000.0)) {
            // Adding 0.5 before the cast rounds to the nearest gram: 12.3456 kg is 12346 g. The
            // accepted range gives 1 to 5,000,000 g, which fits 32 bits and is never 0.
            r.gramsAdded = static_cast<std::uint32_t>(kg * 1000.0 + 0.5);
            kgGiven = true;
        } else {
            throw UsageError{"refill takes full, KG (0.001..5000), or KG full"};
        }
    }
    if (!kgGiven)
        r.full = true;
    const auto bytes = protocol::encodeRefillRequest(r);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes scheduleArgs(const std::vector<std::string>& words) {
    // off has no programs to send, so two fixed bytes go out instead of an encoded block.
    if (words.size() == 2 && words[1] == "off")
        return {1, 0};
    if (words.size() != 7 || words[1] != "on")
        throw UsageError{"set-schedule takes off, or on PROGRAM1 PROGRAM2 PROGRAM3 PROGRAM4 DAYS"};
    protocol::ScheduleBlock b;
    b.enable = 1;
    for (std::size_t n = 0; n < 4; ++n) {
        // Program 1 is words[2] and program 4 is words[5]. More periods than scheduleMaxPeriods is
        // reported like a program that cannot be read.
        const auto periods = client::parseProgram(words[n + 2]);
        if (!periods || periods->size() > protocol::scheduleMaxPeriods)
            throw UsageError{"set-schedule: bad program " + std::to_string(n + 1) + ": " + words[n + 2]};
        b.programs[n] = *periods;
    }
    const auto days = client::parseWeekdays(words[6]);
    if (!days)
        throw UsageError{"set-schedule: DAYS is seven program numbers 1..4 or -, Monday first: " + words[6]};
    b.weekdays = *days;
    return protocol::encodeScheduleBlock(b);
}

// Every command that talks to a panel (all but discover).
const std::vector<std::string_view>& panelCommands() {
    // Serves twice: run refuses a command that is not listed, and optionParser ties the panel
    // options to these names. A new command therefore has to be added here as well as to
    // Session::run, unless it is a setter. The string views point at literals, which last as long
    // as the program.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n{"status",       "info",  "protocol", "get-schedule",
                                        "watch",        "start", "stop",     "set-clock",
                                        "set-schedule", "fuel",  "refill",   "history"};
        for (const auto& s : setters())
            n.push_back(s.name);
        return n;
    }();
    return names;
}

// Each setter writes into o through a reference, so o must outlive the parser and stay where it
// is. It returns whether the value is acceptable; where that is a comma expression, the value is
// stored first and judged second. The last element names the commands an option belongs to, which
// run enforces with checkCommand; options without it, such as --json, are not tied to a command.
cli::OptionParser optionParser(Options& o) {
    const auto& panel = panelCommands();
    // No prefix: a failure adds it (and says it in JSON too).
    return cli::OptionParser(
        "",
        {
            {"--host", "H", "", [&o](const std::string& v) { return o.host = v, true; }, panel},
            {"--relay", "HOST[:PORT]", "",
             [&o](const std::string& v) {
                 // Kept as typed; the parse only checks it here, and Session::run parses it again
                 // with the same default port.
                 o.relay = v;
                 return client::parseRelayAddress(v, protocol::defaultRelayAppPort).has_value();
             },
             panel},
            {"--relay-key", "FILE", "", [&o](const std::string& v) { return o.relayKey = v, !v.empty(); },
             panel},
            {"--port", "P", "",
             [&o](const std::string& v) { return o.portGiven = true, cli::parsePort(v, o.port); }},
            {"--serial", "N", "",
             [&o](const std::string& v) {
                 // The optional must hold a value before parseInt can write through it, so it is
                 // set to 0 first.
                 std::uint32_t n = 0;
                 return o.serial = n, parseInt(v, *o.serial);
             },
             panel},
            {"--password", "P", "",
             [&o](const std::string& v) {
                 std::uint32_t n = 0;
                 return o.password = n, parseInt(v, *o.password);
             },
             panel},
            {"--password-file", "FILE", "",
             [&o](const std::string& v) { return o.passwordFile = v, !v.empty(); }, panel},
            {"--timeout", "S", "",
             [&o](const std::string& v) {
                 o.timeoutGiven = true;
                 // denorm_min is the smallest positive double, so the range excludes 0 and admits
                 // fractions such as 0.25.
                 return cli::parseNumber(v, o.timeoutSeconds, std::numeric_limits<double>::denorm_min(),
                                         3600.0);
             }},
            {"--address", "A", "", [&o](const std::string& v) { return o.address = v, true; }, {"discover"}},
            {"--count",
             "N",
             "",
             [&o](const std::string& v) {
                 // The lower bound is 1 because 0 means no limit in Options.
                 return cli::parseNumber(v, o.count, 1L, std::numeric_limits<long>::max());
             },
             {"watch"}},
            {"--hours",
             "N",
             "",
             [&o](const std::string& v) {
                 // At most 14 days, 336 hours. The local variable keeps hours empty when the value
                 // is bad.
                 long h = 0;
                 return cli::parseNumber(v, h, 1L, 14L * 24) && (o.hours = h, true);
             },
             {"history"}},
            {"--since",
             "TIME",
             "",
             [&o](const std::string& v) { return (o.since = client::parseLocalTime(v)).has_value(); },
             {"history"}},
            {"--csv", "", "", [&o](const std::string&) { return o.csv = true; }, {"history"}},
            {"--json", "", "", [&o](const std::string&) { return o.json = true; }},
            {"--help", "", "", [&o](const std::string&) { return o.help = true; }},
            {"--version", "", "", [&o](const std::string&) { return o.version = true; }},
        });
}

std::string resultJson(const std::string& command, const char* result) {
    return client::JsonObject()
        .add("schema_version", client::jsonSchemaVersion)
        .add("command", command)
        .add("result", result)
        .str();
}

// A failure: one line on standard error and, for --json, an error object on standard output too, so that a
// script reading the output always gets one JSON value.
int failure(std::ostream& out, std::ostream& err, bool json, int status, const std::string& message) {
    err << "tevoctl: " << message << "\n";
    if (json)
        out << client::JsonObject()
                   .add("schema_version", client::jsonSchemaVersion)
                   .add("error", message)
                   .add("exit_status", status)
                   .str()
            << "\n";
    return status;
}

// Carries out one command over one connection. It keeps references to the options and streams,
// which must outlive it, and run expects at least one word in the options.
class Session {
public:
    Session(const Options& o, std::ostream& out, std::ostream& err) : m_o(o), m_out(out), m_err(err) {}

    int run();

private:
    int fail(int status, const std::string& message) {
        return failure(m_out, m_err, m_o.json, status, message);
    }
    client::LanClient::Timeout timeout() const {
        // Fractions of a second survive down to the millisecond: 1.5 becomes 1500, and anything
        // finer is cut off.
        return std::chrono::milliseconds(static_cast<long>(m_o.timeoutSeconds * 1000));
    }
    int discover();
    int watch();
    int history();
    int runCommand(CommandCode code, const Bytes& args);

    const Options& m_o;
    std::ostream& m_out;
    std::ostream& m_err;
    // Connected and logged in by run; runCommand, watch and history rely on that, and discover
    // does not use it.
    client::LanClient m_client;
};

int Session::discover() {
    // Options holds the LAN defaults, so the two given flags decide here whether discovery uses
    // its own port and a 2 second wait instead.
    const std::uint16_t port = m_o.portGiven ? m_o.port : protocol::defaultDiscoveryPort;
    const auto wait = m_o.timeoutGiven ? timeout() : std::chrono::milliseconds(2000);
    std::vector<client::DiscoveredPanel> found;
    std::string error;
    if (!client::discoverPanels(m_o.address, port, wait, found, error))
        return fail(exitFailed, error);
    if (m_o.json) {
        // The array is joined by hand, with a comma before each element but the first, and added
        // raw so that it is not quoted as a string. No panels gives [].
        std::string list = "[";
        for (std::size_t i = 0; i < found.size(); ++i)
            list +=
                (i ? "," : "") +
                client::JsonObject().add("address", found[i].address).add("serial", found[i].serial).str();
        m_out << client::JsonObject()
                     .add("schema_version", client::jsonSchemaVersion)
                     .addRaw("panels", list + "]")
                     .str()
              << "\n";
    } else {
        for (const auto& p : found)
            m_out << p.address << " serial " << p.serial << "\n";
    }
    // A script that looks for its panel must be able to tell that it found none (the empty list is its
    // JSON answer).
    if (found.empty())
        m_err << "tevoctl: no panel answered\n";
    return found.empty() ? exitFailed : exitOk;
}

// Sends one command on the logged-in connection and prints the answer by its code. Data is decoded
// before anything is printed, so malformed data gives a failure even though the panel answered OK.
int Session::runCommand(CommandCode code, const Bytes& args) {
    std::string error;
    const auto reply = m_client.command(code, args, timeout(), error);
    if (!reply)
        return fail(exitFailed, error);
    const std::string& name = m_o.words[0];
    if (reply->result != 0) {
        // The panel's answer is the command's result, not a failure of tevoctl: the result object says it.
        if (m_o.json)
            m_out << resultJson(name, client::commandResultName(reply->result)) << "\n";
        m_err << "tevoctl: " << name << ": the panel answered " << client::commandResultName(reply->result)
              << "\n";
        // Result 1 has an exit status of its own; the other nonzero results share one.
        return reply->result == 1 ? exitRejected : exitOther;
    }
    if (code == CommandCode::GET_STATUS) {
        const auto report = protocol::decodeStatusReport(reply->data);
        if (!report)
            return fail(exitFailed, "the panel sent a malformed status report");
        // The JSON functions return no line end, while the text functions bring their own.
        m_out << (m_o.json ? client::statusJson(*report) + "\n" : client::statusText(*report));
    } else if (code == CommandCode::GET_INFO) {
        const auto text = m_o.json ? client::infoJson(reply->data) : client::infoText(reply->data);
        if (!text)
            return fail(exitFailed, "the panel sent malformed information");
        m_out << *text << (m_o.json ? "\n" : "");
    } else if (code == CommandCode::GET_SCHEDULE) {
        const auto block = protocol::decodeScheduleBlock(reply->data);
        if (!block || !block->complete)
            return fail(exitFailed, "the panel sent a malformed schedule");
        m_out << (m_o.json ? client::scheduleJson(*block) + "\n" : client::scheduleText(*block));
    } else if (static_cast<std::uint16_t>(code) == protocol::GET_FUEL ||
               static_cast<std::uint16_t>(code) == protocol::RECORD_REFILL) {
        // A refill is answered with the same block as a fuel query, so both commands print the
        // counters.
        const auto block = protocol::decodeFuelBlock(reply->data);
        if (!block)
            return fail(exitFailed, "the panel sent malformed fuel counters");
        m_out << (m_o.json ? client::fuelJson(*block) + "\n" : client::fuelText(*block));
    } else if (code == CommandCode::GET_PROTOCOL) {
        const int version = reply->data.size() >= 2 ? protocol::getU16(reply->data, 0) : -1;
        if (m_o.json)
            m_out << (version < 0 ? client::JsonObject()
                                        .add("schema_version", client::jsonSchemaVersion)
                                        .addNull("protocol")
                                  : client::JsonObject()
                                        .add("schema_version", client::jsonSchemaVersion)
                                        .add("protocol", version))
                         .str()
                  << "\n";
        else
            m_out << "protocol " << version << "\n";
    } else if (m_o.json) {
        // Start, stop, set-clock, set-schedule and the setters end up here: their OK is the whole
        // result.
        m_out << resultJson(name, "OK") << "\n";
    } else {
        m_out << "OK\n";
    }
    return exitOk;
}

// With a count of 0 the loop has no end of its own: it goes on until the connection is lost, which
// counts as a failure.
int Session::watch() {
    long seen = 0;
    while (m_o.count == 0 || seen < m_o.count) {
        std::string error;
        const auto event = m_client.nextEvent(std::chrono::hours(24), error);
        if (!event) {
            // No event on a live connection is taken as a wait that ran out, so the next one
            // starts over.
            if (!m_client.connected())
                return fail(exitFailed, error);
            continue;
        }
        // Flushed each time so that a program reading through a pipe gets the event now and not
        // when the buffer fills.
        m_out << (m_o.json ? client::eventJson(*event) + "\n" : client::eventText(*event)) << std::flush;
        ++seen;
    }
    return exitOk;
}

int Session::history() {
    protocol::HistoryRequest request;
    if (m_o.since) {
        request.from = protocol::HistoryFrom::LocalTime;
        // Clamped to what the 32-bit value can hold: a time before 1970 goes out as 0 instead of
        // wrapping to a date far ahead.
        request.value = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*m_o.since, 0, UINT32_MAX));
    } else {
        // For 24 hours the value is 86400 - 60 = 86340 seconds, or 1439 minutes back from the
        // newest sample, which makes 1440 with that one.
        request.from = protocol::HistoryFrom::LastSeconds;
        // The newest sample counts as the first of its minute: 24 hours are 1440 samples, not 1441.
        request.value = static_cast<std::uint32_t>(m_o.hours.value_or(24) * 3600 - 60);
    }
    std::string error;
    // More than the ring holds never comes: a panel that keeps sending pages ends here.
    const auto samples = client::readHistory(m_client, request, 14 * 24 * 60 + 10, timeout(), error);
    // rfind with position 0 tests for a prefix. The panel's rejection is known only by this text,
    // so new wording in client::readHistory would turn exit status 3 into 1.
    if (!samples)
        return fail(error.rfind("history: the panel answered REJECTED", 0) == 0 ? exitRejected : exitFailed,
                    error);
    if (m_o.json) {
        m_out << client::historyJson(*samples) << "\n";
    } else if (m_o.csv) {
        m_out << client::historyCsvHeader();
        for (const auto& s : *samples)
            m_out << client::historyCsvRow(s);
    } else {
        for (const auto& s : *samples)
            m_out << client::historyTextRow(s);
    }
    return exitOk;
}

// For commands that log in, a wrong argument or option throws before the connection is opened.
// code stays empty for history and watch, which are told apart at the end.
int Session::run() {
    const std::string& name = m_o.words[0];
    if (name == "discover")
        return m_o.words.size() == 1 ? discover() : fail(exitUsage, "discover takes no arguments");

    // Everything else logs in first; the arguments are checked before anything is sent.
    std::optional<CommandCode> code;
    Bytes args;
    static const std::map<std::string, CommandCode> readers{{"status", CommandCode::GET_STATUS},
                                                            {"info", CommandCode::GET_INFO},
                                                            {"get-schedule", CommandCode::GET_SCHEDULE},
                                                            {"protocol", CommandCode::GET_PROTOCOL}};
    if (const auto r = readers.find(name); r != readers.end()) {
        if (m_o.words.size() != 1)
            throw UsageError{name + " takes no arguments"};
        code = r->second;
    } else if (name == "start" || name == "stop") {
        if (m_o.words.size() != 1)
            throw UsageError{name + " takes no arguments"};
        code = CommandCode::START_STOP;
        args = {static_cast<std::uint8_t>(name == "start" ? 1 : 0), 0};
    } else if (name == "fuel") {
        if (m_o.words.size() != 1)
            throw UsageError{"fuel takes no arguments"};
        // Cast because the fuel codes are constants apart from CommandCode; runCommand compares
        // them as numbers for the same reason.
        code = static_cast<CommandCode>(protocol::GET_FUEL);
    } else if (name == "refill") {
        code = static_cast<CommandCode>(protocol::RECORD_REFILL);
        args = refillArgs(m_o.words);
    } else if (name == "set-clock") {
        code = CommandCode::SET_CLOCK;
        args = clockArgs(m_o.words);
    } else if (name == "set-schedule") {
        code = CommandCode::SET_SCHEDULE;
        args = scheduleArgs(m_o.words);
    } else if (name == "history") {
        if (m_o.words.size() != 1)
            throw UsageError{"history takes no arguments"};
        if (m_o.hours && m_o.since)
            throw UsageError{"--hours and --since exclude each other"};
        if (m_o.csv && m_o.json)
            throw UsageError{"--csv and --json exclude each other"};
    } else if (name != "watch") {
        for (const auto& s : setters())
            if (name == s.name) {
                code = s.code;
                args = encodeSetterArgs(s, m_o.words);
            }
        // run has already matched the name with panelCommands, so this catches a name listed there
        // without a branch here.
        if (!code)
            throw UsageError{"unknown command " + name};
    } else if (m_o.words.size() != 1) {
        throw UsageError{"watch takes no arguments"};
    }
    // After this check and the next exactly one of host and relay is set, which is why the
    // connecting step below tests relay alone.
    if (!m_o.relay.empty() && !m_o.host.empty())
        throw UsageError{"--host and --relay exclude each other"};
    if (m_o.host.empty() && m_o.relay.empty())
        throw UsageError{"--host (or --relay) is needed"};
    if (!m_o.relay.empty() && m_o.relayKey.empty())
        throw UsageError{"--relay needs --relay-key"};
    if (m_o.relay.empty() && !m_o.relayKey.empty())
        throw UsageError{"--relay-key needs --relay"};
    if (!m_o.relay.empty() && m_o.portGiven)
        throw UsageError{"--port is for --host; give the relay's port as --relay HOST:PORT"};
    if (!m_o.serial)
        throw UsageError{"--serial is needed"};
    if (!m_o.password)
        throw UsageError{"--password, --password-file or TEVO_PASSWORD is needed"};

    std::string error;
    if (!m_o.relay.empty()) {
        // A key file that cannot be used counts as bad usage, as it is found before any
        // connection.
        const auto key = tls::readPskFile(m_o.relayKey, error);
        if (!key)
            throw UsageError{error};
        // Cannot be empty: the --relay setter accepted the same text with the same default port.
        const auto relay = client::parseRelayAddress(m_o.relay, protocol::defaultRelayAppPort);
        if (!m_client.connectThroughRelay(*relay, *key, *m_o.serial, timeout(), error))
            return fail(exitFailed, error);
    } else if (!m_client.connect(m_o.host, m_o.port, timeout(), error)) {
        return fail(exitFailed, error);
    }
    const auto login = m_client.login(*m_o.serial, *m_o.password, timeout(), error);
    if (!login)
        return fail(exitFailed, error);
    if (*login != protocol::LoginResult::Accepted)
        return fail(exitRefused, std::string(client::loginRefusedText));
    if (name == "history")
        return history();
    // history has returned above, so an empty code can only mean watch.
    return code ? runCommand(*code, args) : watch();
}

} // namespace

std::string usage() {
    std::string text =
        "usage: tevoctl discover [--address A] [--port P] [--timeout S] [--json]\n"
        "       tevoctl --host H [--port P] --serial N --password P|--password-file FILE [--timeout S] "
        "[--json]\n"
        "               COMMAND [ARGS]\n"
        "       tevoctl --relay HOST[:PORT] --relay-key FILE --serial N --password P|--password-file FILE\n"
        "               [--timeout S] [--json]\n"
        "               COMMAND [ARGS]\n"
        "\n"
        "Watches and operates a boiler panel over the home network, or from anywhere through a relay\n"
        "(tevo-relay) that the panel keeps its internet link to.\n"
        "\n"
        "Commands:\n"
        "  status                 the boiler's state, temperatures, outputs, faults and warnings\n"
        "  info                   boiler size, device type and board variant\n"
        "  protocol               the panel's protocol version\n"
        "  get-schedule           the weekly thermostat programs\n"
        "  watch [--count N]      stay logged in and print each fault or warning change as it comes\n"
        "  start, stop            ask the burner to start or stop (automatic mode only)\n"
        "  fuel                   fuel burned (today, yesterday, 7 days, total), heat, hopper stock, burn "
        "rate\n"
        "                         and hours left (our extension: code 200)\n"
        "  refill [full|KG|KG full]  record a refill: the hopper is full now (default), KG were added, or "
        "KG\n"
        "                         filled it up to full (our extension: code 201)\n"
        "  history [--hours N | --since TIME] [--csv]\n"
        "                         the panel's once-a-minute samples of the last N hours (default 24, at "
        "most\n"
        "                         336) or since TIME, the panel's local time as YYYY-MM-DDTHH:MM[:SS]\n"
        "  set-clock now|YYYY-MM-DD HH:MM[:SS]\n"
        "  set-schedule off | on PROGRAM1 PROGRAM2 PROGRAM3 PROGRAM4 DAYS\n"
        "                         PROGRAM: - or periods like 6-9:air=21:water=70,22-2:pause\n"
        "                         DAYS: Monday..Sunday program numbers, e.g. 1,1,1,1,1,2,-\n";
    // One line per row of the setter table, for example set-worm-corr FUEL PERCENT, so these
    // commands cannot be missing from the help. Defaults in the typed text, such as the 5 second
    // timeout, have to follow Options by hand.
    for (const auto& s : setters()) {
        std::string line = std::string("  ") + s.name;
        for (const auto& a : s.args)
            line += std::string(" ") + a.first;
        text += line + "\n";
    }
    text +=
        "\n"
        "FUEL is 0..2 (coal of the first grade, second grade, pellets); CIRCUIT is 1 or 2; set-valve FLAGS:\n"
        "bit 0 fixed water temperature, bit 1 room air, bit 2 weather curve.\n"
        "\n"
        "Options:\n"
        "  --host H        the panel's address or name\n"
        "  --port P        its LAN port (default 1977); for discover the discovery port (default 1981)\n"
        "  --relay HOST[:PORT]  reach the panel through a relay's application port (default 1979) instead\n"
        "  --relay-key FILE     the relay's application key: psk=HEX and psk_identity=NAME lines, readable "
        "by\n"
        "                       its owner only\n"
        "  --serial N      the boiler's serial number\n"
        "  --password P    the network password; TEVO_PASSWORD is read when neither it nor --password-file\n"
        "                  is given\n"
        "  --password-file FILE  the network password alone in a file readable by its owner only\n"
        "  --address A     where discover sends its request (default 255.255.255.255)\n"
        "  --timeout S     seconds to wait for the panel (default 5; discover listens 2)\n"
        "  --json          machine-readable output, one JSON value per line\n"
        "  --csv           history as CSV: a header line, then one line a sample\n"
        "  -h, --help, --version\n"
        "Options take their value as --opt VALUE or --opt=VALUE; an option that does not belong to the "
        "command\n"
        "(--address outside discover, --count outside watch, --hours, --since and --csv outside history, "
        "the\n"
        "panel's options for discover) is refused.\n"
        "\n"
        "Exit status: 0 the panel answered OK, 1 unreachable or no answer (discover: no panel answered),\n"
        "2 bad usage, 3 REJECTED, 4 login refused, 5 any other answer.\n";
    return text;
}

// envPassword may be null, and an empty one counts as not set. Output goes to the streams passed
// in and the exit status is returned, so nothing here ends the process.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* envPassword) {
    Options o;
    const cli::OptionParser parser = optionParser(o);
    std::string error;
    const auto parsed = parser.parse(args, error);
    // Reads o.json at the moment of the call, so an error brings the JSON object only if --json
    // had been taken in by then.
    const auto usageError = [&](const std::string& message) {
        return failure(out, err, o.json, exitUsage, message);
    };
    if (!parsed)
        return usageError(error);
    // Help and version come before the checks for a command and a password, so they work alone.
    if (o.help) {
        out << usage();
        return exitOk;
    }
    if (o.version) {
        out << "tevoctl " << TEVO_VERSION << "\n";
        return exitOk;
    }
    o.words = parsed->words;
    if (o.words.empty())
        return usageError("no command given (see --help)");
    const auto& panel = panelCommands();
    // Checked ahead of checkCommand so that a mistyped command is named as such instead of as an
    // option in the wrong place.
    if (o.words[0] != "discover" && std::find(panel.begin(), panel.end(), o.words[0]) == panel.end())
        return usageError("unknown command " + o.words[0]);
    if (!parser.checkCommand(*parsed, o.words[0], error))
        return usageError(error);
    if (o.password && !o.passwordFile.empty())
        return usageError("--password and --password-file exclude each other");
    // Either beats the environment; errors name the file, never its content.
    if (!o.passwordFile.empty()) {
        o.password = client::readPasswordFile(o.passwordFile, error);
        if (!o.password)
            return usageError(error);
    } else if (!o.password && envPassword && *envPassword) {
        std::uint32_t p = 0;
        if (!parseInt(std::string(envPassword), p))
            return usageError("TEVO_PASSWORD is not a number");
        o.password = p;
    }
    try {
        Session session(o, out, err);
        return session.run();
    } catch (const UsageError& e) {
        return usageError(e.message);
    }
}

} // namespace tevoctl
