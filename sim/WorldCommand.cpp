/*
 * Turns a typed line into a world command and carries out the commands that act on the plant. The
 * parser splits the line into words, chooses a branch by the first one, checks the number of
 * arguments and then each value, and returns either a filled command or a message that names the
 * bad word. applyToPlant answers false for the kinds that are not the plant's, and its caller has
 * to deal with those. Number and duration texts must be used up to their last character, so "12kg"
 * is refused and not read as 12.
 */
#include "sim/WorldCommand.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// A name's position is its request number, which TimeWarp casts straight to control::StateRequest,
// so the order must match that type.
constexpr std::string_view kRequestNames[] = {
    "burn-mode-changed", "manual-light-up", "start-ignition",     "automatic",        "stop",
    "remote-start",      "remote-stop",     "begin-fuel-loading", "end-fuel-loading",
};

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::optional<bool> parseOnOff(std::string_view s) {
    if (s == "on" || s == "1")
        return true;
    if (s == "off" || s == "0")
        return false;
    return std::nullopt;
}

// Numbers may be decimal or hexadecimal: 16385 and 0x4001 are the same code. The upper bound makes
// the cast to 16 bits lossless.
std::optional<std::uint16_t> parseErrorCode(std::string_view s) {
    if (s == "open")
        return kSensorOpen;
    if (s == "short")
        return kSensorShorted;
    const auto value = parseWhole(s, 0x4000, 0xFFFF);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// Built from the sensor numbering, so error messages and help pick up a new sensor by themselves.
std::string sensorList() {
    std::string s;
    for (int i = 0; i < kSensorCount; ++i)
        s += (i ? ", " : "") + std::string(sensorName(static_cast<Sensor>(i)));
    return s;
}

std::string inputList() {
    std::string s;
    for (int i = 0; i < kStatusInputCount; ++i)
        s += (i ? ", " : "") + std::string(statusInputName(static_cast<StatusInput>(i)));
    return s;
}

// An empty command beside the message is what marks a failure.
CommandParse fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

} // namespace

// The words are views into the line and must not outlive its text. A carriage return counts as a
// blank, so lines with Windows endings need no trimming.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Blanks at the end of the line leave nothing behind them, and that must not count as a
        // word.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<double> parseNumber(std::string_view text) {
    // from_chars does not accept a leading plus, so it is taken off here.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan"; the finite test refuses them, since nan would slip
    // through range checks made with < and >.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<unsigned> parseWhole(std::string_view text, unsigned low, unsigned high) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // from_chars does not know the 0x prefix, even in base 16. A bare "0x" leaves an empty
        // text and is refused below.
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Adds up number and unit pairs: "1h30m" is 3,600,000 + 30 * 60,000 = 5,400,000 ms. A number
// without a unit means seconds, so "90" is 90,000 ms. Blanks inside the text are not accepted.
std::optional<std::int64_t> parseDurationMs(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // A year of simulated time is far more than anyone runs; the bound keeps the sums from overflowing.
    constexpr std::int64_t kMaxMs = 366LL * 24 * 3600 * 1000;
    std::int64_t total = 0;
    while (!text.empty()) {
        std::int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || ptr == text.data() || n < 0 || n > kMaxMs)
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
        std::int64_t unit = 1000;
        // Must be tested before the single letters, or the "m" of "500ms" would be taken for
        // minutes.
        if (text.starts_with("ms")) {
            unit = 1;
            text.remove_prefix(2);
        } else if (!text.empty()) {
            switch (text.front()) {
            case 's':
                unit = 1000;
                break;
            case 'm':
                unit = 60'000;
                break;
            case 'h':
                unit = 3'600'000;
                break;
            case 'd':
                unit = 86'400'000;
                break;
            default:
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        // Dividing the limit checks the product before it is formed, so it cannot overflow: for
        // days the quotient is 366, and "367d" is refused.
        if (n > kMaxMs / unit)
            return std::nullopt;
        total += n * unit;
        // Both parts of the sum are at most kMaxMs, so the addition itself stays far within 64
        // bits.
        if (total > kMaxMs)
            return std::nullopt;
    }
    return total;
}

// Takes a name from the table or its number as a single digit: "stop" and "4" give the same
// request.
std::optional<int> stateRequestByName(std::string_view name) {
    for (int i = 0; i < 9; ++i)
        if (kRequestNames[i] == name)
            return i;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '8')
        return name[0] - '0';
    return std::nullopt;
}

