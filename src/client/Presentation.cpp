#include "client/Presentation.h"

#include "client/Json.h"
#include "protocol/AlarmTexts.h"
#include "protocol/Bytes.h"
#include "settings/Settings.h"

#include <charconv>
#include <cstdio>

namespace client {
namespace {

constexpr const char* stateNames[] = {"stop",   "manual-light-up", "ignition",    "burning",
                                      "revive", "pause",           "fuel-loading"};
constexpr const char* burnModeNames[] = {"automatic", "semi-automatic", "manual"};
constexpr const char* heatModeNames[] = {"heating", "hot-water-priority", "parallel-pumps", "hot-water-only"};

template <std::size_t N>
std::string nameOf(const char* const (&names)[N], std::int32_t v) {
    return v >= 0 && static_cast<std::size_t>(v) < N ? names[v] : "unknown-" + std::to_string(v);
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

template <std::size_t N>
std::vector<std::string> textsOf(std::uint32_t bits, const std::array<std::string_view, N>& texts) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < N; ++i)
        if ((bits >> i) & 1u)
            out.push_back(trimmed(texts[i]));
    return out;
}

struct Temperature {
    const char* key;
    const char* label;
    std::int32_t protocol::StatusReport::*field;
};
constexpr Temperature temperatures[] = {
    {"waterTemp", "water", &protocol::StatusReport::waterTemp},
    {"returnTemp", "return", &protocol::StatusReport::returnTemp},
    {"fluegasTemp", "flue gas", &protocol::StatusReport::fluegasTemp},
    {"roomTemp", "room", &protocol::StatusReport::roomTemp},
    {"outdoorTemp", "outdoor", &protocol::StatusReport::outdoorTemp},
    {"heatingTemp", "heating circuit", &protocol::StatusReport::heatingTemp},
    {"dhwTemp", "hot water", &protocol::StatusReport::dhwTemp},
    {"valve1WaterTemp", "valve 1 water", &protocol::StatusReport::valve1WaterTemp},
    {"valve2WaterTemp", "valve 2 water", &protocol::StatusReport::valve2WaterTemp},
    {"valveAirTemp", "valve room air", &protocol::StatusReport::valveAirTemp},
    {"coldJunctionTemp", "cold junction", &protocol::StatusReport::coldJunctionTemp},
};

std::string temperatureText(std::int32_t t) {
    if (t == 0x4000)
        return "not received";
    if (protocol::isSensorError(t)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "sensor failed (code 0x%04X)", static_cast<unsigned>(t));
        return buf;
    }
    return std::to_string(t) + " °C";
}

std::string onOff(bool on) {
    return on ? "on" : "off";
}

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

std::string joined(const std::vector<std::string>& items) {
    if (items.empty())
        return "none";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "; " : "") + items[i];
    return out;
}

std::string valveDrive(std::int32_t outputs, int valve) {
    const int open = valve == 1 ? 0x08 : 0x20;
    const int close = valve == 1 ? 0x10 : 0x40;
    return (outputs & open) ? "opening" : (outputs & close) ? "closing" : "still";
}

