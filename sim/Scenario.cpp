/*
 * Turns the text of a scenario into a Scenario: the plant, its starting state, the settings lines
 * and a timed list of commands. loadScenario checks and reads the file and hands its text to
 * parseScenario, which cuts it into lines and words and passes them to parseStatement. That
 * function writes straight into the shared Scenario and returns an error text, empty on success.
 * The first error ends the parse, and its text gains the line number and then the path on the way
 * out. Work that depends on the whole file, sorting the events and deriving the second of the day,
 * waits until the last line is read.
 */
#include "sim/Scenario.h"

#include "settings/ConfigLine.h"
#include "settings/SettingsCatalogue.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// Scenario files are small; a bound keeps a wrong path (a device, a huge log) from being read whole.
constexpr std::uintmax_t kMaxScenarioBytes = 1 << 20;

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Matches exact lower-case words; nullopt leaves the wording of the error to the caller, which
// knows the property's name.
std::optional<bool> onOff(std::string_view s) {
    if (s == "on" || s == "yes" || s == "1")
        return true;
    if (s == "off" || s == "no" || s == "0")
        return false;
    return std::nullopt;
}

// Takes the whole text or nothing: from_chars stops at the first character that doesn't fit, so
// "15kW" leaves ptr at the k and is refused. A number too large for int comes back as an error
// code and is refused too.
std::optional<int> parseInt(std::string_view s) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// "none" is a valid answer, a valve without a circuit, and differs from nullopt, which means an
// unknown name.
std::optional<CircuitKind> circuitByName(std::string_view s) {
    if (s == "none")
        return CircuitKind::None;
    if (s == "floor")
        return CircuitKind::Floor;
    if (s == "radiator")
        return CircuitKind::Radiator;
    return std::nullopt;
}

// "2024-01-15" and "06:30" (or "06:30:15").
bool parseStart(std::string_view date, std::string_view time, platform::LocalDateTime& out) {
    platform::LocalDateTime t{};
    // The length is tested first, so the fixed positions read here and below exist.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    const auto y = parseInt(date.substr(0, 4)), mo = parseInt(date.substr(5, 2)),
               d = parseInt(date.substr(8, 2));
    if (!y || !mo || !d)
        return false;
    t.year = *y;
    t.month = *mo;
    t.day = *d;
    if (time.size() != 5 && time.size() != 8)
        return false;
    const auto h = parseInt(time.substr(0, 2)), mi = parseInt(time.substr(3, 2));
    if (time[2] != ':' || !h || !mi)
        return false;
    t.hour = *h;
    t.minute = *mi;
    if (time.size() == 8) {
        const auto s = parseInt(time.substr(6, 2));
        if (time[5] != ':' || !s)
            return false;
        t.second = *s;
    }
    // Ranges are judged here for the date and time together, before the weekday is worked out. The
    // 11 there is 4 + 7: the 4 makes day 0 a Thursday with Sunday as 0, and the 7 keeps the sum
    // positive before 1970, where the remainder can be as low as -6. For 2024-01-15, day 19737,
    // the remainder is 4 and 15 % 7 gives 1, a Monday.
    if (!platform::isValidDateTime(t))
        return false;
    // The weekday follows from the date; 1970-01-01 was a Thursday.
    t.weekday = static_cast<int>(((platform::daysFromCivil(t.year, t.month, t.day) % 7) + 11) % 7);
    // Written only after every check, so a refused start leaves the caller's value as it was.
    out = t;
    return true;
}

// A settings line must name a key of its file; a value the catalogue does not accept is ignored, exactly as
// the file loader would.
std::string checkSettingsLine(std::string_view line, bool service) {
    const auto parsed = settings::splitConfigLine(line);
    if (!parsed)
        return quoted(line) + " is not KEY=VALUES";
    // The line is tried on throwaway settings, whose contents are dropped on return. A user key is
    // judged against the service defaults, not against service lines given earlier in the
    // scenario.
    settings::ServiceSettings s{};
    settings::setServiceDefaults(s);
    if (service)
        return settings::applyServiceKey(s, parsed->key, parsed->valueList())
                   ? std::string()
                   : "unknown service setting " + quoted(parsed->key);
    settings::UserSettings u{};
    settings::setUserDefaults(u, s, settings::NetworkAccess::Clear);
    return settings::applyUserKey(u, s, parsed->key, parsed->valueList())
               ? std::string()
               : "unknown user setting " + quoted(parsed->key);
}

