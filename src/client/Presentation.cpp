/*
 * Renders decoded panel replies as text lines or as JSON, and parses mode and fuel names, day
 * programs and weekday lists back into their numeric codes. The text and JSON forms of a reply
 * draw on the same name tables, temperature table and bit-to-text helpers, so a change there
 * reaches both. Status bits and set-point markers are interpreted here, while the reading of a
 * fault or warning word is left to the protocol helpers. No function keeps state between calls, so
 * they can be called in any order. The parsers return nullopt at the first part they cannot
 * accept, never a partial result.
 */
#include "client/Presentation.h"

#include "client/Json.h"
#include "protocol/AlarmTexts.h"
#include "protocol/Bytes.h"
#include "settings/Settings.h"

#include <charconv>
#include <cstdio>

namespace client {
namespace {

// The position is the burn state's code, so an entry put in the middle would rename every state
// after it.
constexpr const char* stateNames[] = {"stop",   "manual-light-up", "ignition",    "burning",
                                      "revive", "pause",           "fuel-loading"};
constexpr const char* burnModeNames[] = {"automatic", "semi-automatic", "manual"};
// The position is the heat mode's code in both directions. parseHeatMode loops up to heatModeCount
// from the header, not to this array's size, so the two must change together.
constexpr const char* heatModeNames[] = {"heating", "hot-water-priority", "parallel-pumps", "hot-water-only"};

// N is taken from the array, so the bound follows the table when it grows. With the seven state
// names, 6 gives "fuel-loading", while 7 gives "unknown-7" and -1 gives "unknown--1".
template <std::size_t N>
std::string nameOf(const char* const (&names)[N], std::int32_t v) {
    return v >= 0 && static_cast<std::size_t>(v) < N ? names[v] : "unknown-" + std::to_string(v);
}

// Only the tail is stripped; line breaks and spaces inside the text stay. The result is a copy, so
// it does not depend on the view's storage.
std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

// Bit i selects texts[i], so the result is in ascending bit order: bits 0b101 give texts 0 and 2.
// Set bits at N or above have no text and are skipped. N must not exceed 32, the width of the
// shifted word.
template <std::size_t N>
std::vector<std::string> textsOf(std::uint32_t bits, const std::array<std::string_view, N>& texts) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < N; ++i)
        if ((bits >> i) & 1u)
            out.push_back(trimmed(texts[i]));
    return out;
}

// The pointer to member lets one loop read every temperature from whichever report it is given.
// key names the value in JSON, label in the text.
struct Temperature {
    const char* key;
    const char* label;
    std::int32_t protocol::StatusReport::*field;
};
// A row added here appears in both statusText and statusJson; the row order is the order in which
// they output the readings.
constexpr Temperature temperatures[] = {
    {"water_temp", "water", &protocol::StatusReport::waterTemp},
    {"return_temp", "return", &protocol::StatusReport::returnTemp},
    {"flue_gas_temp", "flue gas", &protocol::StatusReport::fluegasTemp},
    {"room_temp", "room", &protocol::StatusReport::roomTemp},
    {"outdoor_temp", "outdoor", &protocol::StatusReport::outdoorTemp},
    {"heating_temp", "heating circuit", &protocol::StatusReport::heatingTemp},
    {"dhw_temp", "hot water", &protocol::StatusReport::dhwTemp},
    {"valve1_water_temp", "valve 1 water", &protocol::StatusReport::valve1WaterTemp},
    {"valve2_water_temp", "valve 2 water", &protocol::StatusReport::valve2WaterTemp},
    {"valve_air_temp", "valve room air", &protocol::StatusReport::valveAirTemp},
    {"cold_junction_temp", "cold junction", &protocol::StatusReport::coldJunctionTemp},
};