std::string timeText(const protocol::EventTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

bool parseNumber(std::string_view s, int& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

} // namespace

std::string burnStateName(std::int32_t v) {
    return nameOf(stateNames, v);
}

std::string burnModeName(std::int32_t v) {
    return nameOf(burnModeNames, v);
}

std::string heatModeName(std::int32_t v) {
    return nameOf(heatModeNames, v);
}

std::string fuelName(std::int32_t v) {
    return v >= 0 && v < settings::fuelCount ? settings::fuelLabels[static_cast<std::size_t>(v)]
                                             : "unknown-" + std::to_string(v);
}

std::optional<std::int32_t> parseHeatMode(std::string_view name) {
    for (std::int32_t i = 0; i < heatModeCount; ++i)
        if (name == heatModeNames[i])
            return i;
    return std::nullopt;
}

std::optional<std::int32_t> parseFuel(std::string_view name) {
    for (std::int32_t i = 0; i < settings::fuelCount; ++i)
        if (name == settings::fuelLabels[static_cast<std::size_t>(i)])
            return i;
    return std::nullopt;
}

std::vector<std::string> faultTexts(std::uint16_t word) {
    return textsOf(protocol::faultsFromWord(word), protocol::kFaultTexts);
}

std::vector<std::string> warningTexts(std::uint16_t word) {
    return textsOf(protocol::warningsFromWord(word), protocol::kWarningTexts);
}

std::string statusText(const protocol::StatusReport& r) {
    std::string out;
    auto line = [&out](const std::string& label, const std::string& value) {
        out += label + ": " + value + "\n";
    };
    line("state", burnStateName(r.burnState) + " (" + burnModeName(r.BURN_MODE) + ")");
    line("burner power", std::to_string(r.burnerPower) + " % (range " + std::to_string(r.POW_UST_MIN) + ".." +
                             std::to_string(r.POW_UST) + " %)");
    for (const auto& t : temperatures)
        line(t.label, temperatureText(r.*t.field));
    line("water set-point", std::to_string(r.TWAT_UST) + " °C" +
                                (r.waterTarget != protocol::notInForce
                                     ? ", weather curve " + std::to_string(r.waterTarget) + " °C"
                                     : ""));
    line("room set-point", std::to_string(r.TAIR_UST) + " °C");
    line("hot water set-point", std::to_string(r.TDHW_UST) + " °C");
    line("fuel", fuelName(r.FUEL));
    line("heat mode", heatModeName(r.HEAT_MODE));
    const std::int32_t o = r.outputWord;
    line("pumps", "heating " + onOff(o & protocol::outputHeatingPump) + ", hot water " +
                      onOff(o & protocol::outputDhwPump) + ", circulation " +
                      onOff(o & protocol::outputCircPump));
    line("auger", onOff(o & protocol::outputAuger));
    line("fan", onOff(o & protocol::outputFan));
    line("exhaust fan", onOff(o & protocol::outputExhaustFan));
    line("valves", "1 " + valveDrive(o, 1) + ", 2 " + valveDrive(o, 2));
    line("faults", joined(faultTexts(static_cast<std::uint16_t>(r.faultWord))));
    line("warnings", joined(warningTexts(static_cast<std::uint16_t>(r.warningWord))));
    std::string schedule = r.scheduleEnable ? "on" : "off";
    if (r.scheduleBits & protocol::scheduleInForce) {
        schedule += ", a period is in force";
        if (r.scheduleBits & protocol::schedulePause)
            schedule += " (pause)";
        if (r.periodAir != protocol::notInForce)
            schedule += ", room " + std::to_string(r.periodAir) + " °C";
        if (r.scheduleBits & protocol::scheduleUsesWater)
            schedule += ", water " + std::to_string(r.periodWater) + " °C";
    }
    line("schedule", schedule);
    line("expansion module", (r.conditionWord & protocol::conditionExpansionPresent) ? "present" : "absent");
    return out;
}

std::string statusJson(const protocol::StatusReport& r) {
    JsonObject j;
    j.add("state", burnStateName(r.burnState)).add("burnState", r.burnState);
    j.add("burnMode", burnModeName(r.BURN_MODE)).add("burnerPower", r.burnerPower);
    JsonObject errors;
    bool anyError = false;
    for (const auto& t : temperatures) {
        const std::int32_t v = r.*t.field;
        if (protocol::isSensorError(v)) {
            j.addNull(t.key);
            errors.add(t.key, v);
            anyError = true;
        } else {
            j.add(t.key, v);
        }
    }
    j.addRaw("sensorErrors", anyError ? errors.str() : "{}");
    j.add("TWAT_UST", r.TWAT_UST).add("TAIR_UST", r.TAIR_UST).add("TDHW_UST", r.TDHW_UST);
    if (r.waterTarget == protocol::notInForce)
        j.addNull("waterTarget");
    else
        j.add("waterTarget", r.waterTarget);
    j.add("POW_UST_MIN", r.POW_UST_MIN).add("POW_UST", r.POW_UST);
    j.add("FUEL", r.FUEL).add("HEAT_MODE", r.HEAT_MODE).add("USE_HYDROSEP", r.USE_HYDROSEP);
    const std::int32_t o = r.outputWord;
    j.addBool("heatingPump", o & protocol::outputHeatingPump).addBool("dhwPump", o & protocol::outputDhwPump);
    j.addBool("circPump", o & protocol::outputCircPump).addBool("auger", o & protocol::outputAuger);
    j.addBool("fan", o & protocol::outputFan).addBool("exhaustFan", o & protocol::outputExhaustFan);
    j.add("valve1", valveDrive(o, 1)).add("valve2", valveDrive(o, 2));
    j.add("faultWord", r.faultWord)
        .addRaw("faults", jsonArray(faultTexts(static_cast<std::uint16_t>(r.faultWord))));
    j.add("warningWord", r.warningWord)
        .addRaw("warnings", jsonArray(warningTexts(static_cast<std::uint16_t>(r.warningWord))));
    j.add("outputWord", r.outputWord).add("conditionWord", r.conditionWord);
    j.addBool("burnerHeld", r.conditionWord & protocol::conditionBurnerHeld);
    j.addBool("expansionPresent", r.conditionWord & protocol::conditionExpansionPresent);
    j.add("scheduleEnable", r.scheduleEnable)
        .addBool("schedulePeriodInForce", r.scheduleBits & protocol::scheduleInForce);
    j.add("FAN_MIN", r.FAN_MIN[0]).add("FAN_MAX", r.FAN_MAX[0]);
    j.add("USE_RECIRC", r.USE_RECIRC).add("TRECIRC_ON", r.TRECIRC_ON).add("TRECIRC_OFF", r.TRECIRC_OFF);
    j.add("USE_WHETHER", r.USE_WHETHER)
        .add("WHETH_WAT_LOW", r.WHETH_WAT_LOW)
        .add("WHETH_AIR_LOW", r.WHETH_AIR_LOW);
    j.add("WHETH_WAT", r.WHETH_WAT).add("WHETH_AIR", r.WHETH_AIR);
    j.add("EXFAN_MODE", r.EXFAN_MODE).add("EXFAN_UST", r.EXFAN_UST);
    j.add("VLV1_MODE", r.valves[0].mode).add("VLV2_MODE", r.valves[1].mode);
    j.add("gsmNumbersAllowed", r.gsmNumbersAllowed)
        .add("USE_LTWATW", r.USE_LTWATW)
        .add("LOW_TWATW", r.LOW_TWATW);
    j.add("TAIR_CORR", r.TAIR_CORR).add("TOAIR_CORR", r.TOAIR_CORR).add("TVAIR_CORR", r.TVAIR_CORR);
    return j.str();
}

std::optional<std::string> infoText(std::span<const std::uint8_t> d) {
    if (d.size() != 7)
        return std::nullopt;
    char buf[96];
    std::snprintf(buf, sizeof buf, "boiler: %u kW\ndevice type: %u\nboard: 0x%X\n", protocol::getU16(d, 1),
                  d[4], static_cast<unsigned>(protocol::getU16(d, 5)) << 4);
    return buf;
}

std::optional<std::string> infoJson(std::span<const std::uint8_t> d) {
    if (d.size() != 7)
        return std::nullopt;
    return JsonObject()
        .add("power", protocol::getU16(d, 1))
        .add("deviceType", d[4])
        .add("boardVariant", std::int64_t{protocol::getU16(d, 5)} << 4)
        .str();
}

std::string formatProgram(const std::vector<protocol::SchedulePeriod>& periods) {
    if (periods.empty())
        return "-";
    std::string out;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const auto& p = periods[i];
        out += (i ? "," : "") + std::to_string(p.begin) + "-" + std::to_string(p.end);
        if (p.flags & protocol::periodUseAir)
            out += ":air=" + std::to_string(p.air);
        if (p.flags & protocol::periodUseWater)
            out += ":water=" + std::to_string(p.water);
        if (p.flags & protocol::periodPause)
            out += ":pause";
    }
    return out;
}