// One statement; returns an error text or nothing.
std::string parseStatement(const std::vector<std::string_view>& w, std::string_view rest, Scenario& sc,
                           int line) {
    // The caller skips lines without words, so w[0] exists. The words must be views into rest,
    // because the "at" branch subtracts their pointers.
    const std::string_view verb = w[0];
    // The count includes the verb: need(3) means a verb and two arguments. It has to be tested
    // before w[1] or w[2] is read.
    auto need = [&](std::size_t n) { return w.size() == n; };

    if (verb == "duration" || verb == "every") {
        const auto d = need(2) ? parseDurationMs(w[1]) : std::nullopt;
        if (!d || *d < 1000)
            return std::string(verb) + " needs a duration of at least 1s";
        (verb == "duration" ? sc.durationMs : sc.rowEveryMs) = *d;
    } else if (verb == "seed") {
        std::uint64_t seed = 0;
        if (!need(2) ||
            std::from_chars(w[1].data(), w[1].data() + w[1].size(), seed).ptr != w[1].data() + w[1].size())
            return "seed needs a whole number";
        sc.plant.seed = seed;
    } else if (verb == "variant") {
        if (!need(2) || (w[1] != "1000" && w[1] != "1100" && w[1] != "2200"))
            return "variant is 1000, 1100 or 2200";
        // The digits are read as hexadecimal: "1100" becomes 0x1100, which is 4352.
        sc.variant = w[1] == "1000" ? 0x1000 : w[1] == "1100" ? 0x1100 : 0x2200;
    } else if (verb == "start") {
        if (!need(3) || !parseStart(w[1], w[2], sc.start))
            return "start needs a date and a time: start 2024-01-15 06:00";
    } else if (verb == "plant") {
        if (!need(3))
            return "usage: plant WHAT VALUE";
        const std::string_view what = w[1], v = w[2];
        if (what == "power") {
            const auto kw = parseInt(v);
            // The model would round an odd size down, 30 to 25 for example; a scenario has to name
            // a real size instead.
            if (!kw || (*kw != 15 && *kw != 25 && *kw != 40 && *kw != 63 && *kw != 100))
                return "plant power is 15, 25, 40, 63 or 100";
            sc.plant.powerKw = *kw;
        } else if (what == "fuel") {
            const auto f = parseInt(v);
            if (!f || *f < 0 || *f > 2)
                return "plant fuel is 0, 1 or 2";
            sc.plant.fuel = *f;
        } else if (what == "separator" || what == "draw-off-profile") {
            const auto on = onOff(v);
            if (!on)
                return "plant " + std::string(what) + " is on or off";
            (what == "separator" ? sc.plant.hydroSeparator : sc.plant.drawOffProfile) = *on;
        } else if (what == "valve1" || what == "valve2") {
            const auto k = circuitByName(v);
            if (!k)
                return "plant " + std::string(what) + " is none, floor or radiator";
            sc.plant.valveCircuits[what == "valve1" ? 0 : 1] = *k;
        } else if (what == "stroke1" || what == "stroke2") {
            const auto s = parseNumber(v);
            if (!s || *s < 10 || *s > 1200)
                return "plant " + std::string(what) + " is a time between 10 and 1200 s";
            const int i = what == "stroke1" ? 0 : 1;
            sc.plant.valveStrokeSeconds[i] = *s;
            // Lets a stroke of 180 s that was written out be told from the default of 180 s.
            sc.strokeGiven[i] = true;
        } else {
            return "unknown plant property " + quoted(what);
        }
    } else if (verb == "initial") {
        if (!need(3))
            return "usage: initial WHAT VALUE";
        const std::string_view what = w[1], v = w[2];
        if (what == "fire") {
            if (v == "cold")
                sc.initial.fire = FireStart::Cold;
            else if (v == "embers")
                sc.initial.fire = FireStart::Embers;
            else if (v == "lit")
                sc.initial.fire = FireStart::Lit;
            else
                return "initial fire is cold, embers or lit";
        } else if (what == "state") {
            static constexpr std::pair<std::string_view, std::uint8_t> kStates[] = {
                {"stopped", 1}, {"burning", 2}, {"pause", 3}, {"ignition", 4}};
            const auto it =
                std::find_if(std::begin(kStates), std::end(kStates), [&](auto& s) { return s.first == v; });
            if (it == std::end(kStates))
                return "initial state is stopped, ignition, burning or pause";
            sc.savedStateCode = it->second;
        } else {
            // The number is read before the name is looked up, so a misspelt name is reported as
            // unknown only when its value is a number within the temperature range.
            const auto n = parseNumber(v);
            if (!n)
                return "initial " + std::string(what) + ": " + quoted(v) + " is not a number";
            if (what == "hopper") {
                // A negative amount means a full hopper to the model, so it can't be written here;
                // leaving the line out gives the full hopper, and 0 an empty one.
                if (*n < 0 || *n > 10000)
                    return "initial hopper is between 0 and 10000 kg";
                sc.initial.hopperKg = *n;
            } else {
                if (*n < -60 || *n > 100)
                    return "initial " + std::string(what) + " is a temperature between -60 and 100";
                if (what == "water")
                    sc.initial.waterTemp = *n;
                else if (what == "room")
                    sc.initial.roomTemp = *n;
                else if (what == "outdoor")
                    sc.initial.outdoorTemp = *n;
                else if (what == "tank")
                    sc.initial.tankTemp = *n;
                else
                    return "unknown initial condition " + quoted(what);
            }
        }
    } else if (verb == "service" || verb == "user") {
        if (!need(2))
            return "usage: " + std::string(verb) + " KEY=VALUES (no blanks)";
        if (auto e = checkSettingsLine(w[1], verb == "service"); !e.empty())
            return e;
        (verb == "service" ? sc.serviceLines : sc.userLines).emplace_back(w[1]);
    } else if (verb == "at") {
        if (w.size() < 3)
            return "usage: at TIME COMMAND";
        const auto at = parseDurationMs(w[1]);
        if (!at)
            return "at: " + quoted(w[1]) + " is not a time";
        // The command is the rest of the line after the time.
        const auto pos = static_cast<std::size_t>(w[1].data() + w[1].size() - rest.data());
        // For "at 30s ..." the time starts at index 3 and is 3 long, so pos is 6 and the command
        // text begins with the blank after the time.
        auto parsed = parseWorldCommand(rest.substr(pos));
        if (!parsed.command)
            return parsed.error;
        if (parsed.command->kind == CommandKind::Help)
            return "help is no event";
        // A misspelt key in a timed user command is thus reported while parsing, with its line
        // number, and not in the middle of a run.
        if (parsed.command->kind == CommandKind::User)
            if (auto e = checkSettingsLine(parsed.command->setting, false); !e.empty())
                return e;
        // The line number travels with the event because sorting loses the file order.
        sc.events.push_back({*at, *parsed.command, line});
    } else {
        return "unknown statement " + quoted(verb);
    }
    return {};
}

} // namespace