std::string temperatureText(std::int32_t t) {
    // This value needs its own test ahead of the others, or it would come out as a failed sensor
    // or as 16384 °C.
    if (t == 0x4000)
        return "not received";
    if (protocol::isSensorError(t)) {
        // The longest result is 31 characters, with eight hex digits when a negative code is cast
        // to unsigned, so 40 bytes hold it and the terminator.
        char buf[40];
        std::snprintf(buf, sizeof buf, "sensor failed (code 0x%04X)", static_cast<unsigned>(t));
        return buf;
    }
    return std::to_string(t) + " °C";
}

std::string onOff(bool on) {
    return on ? "on" : "off";
}

// Each valve has its own pair of output bits, and any number other than 1 selects the second pair.
// With outputs 0x48, valve 1 is "opening" (0x08) and valve 2 is "closing" (0x40). If both bits of
// a pair are set, "opening" wins.
std::string valveDrive(std::int32_t outputs, int valve) {
    const int open = valve == 1 ? 0x08 : 0x20;
    const int close = valve == 1 ? 0x10 : 0x40;
    return (outputs & open) ? "opening" : (outputs & close) ? "closing" : "still";
}

// The panel's local time as it sent it; the wire carries no zone, so neither does the text. separator is ' '
// for people and 'T' for ISO 8601.
std::string timeText(const protocol::EventTime& t, char separator = ' ') {
    char buf[32];
    // The year is sent without its century, so "20" is put in front: year 7 prints as 2007. Zero
    // padding keeps the fields at two digits, as ISO 8601 needs.
    std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u%c%02u:%02u:%02u", t.year, t.month, t.day, separator,
                  t.hour, t.minute, t.second);
    return buf;
}

// A set-point byte that may be out of force.
JsonObject& addSetPoint(JsonObject& j, std::string_view key, std::int32_t v) {
    // The key is written in either case; null keeps the marker value from being read as a real
    // set-point.
    return v == protocol::notInForce ? j.addNull(key) : j.add(key, v);
}

// Succeeds only if the whole view is a decimal int. Empty text, a leading "+" or space and an
// overflow fail. A minus sign is accepted, so callers check the range themselves. After "5x" the
// result is false although out already holds 5, so out counts only on true.
bool parseNumber(std::string_view s, int& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Returns at least one part, even for empty text, which is why parseProgram can read parts[0]
// unchecked. Empty fields are kept: "1,,2" gives "1", "" and "2". The parts are views into the
// caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(sep);
        // For the last field at is npos, and substr then takes all that remains.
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
    // The range test comes before the index, since the value may come straight from a report; the
    // fallback has the same form as nameOf's.
    return v >= 0 && v < settings::fuelCount ? settings::fuelLabels[static_cast<std::size_t>(v)]
                                             : "unknown-" + std::to_string(v);
}

// The match is exact and case-sensitive, and the index found is the code: "hot-water-only" gives
// 3. An "unknown-N" name printed by heatModeName is not accepted back.
std::optional<std::int32_t> parseHeatMode(std::string_view name) {
    for (std::int32_t i = 0; i < heatModeCount; ++i)
        if (name == heatModeNames[i])
            return i;
    return std::nullopt;
}

// Compares with the same labels fuelName prints, so a name from the output maps back to its code.
// Were two labels equal, the lower code would be returned.
std::optional<std::int32_t> parseFuel(std::string_view name) {
    for (std::int32_t i = 0; i < settings::fuelCount; ++i)
        if (name == settings::fuelLabels[static_cast<std::size_t>(i)])
            return i;
    return std::nullopt;
}

std::vector<std::string> faultTexts(std::uint16_t word) {
    // The text table is indexed by the bits faultsFromWord returns, not by those of the word as
    // received, so the conversion cannot be left out.
    return textsOf(protocol::faultsFromWord(word), protocol::kFaultTexts);
}

std::vector<std::string> warningTexts(std::uint16_t word) {
    return textsOf(protocol::warningsFromWord(word), protocol::kWarningTexts);
}

std::string joinedTexts(const std::vector<std::string>& texts) {
    if (texts.empty())
        return "none";
    std::string out;
    // The separator goes before each text but the first, so none is left at the end.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "; " : "") + texts[i];
    return out;
}