CommandParse parseWorldCommand(std::string_view line) {
    const auto w = splitWords(line);
    if (w.empty())
        return fail("empty command");
    const std::string_view verb = w[0];
    WorldCommand c;
    // Counts the words after the verb. A result that is set holds the usage message, which the
    // caller returns as it is; an empty one means the count fits.
    auto wantArgs = [&](std::size_t lo, std::size_t hi, const char* usage) -> std::optional<CommandParse> {
        if (w.size() - 1 < lo || w.size() - 1 > hi)
            return fail(std::string("usage: ") + usage);
        return std::nullopt;
    };

    if (verb == "outdoor") {
        if (auto e = wantArgs(1, 1, "outdoor CELSIUS"))
            return *e;
        const auto t = parseNumber(w[1]);
        if (!t || *t < -60 || *t > 60)
            return fail("outdoor: " + quoted(w[1]) + " is not a temperature between -60 and 60");
        c.kind = CommandKind::Outdoor;
        c.value = *t;
    } else if (verb == "draw") {
        if (auto e = wantArgs(2, 2, "draw LITRES_PER_MINUTE DURATION"))
            return *e;
        const auto lpm = parseNumber(w[1]);
        // Zero is refused, as a draw without flow would be none, while exactly 100 is allowed.
        if (!lpm || *lpm <= 0 || *lpm > 100)
            return fail("draw: " + quoted(w[1]) + " is not a flow between 0 and 100 l/min");
        const auto d = parseDurationMs(w[2]);
        if (!d || *d == 0)
            return fail("draw: " + quoted(w[2]) + " is not a duration");
        c.kind = CommandKind::Draw;
        c.value = *lpm;
        c.durationMs = *d;
    } else if (verb == "fail" || verb == "repair") {
        // Both verbs name a sensor and share its check; only "fail" may carry a third word.
        const bool isFail = verb == "fail";
        if (auto e = wantArgs(1, isFail ? 2 : 1, isFail ? "fail SENSOR [open|short|CODE]" : "repair SENSOR"))
            return *e;
        const auto s = sensorByName(w[1]);
        if (!s)
            return fail(std::string(verb) + ": unknown sensor " + quoted(w[1]) + " (" + sensorList() + ")");
        c.kind = isFail ? CommandKind::Fail : CommandKind::Repair;
        c.sensor = *s;
        // Without a third word the code keeps the default that WorldCommand gives it.
        if (isFail && w.size() == 3) {
            const auto code = parseErrorCode(w[2]);
            if (!code)
                return fail("fail: " + quoted(w[2]) + " is not open, short or an error code 0x4000..0xFFFF");
            c.code = *code;
        }
    } else if (verb == "input") {
        if (auto e = wantArgs(2, 2, "input NAME on|off"))
            return *e;
        const auto in = statusInputByName(w[1]);
        if (!in)
            return fail("input: unknown input " + quoted(w[1]) + " (" + inputList() + ")");
        const auto on = parseOnOff(w[2]);
        if (!on)
            return fail("input: " + quoted(w[2]) + " is not on or off");
        c.kind = CommandKind::Input;
        c.input = *in;
        c.on = *on;
    } else if (verb == "hopper") {
        if (auto e = wantArgs(1, 1, "hopper KG"))
            return *e;
        const auto kg = parseNumber(w[1]);
        // Zero is allowed here, since it is how a hopper is emptied.
        if (!kg || *kg < 0 || *kg > 10000)
            return fail("hopper: " + quoted(w[1]) + " is not a mass between 0 and 10000 kg");
        c.kind = CommandKind::Hopper;
        c.value = *kg;
    } else if (verb == "light" || verb == "quit" || verb == "help") {
        // These take no arguments, so "quit now" is an error and does not end the run.
        if (auto e = wantArgs(0, 0, verb == "light" ? "light" : verb == "quit" ? "quit" : "help"))
            return *e;
        c.kind = verb == "light"  ? CommandKind::Light
                 : verb == "quit" ? CommandKind::Quit
                                  : CommandKind::Help;
    } else if (verb == "silence") {
        if (auto e = wantArgs(1, 1, "silence DURATION"))
            return *e;
        const auto d = parseDurationMs(w[1]);
        if (!d || *d == 0)
            return fail("silence: " + quoted(w[1]) + " is not a duration");
        c.kind = CommandKind::Silence;
        c.durationMs = *d;
    } else if (verb == "request") {
        if (auto e = wantArgs(1, 1, "request NAME|0..8"))
            return *e;
        const auto r = stateRequestByName(w[1]);
        if (!r)
            return fail("request: unknown request " + quoted(w[1]));
        c.kind = CommandKind::Request;
        c.request = *r;
    } else if (verb == "user") {
        if (auto e = wantArgs(1, 1, "user KEY=VALUES"))
            return *e;
        // Only the equals sign is checked here; key and values are looked at when the command is
        // applied. As the line is split at blanks, the values cannot contain any.
        if (w[1].find('=') == std::string_view::npos)
            return fail("user: " + quoted(w[1]) + " is not KEY=VALUES");
        c.kind = CommandKind::User;
        c.setting = std::string(w[1]);
    } else {
        return fail("unknown command " + quoted(verb) + " (try help)");
    }
    return {c, {}};
}