ScenarioParse parseScenario(std::string_view text) {
    Scenario sc;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline gives npos: the line is then all that remains, and the
        // emptied text ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the numbers in errors match the
        // file.
        ++lineNo;
        // A # cuts the line wherever it stands, even inside a settings value.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const auto words = splitWords(line);
        if (words.empty())
            continue;
        if (auto e = parseStatement(words, line, sc, lineNo); !e.empty())
            return {std::nullopt, "line " + std::to_string(lineNo) + ": " + e};
    }
    // Events may be written in any order. The stable sort keeps those of the same time in file
    // order: 60 s, 30 s, 60 s becomes 30 s, then the two at 60 s as written.
    std::stable_sort(sc.events.begin(), sc.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.atMs < b.atMs; });
    // Done after the loop because the start statement may stand on any line; 06:30:15 gives 21600
    // + 1800 + 15 = 23415.
    sc.initial.secondOfDay = sc.start.hour * 3600 + sc.start.minute * 60 + sc.start.second;
    return {std::move(sc), {}};
}

ScenarioParse loadScenario(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload reports a missing path as false instead of throwing. Devices and
    // pipes are turned away before they are opened.
    if (!std::filesystem::is_regular_file(path, ec))
        return {std::nullopt, "cannot read '" + path.string() + "'"};
    if (std::filesystem::file_size(path, ec) > kMaxScenarioBytes || ec)
        return {std::nullopt, "'" + path.string() + "' is too large for a scenario"};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open shows up here. An empty file marks only the output stream as failed, so it
    // passes and parses to a scenario of defaults.
    if (!in && !in.eof())
        return {std::nullopt, "cannot read '" + path.string() + "'"};
    auto parsed = parseScenario(text.str());
    if (!parsed.scenario)
        parsed.error = path.string() + ": " + parsed.error;
    return parsed;
}

} // namespace sim