std::string statusText(const protocol::StatusReport& r) {
    std::string out;
    // Captures out by reference: each call appends one finished "label: value" line, so the order
    // of the calls below is the order of the output.
    auto line = [&out](const std::string& label, const std::string& value) {
        out += label + ": " + value + "\n";
    };
    line("state", burnStateName(r.burnState) + " (" + burnModeName(r.BURN_MODE) + ")");
    line("burner power", std::to_string(r.burnerPower) + " % (range " + std::to_string(r.POW_UST_MIN) + ".." +
                             std::to_string(r.POW_UST) + " %)");
    for (const auto& t : temperatures)
        line(t.label, temperatureText(r.*t.field));
    // The fixed set-point is always shown; the weather curve's target is added only when the
    // report carries one, as in "60 °C, weather curve 52 °C".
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
    // The report holds the word in a wider field; the cast passes on the 16 bits faultTexts works
    // with.
    line("faults", joinedTexts(faultTexts(static_cast<std::uint16_t>(r.faultWord))));
    line("warnings", joinedTexts(warningTexts(static_cast<std::uint16_t>(r.warningWord))));
    std::string schedule = r.scheduleEnable ? "on" : "off";
    // The period's details count only while this bit is set. The room value tells by notInForce
    // whether it applies, but the water value has its own flag bit, so the two tests differ. A
    // full result reads "on, a period is in force, room 21 °C, water 60 °C".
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

// Codes with a name table are written twice, as the number and as the name, so a script can still
// use a code that the table only renders as "unknown-N".
std::string statusJson(const protocol::StatusReport& r) {
    JsonObject j;
    j.add("schema_version", jsonSchemaVersion);
    j.add("state", burnStateName(r.burnState)).add("burn_state", r.burnState);
    j.add("burn_mode", burnModeName(r.BURN_MODE)).add("burn_mode_code", r.BURN_MODE);
    j.add("burner_power", r.burnerPower);
    // Collects the codes of failed sensors under the same keys as the readings. A failed water
    // sensor gives a null "water_temp" in the main object and its code under "water_temp" in here.
    JsonObject errors;
    for (const auto& t : temperatures) {
        const std::int32_t v = r.*t.field;
        if (protocol::isSensorError(v)) {
            j.addNull(t.key);
            errors.add(t.key, v);
        } else {
            j.add(t.key, v);
        }
    }
    // Written even when no sensor failed, so readers can rely on the key. The nested object is
    // already JSON, hence addRaw.
    j.addRaw("sensor_errors", errors.str());
    j.add("twat_ust", r.TWAT_UST).add("tair_ust", r.TAIR_UST).add("tdhw_ust", r.TDHW_UST);
    addSetPoint(j, "water_target", r.waterTarget);
    j.add("pow_ust_min", r.POW_UST_MIN).add("pow_ust", r.POW_UST);
    j.add("fuel", r.FUEL).add("fuel_name", fuelName(r.FUEL));
    j.add("heat_mode", r.HEAT_MODE).add("heat_mode_name", heatModeName(r.HEAT_MODE));
    j.addBool("use_hydrosep", r.USE_HYDROSEP != 0);
    std::string fuels = "[";
    // FAN_MIN sets the number of fuels; FAN_MAX, WORM_CORR and KEEP_WORM_CORR are read with the
    // same index and must be at least as long.
    for (std::size_t f = 0; f < r.FAN_MIN.size(); ++f)
        fuels += (f ? "," : "") + JsonObject()
                                      .add("fuel", static_cast<std::int64_t>(f))
                                      .add("fuel_name", fuelName(static_cast<std::int32_t>(f)))
                                      .add("fan_min", r.FAN_MIN[f])
                                      .add("fan_max", r.FAN_MAX[f])
                                      .add("worm_corr", r.WORM_CORR[f])
                                      .add("keep_worm_corr", r.KEEP_WORM_CORR[f])
                                      .str();
    j.addRaw("fuels", fuels + "]");
    j.add("worm_corr_max", r.WORM_CORR_MAX).add("max_tsens_corr", r.MAX_TSENS_CORR);
    j.add("power_min", r.POWER_MIN).add("service_fan_min", r.serviceFanMin).add("fan100", r.FAN100);
    const std::int32_t o = r.outputWord;
    j.addBool("heating_pump", o & protocol::outputHeatingPump)
        .addBool("dhw_pump", o & protocol::outputDhwPump);
    j.addBool("circulation_pump", o & protocol::outputCircPump).addBool("auger", o & protocol::outputAuger);
    j.addBool("fan", o & protocol::outputFan).addBool("exhaust_fan", o & protocol::outputExhaustFan);
    j.add("fault_word", r.faultWord)
        .addRaw("faults", jsonStringArray(faultTexts(static_cast<std::uint16_t>(r.faultWord))));
    j.add("warning_word", r.warningWord)
        .addRaw("warnings", jsonStringArray(warningTexts(static_cast<std::uint16_t>(r.warningWord))));
    j.add("output_word", r.outputWord).add("condition_word", r.conditionWord);
    j.addBool("burner_held", r.conditionWord & protocol::conditionBurnerHeld);
    j.addBool("expansion_present", r.conditionWord & protocol::conditionExpansionPresent);
    j.addBool("weather_curve_in_force", r.conditionWord & protocol::conditionWeatherCurve);
    j.addBool("schedule_enable", r.scheduleEnable != 0)
        .addBool("schedule_period_in_force", r.scheduleBits & protocol::scheduleInForce);
    // Unlike the text form, both period set-points are written whether or not a period is in
    // force; the notInForce marker alone turns them into null.
    addSetPoint(j, "period_air", r.periodAir);
    addSetPoint(j, "period_water", r.periodWater);
    j.add("pumps_idle_mode", r.PUMPS_IDLE_MODE)
        .add("tpumps_on", r.TPUMPS_ON)
        .add("tpumps_on_hsep", r.TPUMPS_ON_HSEP);
    j.addBool("use_recirc", r.USE_RECIRC != 0)
        .add("trecirc_on", r.TRECIRC_ON)
        .add("trecirc_off", r.TRECIRC_OFF);
    j.add("trc_hsep_on", r.TRC_HSEP_ON).add("trc_hsep_off", r.TRC_HSEP_OFF);
    // The panel's own key is USE_WHETHER (stored files keep it); JSON spells the word right.
    j.addBool("use_weather", r.USE_WHETHER != 0)
        .add("weather_water_low", r.WHETH_WAT_LOW)
        .add("weather_air_low", r.WHETH_AIR_LOW);
    j.add("weather_water", r.WHETH_WAT).add("weather_air", r.WHETH_AIR);
    j.add("exfan_mode", r.EXFAN_MODE).add("exfan_ust", r.EXFAN_UST);
    std::string valves = "[";
    for (std::size_t n = 0; n < r.valves.size(); ++n) {
        const auto& v = r.valves[n];
        JsonObject vj;
        // Circuits count from 1 while the array counts from 0. valveDrive expects the same 1-based
        // number: index 1 is circuit 2 and reads the second pair of output bits.
        vj.add("circuit", static_cast<std::int64_t>(n + 1)).add("mode", v.mode);
        vj.add("drive", valveDrive(o, static_cast<int>(n + 1)));
        vj.addBool("use_water", v.flags & protocol::valveUseWater)
            .addBool("use_air", v.flags & protocol::valveUseAir)
            .addBool("use_curve", v.flags & protocol::valveUseCurve);
        vj.add("water", v.water).add("air", v.air);
        vj.add("watl_fl", v.watlFl)
            .add("airl_fl", v.airlFl)
            .add("wath_fl", v.wathFl)
            .add("airh_fl", v.airhFl);
        vj.add("watl_ch", v.watlCh)
            .add("airl_ch", v.airlCh)
            .add("wath_ch", v.wathCh)
            .add("airh_ch", v.airhCh);
        vj.add("step", v.step).add("interval", v.interval).add("topen", v.topen);
        // curveTarget runs parallel to valves, so it needs an entry for each of them.
        addSetPoint(vj, "curve_target", r.curveTarget[n]);
        valves += (n ? "," : "") + vj.str();
    }
    j.addRaw("valves", valves + "]");
    j.add("gsm_numbers_allowed", r.gsmNumbersAllowed)
        .addBool("use_ltwatw", r.USE_LTWATW != 0)
        .add("low_twatw", r.LOW_TWATW);
    j.add("chimn_toff", r.CHIMN_TOFF).add("chimn_ton", r.CHIMN_TON);
    j.add("tair_corr", r.TAIR_CORR).add("toair_corr", r.TOAIR_CORR).add("tvair_corr", r.TVAIR_CORR);
    return j.str();
}

std::optional<std::string> infoText(std::span<const std::uint8_t> d) {
    // The exact length makes the fixed offsets below valid: power in bytes 1 and 2, device type in
    // byte 4, board variant in bytes 5 and 6.
    if (d.size() != 7)
        return std::nullopt;
    char buf[96];
    // The board variant is sent without its lowest hex digit, and the shift by 4 restores it as
    // zero: 0x220 prints as 0x2200. Even 0xFFFF becomes just 0xFFFF0, which fits in unsigned.
    std::snprintf(buf, sizeof buf, "boiler: %u kW\ndevice type: %u\nboard: 0x%X\n", protocol::getU16(d, 1),
                  d[4], static_cast<unsigned>(protocol::getU16(d, 5)) << 4);
    return buf;
}

std::optional<std::string> infoJson(std::span<const std::uint8_t> d) {
    if (d.size() != 7)
        return std::nullopt;
    char variant[16];
    std::snprintf(variant, sizeof variant, "0x%X", static_cast<unsigned>(protocol::getU16(d, 5)) << 4);
    // The variant appears as a number and as the hex string infoText also shows: a sent 0x220
    // gives 8704 and "0x2200".
    return JsonObject()
        .add("schema_version", jsonSchemaVersion)
        .add("power_kw", protocol::getU16(d, 1))
        .add("device_type", d[4])
        .add("board_variant", std::int64_t{protocol::getU16(d, 5)} << 4)
        .add("board_variant_hex", variant)
        .str();
}

// Options come out in the fixed order air, water, pause: a period 6 to 9 with air 21 and the pause
// flag gives "6-9:air=21:pause". A set-point whose flag is clear is not printed, so its value is 0
// after a trip through parseProgram.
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
    // "-" succeeds with an empty program, which callers must tell apart from nullopt. Empty text
    // is an error, since its single part holds no "BEGIN-END".
    if (text == "-")
        return periods;
    // Splits in three levels: commas between periods, colons between options, a dash between
    // hours. "6-9:air=21,17-22" gives two periods, the first with one option.
    for (const std::string_view period : split(text, ',')) {
        const auto parts = split(period, ':');
        const auto hours = split(parts[0], '-');
        int begin = 0;
        int end = 0;
        // The size test must come first, because hours[1] exists only if it passes. A leading
        // minus makes three pieces, so "-5-9" fails here too. The 0..255 limits keep the casts
        // below from wrapping.
        if (hours.size() != 2 || !parseNumber(hours[0], begin) || !parseNumber(hours[1], end) || begin < 0 ||
            begin > 255 || end < 0 || end > 255)
            return std::nullopt;
        protocol::SchedulePeriod p{static_cast<std::uint8_t>(begin), static_cast<std::uint8_t>(end), 0, 0, 0};
        // Options may come in any order; when one is repeated, its last value stays. A number that
        // is missing or out of range, such as "air=300", matches no branch and rejects the whole
        // program, not just its period.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            int v = 0;
            if (parts[i] == "pause")
                p.flags |= protocol::periodPause;
            else if (parts[i].starts_with("air=") && parseNumber(parts[i].substr(4), v) && v >= 0 &&
                     v <= 255) {
                // The flag is set together with the value because 0 is an accepted set-point: the
                // flag alone tells "air=0" from no air option.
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
    // Seven parts are required, so a trailing comma fails as an eighth, empty day.
    if (parts.size() != 7)
        return std::nullopt;
    std::array<std::uint8_t, 7> days{};
    for (std::size_t i = 0; i < 7; ++i) {
        int n = 0;
        // 4 marks a day without a program, and program numbers move down by one: "1,1,1,1,1,2,-"
        // becomes 0,0,0,0,0,1,4.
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

// The reverse of parseWeekdays: 0..3 print as 1..4. Any value from 4 up prints as "-", not just 4
// itself.
std::string weekdaysText(const std::array<std::uint8_t, 7>& days) {
    std::string out;
    for (std::size_t i = 0; i < days.size(); ++i)
        out += (i ? "," : "") + (days[i] < 4 ? std::to_string(days[i] + 1) : std::string("-"));
    return out;
}

} // namespace

std::string scheduleText(const protocol::ScheduleBlock& b) {
    std::string out = std::string("schedule: ") + (b.enable ? "on" : "off") + "\n";
    // Program numbers start at 1 to match those in the days line, and the part after the colon is
    // in the form parseProgram takes.
    for (std::size_t n = 0; n < b.programs.size(); ++n)
        out += "program " + std::to_string(n + 1) + ": " + formatProgram(b.programs[n]) + "\n";
    out += "days (Mon..Sun): " + weekdaysText(b.weekdays) + "\n";
    return out;
}

std::string scheduleJson(const protocol::ScheduleBlock& b) {
    // Builds an array of arrays: one inner array for each program, left as [] when the program has
    // no periods.
    std::string programs = "[";
    for (std::size_t n = 0; n < b.programs.size(); ++n) {
        programs += n ? ",[" : "[";
        for (std::size_t i = 0; i < b.programs[n].size(); ++i) {
            const auto& p = b.programs[n][i];
            // Here air and water are written even when their flags are clear, unlike in
            // formatProgram, so a reader must look at use_air and use_water before using them.
            programs += (i ? "," : "") + JsonObject()
                                             .add("begin", p.begin)
                                             .add("end", p.end)
                                             .addBool("use_air", p.flags & protocol::periodUseAir)
                                             .add("air", p.air)
                                             .addBool("use_water", p.flags & protocol::periodUseWater)
                                             .add("water", p.water)
                                             .addBool("pause", p.flags & protocol::periodPause)
                                             .str();
        }
        programs += "]";
    }
    programs += "]";
    std::string days = "[";
    // Days use the same 1..4 numbers as the text form, with a JSON null in place of "-".
    for (std::size_t i = 0; i < b.weekdays.size(); ++i)
        days +=
            (i ? "," : "") + (b.weekdays[i] < 4 ? std::to_string(b.weekdays[i] + 1) : std::string("null"));
    days += "]";
    return JsonObject()
        .add("schema_version", jsonSchemaVersion)
        .addBool("enable", b.enable != 0)
        .addRaw("programs", programs)
        .addRaw("weekdays", days)
        .str();
}

std::string eventText(const protocol::StateEvent& e) {
    return timeText(e.time) + " faults: " + joinedTexts(faultTexts(e.faultWord)) +
           " | warnings: " + joinedTexts(warningTexts(e.warningWord)) + "\n";
}

// Gives the raw words next to their texts, so a set bit that has no text is still visible to a
// script.
std::string eventJson(const protocol::StateEvent& e) {
    return JsonObject()
        .add("schema_version", jsonSchemaVersion)
        .add("time", timeText(e.time, 'T'))
        .add("fault_word", e.faultWord)
        .add("warning_word", e.warningWord)
        .addRaw("faults", jsonStringArray(faultTexts(e.faultWord)))
        .addRaw("warnings", jsonStringArray(warningTexts(e.warningWord)))
        .str();
}

const char* commandResultName(std::uint16_t r) {
    // The raw code is cast without a check, so values outside the enumeration do reach the switch;
    // they match no case and drop to the final return. The names are string literals, so the
    // caller has nothing to free.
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