std::optional<std::vector<protocol::SchedulePeriod>> parseProgram(std::string_view text) {
    std::vector<protocol::SchedulePeriod> periods;
    if (text == "-")
        return periods;
    for (const std::string_view period : split(text, ',')) {
        const auto parts = split(period, ':');
        const auto hours = split(parts[0], '-');
        int begin = 0;
        int end = 0;
        if (hours.size() != 2 || !parseNumber(hours[0], begin) || !parseNumber(hours[1], end) || begin < 0 ||
            begin > 255 || end < 0 || end > 255)
            return std::nullopt;
        protocol::SchedulePeriod p{static_cast<std::uint8_t>(begin), static_cast<std::uint8_t>(end), 0, 0, 0};
        for (std::size_t i = 1; i < parts.size(); ++i) {
            int v = 0;
            if (parts[i] == "pause")
                p.flags |= protocol::periodPause;
            else if (parts[i].starts_with("air=") && parseNumber(parts[i].substr(4), v) && v >= 0 &&
                     v <= 255) {
                p.flags |= protocol::periodUseAir;
                p.air = static_cast<std::uint8_t>(v);
            } else if (parts[i].starts_with("water=") && parseNumber(parts[i].substr(6), v) && v >= 0 &&
                       v <= 255) {
                p.flags |= protocol::periodUseWater;
                p.water = static_cast<std::uint8_t>(v);
            } else
                return std::nullopt;
        }
        periods.push_back(p);
    }
    return periods;
}

