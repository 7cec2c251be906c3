/*
 * Converts the weekly thermostat programs to and from a text of nested marker lines. Parsing pulls
 * lines from one shared LineSource: readBody hands over to readProgram and that to readPeriod, and
 * each consumes lines up to its own end marker before its caller goes on. The programs are filled
 * in place, starting from the defaults, and are then sorted and checked, in that order. Writing
 * uses the same marker and key tables as reading. Loading, saving and resetting hold scheduleLock,
 * while parsing and formatting leave locking to their caller.
 */
#include "schedule/ThermostatFile.h"

#include "platform/AtomicFile.h"
#include "settings/ConfigLine.h"
#include "settings/SettingsCatalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace schedule {

// The settings catalogue must have a range for TAIR_UST, because the result is dereferenced
// directly.
settings::ValueRange periodAirRange() {
    // The ranges do not depend on the service settings.
    return *settings::acceptedUserRange("TAIR_UST", settings::ServiceSettings{});
}

settings::ValueRange periodWaterRange() {
    return *settings::acceptedUserRange("TWAT_UST", settings::ServiceSettings{});
}

namespace {

constexpr std::string_view fileBegin = "TMSTAT_BEGIN";
constexpr std::string_view fileEnd = "TMSTAT_END";
constexpr std::string_view programBegin = "PROG_BEGIN";
constexpr std::string_view programEnd = "PROG_END";
constexpr std::string_view periodBegin = "PERIOD_BEGIN";
constexpr std::string_view periodEnd = "PERIOD_END";
constexpr std::string_view enableKey = "ENABLE";
constexpr std::array<std::string_view, weekdayCount> weekdayKeys{"MON", "TUE", "WED", "THU",
                                                                 "FRI", "SAT", "SUN"};

// A period's keys in their write order, with the values each accepts when read.
struct PeriodField {
    std::string_view key;
    std::int32_t ThermostatPeriod::*field;
    std::int32_t lo;
    std::int32_t hi;
};
constexpr std::int32_t anyLow = INT32_MIN;
// Filled during static initialisation, since the temperature limits come from calls, so static
// initialisers in other files cannot count on it. Keys must stay unique: readPeriod walks the
// whole table without stopping at a match.
const std::array<PeriodField, 7> periodFields{{
    // The hours are only limited from above here; the unsigned comparisons below reject negative ones.
    {"TIME_BEGIN", &ThermostatPeriod::TIME_BEGIN, anyLow, 23},
    {"TIME_END", &ThermostatPeriod::TIME_END, anyLow, 24},
    {"PAUSE", &ThermostatPeriod::PAUSE, 0, 1},
    {"USE_TAIR", &ThermostatPeriod::USE_TAIR, 0, 1},
    {"USE_TWATER", &ThermostatPeriod::USE_TWATER, 0, 1},
    {"TAIR", &ThermostatPeriod::TAIR, static_cast<std::int32_t>(periodAirRange().lo),
     static_cast<std::int32_t>(periodAirRange().hi)},
    {"TWATER", &ThermostatPeriod::TWATER, static_cast<std::int32_t>(periodWaterRange().lo),
     static_cast<std::int32_t>(periodWaterRange().hi)},
}};

// Turns a negative hour into a huge value, so a single upper limit rejects it too: -1 becomes
// 4294967295, far above 24.
std::uint32_t asUnsigned(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// A line of nothing but blanks comes back unchanged. Trailing blanks are not removed here, and
// markers are compared as whole lines.
std::string_view stripLeading(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? line : line.substr(first);
}

// Lines from a file or from memory, both stripped of leading blanks and tabs.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual std::optional<std::string_view> next() = 0;
};

class FileLines final : public LineSource {
public:
    explicit FileLines(settings::ConfigFileReader& reader) : m_reader(reader) {}
    std::optional<std::string_view> next() override {
        auto line = m_reader.next();
        if (!line)
            return std::nullopt;
        return stripLeading(*line);
    }

private:
    // Held by reference, so the reader must outlive this object.
    settings::ConfigFileReader& m_reader;
};

class TextLines final : public LineSource {
public:
    explicit TextLines(std::string_view text) : m_rest(text) {}
    // Cuts one line off the rest per call, accepting LF and CRLF endings. The views point into the
    // original text, which must stay alive. An empty line in the middle is returned as such, but a
    // newline at the very end adds no further line.
    std::optional<std::string_view> next() override {
        if (m_rest.empty())
            return std::nullopt;
        const std::size_t lf = m_rest.find('\n');
        std::string_view line = m_rest.substr(0, lf);
        m_rest = lf == std::string_view::npos ? std::string_view{} : m_rest.substr(lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return stripLeading(line);
    }

private:
    std::string_view m_rest;
};

enum class Outcome { Done, EndOfFile };

// Reads up to "PERIOD_END"; the period is good when its hours are in order and both setpoints were given.
std::pair<Outcome, std::optional<ThermostatPeriod>> readPeriod(LineSource& lines) {
    ThermostatPeriod p;
    bool haveAir = false;
    bool haveWater = false;
    while (const auto line = lines.next()) {
        if (*line == periodEnd) {
            // Without a TIME_END line the end stays 0, and no begin is below 0 as unsigned, so the
            // period is dropped. A negative end passes here: 5 to -1 is kept for now, and
            // checkProgram then rejects the whole program.
            if (asUnsigned(p.TIME_BEGIN) >= asUnsigned(p.TIME_END) || !haveAir || !haveWater)
                return {Outcome::Done, std::nullopt};
            // With neither flag given, the period uses its water setpoint, so an accepted period
            // has at least one USE flag set.
            if (p.USE_TAIR == 0 && p.USE_TWATER == 0)
                p.USE_TWATER = 1;
            return {Outcome::Done, p};
        }
        const auto kv = settings::splitConfigLine(*line);
        if (!kv)
            continue;
        const std::int32_t v = kv->values[0];
        for (const auto& f : periodFields) {
            // An out-of-range value is skipped and the field keeps what it had; an out-of-range
            // TAIR or TWATER therefore does not count as given. If a key repeats, the last
            // acceptable value wins.
            if (f.key != kv->key || v < f.lo || v > f.hi)
                continue;
            p.*f.field = v;
            haveAir = haveAir || f.field == &ThermostatPeriod::TAIR;
            haveWater = haveWater || f.field == &ThermostatPeriod::TWATER;
        }
    }
    return {Outcome::EndOfFile, std::nullopt};
}

// Reads up to "PROG_END". Periods go to program n while it has room; those of a program number out of range
// are read and dropped.
Outcome readProgram(LineSource& lines, ThermostatPrograms& programs, std::int32_t n) {
    while (const auto line = lines.next()) {
        if (*line == programEnd)
            return Outcome::Done;
        // Other lines are passed over, TMSTAT_END among them. If the last PROG_END is missing, the
        // input runs out here and parse falls back to the defaults.
        if (*line != periodBegin)
            continue;
        auto [outcome, period] = readPeriod(lines);
        if (period && n >= 0 && n < programCount) {
            ThermostatProgram& prog = programs.programs[static_cast<std::size_t>(n)];
            // A ninth period is dropped. A second block with the same program number adds to the
            // periods of the first instead of replacing them.
            if (prog.count < maxPeriods)
                prog.periods[static_cast<std::size_t>(prog.count++)] = *period;
        }
        if (outcome == Outcome::EndOfFile)
            return outcome;
    }
    return Outcome::EndOfFile;
}

// Returns whether the body ended with "TMSTAT_END".
bool readBody(LineSource& lines, ThermostatPrograms& programs) {
    for (;;) {
        const auto line = lines.next();
        if (!line)
            return false;
        if (*line == fileBegin)
            break;
    }
    while (const auto line = lines.next()) {
        if (*line == fileEnd)
            return true;
        const auto kv = settings::splitConfigLine(*line);
        if (!kv)
            continue;
        const std::int32_t v = kv->values[0];
        if (kv->key == enableKey) {
            if (v == 0 || v == 1)
                programs.ENABLE = v;
        } else if (kv->key == programBegin) {
            // The marker's value is the program number: "PROG_BEGIN=2" fills programs[2].
            if (readProgram(lines, programs, v) == Outcome::EndOfFile)
                return false;
        } else {
            for (std::size_t d = 0; d < weekdayKeys.size(); ++d)
                // noProgram is what the writer uses, but reading it leaves the entry as it was.
                if (kv->key == weekdayKeys[d] && v >= 0 && v < programCount)
                    programs.weekdays[d] = v;
        }
    }
    return false;
}

void clear(ThermostatPrograms& programs) {
    programs = ThermostatPrograms{};
}

void parse(ThermostatPrograms& programs, LineSource& lines) {
    clear(programs);
    if (!readBody(lines, programs)) {
        // Whatever was read before the input ran out is already stored, so it has to be cleared
        // again.
        clear(programs);
        return;
    }
    for (auto& prog : programs.programs) {
        // checkProgram compares a period only with the one before it, so sorting must come first.
        // Emptying a program resets just its count; the slots keep their contents, so loops must
        // stop at count.
        sortProgram(prog);
        if (!checkProgram(prog))
            prog.count = 0;
    }
}

} // namespace

void resetThermostat(ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock) {
    std::lock_guard lock(scheduleLock);
    clear(programs);
}

void loadThermostat(ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                    const std::filesystem::path& configDir) {
    settings::ConfigFileReader reader(configDir / thermostatFileName);
    // Held for the whole parse, so no other holder of the lock sees half-filled programs.
    std::lock_guard lock(scheduleLock);
    FileLines lines(reader);
    parse(programs, lines); // an unopened file reads as empty: the defaults
}

void parseThermostat(ThermostatPrograms& programs, std::string_view text) {
    TextLines lines(text);
    parse(programs, lines);
}

std::string formatThermostat(const ThermostatPrograms& programs) {
    std::string text;
    text.reserve(4096);
    char buf[64];
    auto keyLine = [&](const char* indent, std::string_view key, std::int32_t value) {
        // The longest result, "=-2147483648\n" with its terminator, takes 14 bytes and fits the
        // buffer.
        std::snprintf(buf, sizeof buf, "=%d\n", static_cast<int>(value));
        text.append(indent).append(key).append(buf);
    };
    text.append(fileBegin).append("\n");
    keyLine("\t", enableKey, programs.ENABLE);
    // A weekday without a program is written as 4. Parsing ignores that value but starts from
    // noProgram, so the entry survives a round trip.
    for (std::size_t d = 0; d < weekdayKeys.size(); ++d)
        keyLine("\t", weekdayKeys[d], programs.weekdays[d]);
    for (std::size_t i = 0; i < programs.programs.size(); ++i) {
        const ThermostatProgram& prog = programs.programs[i];
        keyLine("\t", programBegin, static_cast<std::int32_t>(i));
        for (std::int32_t k = 0; k < prog.count && k < maxPeriods; ++k) {
            const ThermostatPeriod& p = prog.periods[static_cast<std::size_t>(k)];
            text.append("\t\t").append(periodBegin).append("\n");
            for (const auto& f : periodFields)
                keyLine("\t\t\t", f.key, p.*f.field);
            text.append("\t\t").append(periodEnd).append("\n");
        }
        text.append("\t").append(programEnd).append("\n");
    }
    text.append(fileEnd).append("\n");
    return text;
}

bool saveThermostat(const ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                    const std::filesystem::path& configDir) {
    std::lock_guard lock(scheduleLock);
    return platform::writeFileAtomically(configDir / thermostatFileName, formatThermostat(programs), 0644);
}

void sortProgram(ThermostatProgram& program) {
    // The clamp keeps the sorted range inside the array for any count.
    const auto n = static_cast<std::ptrdiff_t>(std::clamp(program.count, 0, maxPeriods));
    // Stable, so periods that begin together keep their order.
    std::stable_sort(
        program.periods.begin(), program.periods.begin() + n,
        [](const ThermostatPeriod& a, const ThermostatPeriod& b) { return a.TIME_BEGIN < b.TIME_BEGIN; });
}

bool checkProgram(const ThermostatProgram& program) {
    if (program.count < 0 || program.count > maxPeriods)
        return false;
    std::uint32_t previousEnd = 0;
    for (std::int32_t k = 0; k < program.count; ++k) {
        const ThermostatPeriod& p = program.periods[static_cast<std::size_t>(k)];
        const std::uint32_t begin = asUnsigned(p.TIME_BEGIN);
        const std::uint32_t end = asUnsigned(p.TIME_END);
        // Periods may touch but not overlap: after 6 to 9, a begin of 9 passes, while 8 is below
        // the previous end of 9 and fails. Two periods with the same begin therefore fail as well.
        if (begin > 23 || end > 24 || begin >= end || begin < previousEnd)
            return false;
        previousEnd = end;
    }
    return true;
}

} // namespace schedule