bool applyToPlant(const WorldCommand& c, PlantModel& plant) {
    // The kinds are all listed and there is no default, so a compiler can warn when a new kind is
    // not handled. The return after the switch covers a value outside the enum.
    switch (c.kind) {
    case CommandKind::Outdoor:
        plant.setOutdoorTemp(c.value);
        return true;
    case CommandKind::Draw:
        // The plant takes seconds: a draw of 10m arrives as 600,000 ms and is passed on as 600.
        plant.startDrawOff(c.value, static_cast<double>(c.durationMs) / 1000.0);
        return true;
    case CommandKind::Fail:
        plant.failSensor(c.sensor, c.code);
        return true;
    case CommandKind::Repair:
        plant.repairSensor(c.sensor);
        return true;
    case CommandKind::Input:
        plant.setInput(c.input, c.on);
        return true;
    case CommandKind::Hopper:
        plant.setHopperKg(c.value);
        return true;
    case CommandKind::Light:
        plant.lightFire();
        return true;
    // These belong to the link, the run or the panel, so the plant is left untouched.
    case CommandKind::Silence:
    case CommandKind::Quit:
    case CommandKind::Request:
    case CommandKind::User:
    case CommandKind::Help:
        return false;
    }
    return false;
}

std::string worldCommandHelp() {
    return "outdoor CELSIUS              set the outdoor temperature\n"
           "draw LPM DURATION            draw hot water, e.g. draw 8 10m\n"
           "fail SENSOR [open|short|CODE] break a sensor (" +
           sensorList() +
           ")\n"
           "repair SENSOR                mend it\n"
           "input NAME on|off            a status input (" +
           inputList() +
           ")\n"
           "hopper KG                    fuel in the hopper (0: empty)\n"
           "light                        light the fire by hand\n"
           "silence DURATION             the board sends nothing for a while\n"
           "quit                         end the simulator\n";
}

} // namespace sim