std::optional<std::array<std::uint8_t, 7>> parseWeekdays(std::string_view text) {
    const auto parts = split(text, ',');
    if (parts.size() != 7)
        return std::nullopt;
    std::array<std::uint8_t, 7> days{};
    for (std::size_t i = 0; i < 7; ++i) {
        int n = 0;
        if (parts[i] == "-")
            days[i] = 4;
        else if (parseNumber(parts[i], n) && n >= 1 && n <= 4)
            days[i] = static_cast<std::uint8_t>(n - 1);
        else
            return std::nullopt;
    }
    return days;
}

namespace {

std::string weekdaysText(const std::array<std::uint8_t, 7>& days) {
    std::string out;
    for (std::size_t i = 0; i < days.size(); ++i)
        out += (i ? "," : "") + (days[i] < 4 ? std::to_string(days[i] + 1) : std::string("-"));
    return out;
}

} // namespace

std::string scheduleText(const protocol::ScheduleBlock& b) {
    std::string out = std::string("schedule: ") + (b.enable ? "on" : "off") + "\n";
    for (std::size_t n = 0; n < b.programs.size(); ++n)
        out += "program " + std::to_string(n + 1) + ": " + formatProgram(b.programs[n]) + "\n";
    out += "days (Mon..Sun): " + weekdaysText(b.weekdays) + "\n";
    return out;
}

std::string scheduleJson(const protocol::ScheduleBlock& b) {
    std::string programs = "[";
    for (std::size_t n = 0; n < b.programs.size(); ++n) {
        programs += n ? ",[" : "[";
        for (std::size_t i = 0; i < b.programs[n].size(); ++i) {
            const auto& p = b.programs[n][i];
            programs += (i ? "," : "") + JsonObject()
                                             .add("begin", p.begin)
                                             .add("end", p.end)
                                             .addBool("useAir", p.flags & protocol::periodUseAir)
                                             .add("air", p.air)
                                             .addBool("useWater", p.flags & protocol::periodUseWater)
                                             .add("water", p.water)
                                             .addBool("pause", p.flags & protocol::periodPause)
                                             .str();
        }
        programs += "]";
    }
    programs += "]";
    std::string days = "[";
    for (std::size_t i = 0; i < b.weekdays.size(); ++i)
        days +=
            (i ? "," : "") + (b.weekdays[i] < 4 ? std::to_string(b.weekdays[i] + 1) : std::string("null"));
    days += "]";
    return JsonObject().add("enable", b.enable).addRaw("programs", programs).addRaw("weekdays", days).str();
}

std::string eventText(const protocol::StateEvent& e) {
    return timeText(e.time) + " faults: " + joined(faultTexts(e.faultWord)) +
           " | warnings: " + joined(warningTexts(e.warningWord)) + "\n";
}

std::string eventJson(const protocol::StateEvent& e) {
    return JsonObject()
        .add("time", timeText(e.time))
        .add("faultWord", e.faultWord)
        .add("warningWord", e.warningWord)
        .addRaw("faults", jsonArray(faultTexts(e.faultWord)))
        .addRaw("warnings", jsonArray(warningTexts(e.warningWord)))
        .str();
}

const char* commandResultName(std::uint16_t r) {
    switch (static_cast<protocol::CommandResult>(r)) {
    case protocol::CommandResult::OK:
        return "OK";
    case protocol::CommandResult::REJECTED:
        return "REJECTED";
    case protocol::CommandResult::NO_SUCH_COMMAND:
        return "NO_SUCH_COMMAND";
    case protocol::CommandResult::NOT_LOGGED_IN:
        return "NOT_LOGGED_IN";
    }
    return "UNKNOWN";
}

} // namespace client
