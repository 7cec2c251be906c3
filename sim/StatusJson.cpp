/*
 * Writes a board status as one line of JSON and reads single fields back out of such a line to
 * print a short picture of the boiler. The reading side is no JSON parser: it searches the text
 * for a quoted key with its colon, so it depends on the exact spelling of the line and on keys
 * that do not repeat, even inside the nested command object. statusLine rests on those readers and
 * has a fallback for a missing field, so an incomplete line still prints.
 */
#include "sim/StatusJson.h"

#include "sim/JsonWriter.h"

#include <charconv>
#include <cstdio>

namespace sim {

namespace {

// Both contacts on gives no direction, so it reads as "stop", the same as both off.
std::string_view drive(bool open, bool close) {
    return open && !close ? "open" : close && !open ? "close" : "stop";
}

// Position of the value of key in line, just after the colon; npos when the key is missing.
std::size_t valueAt(std::string_view line, std::string_view key) {
    // The quotes and the colon belong to the search text: "valve1" must not match the start of
    // "valve1Pos".
    const std::string needle = "\"" + std::string(key) + "\":";
    const std::size_t at = line.find(needle);
    return at == std::string_view::npos ? at : at + needle.size();
}

} // namespace

std::string statusJson(const BoardStatus& s) {
    const PlantPhysics& p = s.physics;
    JsonWriter j;
    j.number("t", static_cast<double>(s.ms) / 1000.0, 1);
    j.number("water", p.waterTemp, 1);
    j.number("return", p.returnTemp, 1);
    j.number("room", p.roomTemp, 1);
    j.number("outdoor", p.outdoorTemp, 1);
    j.number("flue", p.fluegasTemp, 1);
    j.number("dhw", p.tankTemp, 1);
    j.number("heating", p.heatingTemp, 1);
    j.number("valve1", p.valveWaterTemp[0], 1);
    j.number("valve2", p.valveWaterTemp[1], 1);
    // Positions are fractions in the plant and whole percents in the line: 0.35 goes out as 35.
    j.number("valve1Pos", p.valvePosition[0] * 100, 0);
    j.number("valve2Pos", p.valvePosition[1] * 100, 0);
    j.string("fire", fireConditionName(s.fire));
    j.number("heatKw", p.heatReleaseW / 1000.0, 2);
    j.number("bedKg", p.bedKg, 3);
    j.number("hopperKg", p.hopperKg, 2);
    j.number("burnedKg", p.burnedKg, 3);
    j.integer("status", s.status);
    j.integer("variant", s.variant);
    j.string("failed", s.failedSensors);
    j.boolean("silent", s.silent);
    j.integer("framesSent", s.framesSent);
    j.integer("commands", s.commandsReceived);
    // Until a command has arrived the key holds null; statusLine looks for exactly this text to
    // tell the two cases apart.
    if (!s.lastCommand) {
        j.raw("command", "null");
    } else {
        const BoardCommand& c = *s.lastCommand;
        const BoardOutputs& o = c.outputs;
        // The command is built by a writer of its own and then put in as raw text, because
        // j.string would make it a quoted string instead of an object.
        JsonWriter k;
        k.integer("bytes", static_cast<long long>(c.size));
        k.integer("auger", o.auger);
        k.integer("fan", o.fanPower);
        k.integer("exhaustFan", o.exhaustFanPower);
        k.integer("heatingPump", o.heatingPump);
        k.integer("dhwPump", o.dhwPump);
        k.integer("circPump", o.circPump);
        k.string("valve1Drive", drive(o.valve1Open, o.valve1Close));
        k.string("valve2Drive", drive(o.valve2Open, o.valve2Close));
        // A negative speed means there is none to report: the key is left out, so that a reader
        // gets nothing instead of a false number.
        if (c.heatingPumpSpeed >= 0)
            k.integer("heatingPumpSpeed", c.heatingPumpSpeed);
        k.integer("wormSpeed", c.wormSpeed);
        k.integer("wormOvcCurrent", c.wormOvcCurrent);
        k.integer("wormOvcTimeout", c.wormOvcTimeout);
        j.raw("command", k.finish());
    }
    return j.finish();
}

// Booleans come back as 1 and 0, so statusLine can test "silent" and "auger" in the same way. A
// null or a quoted text is no number and gives nothing.
std::optional<double> jsonNumber(std::string_view line, std::string_view key) {
    const std::size_t at = valueAt(line, key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at);
    if (rest.starts_with("true"))
        return 1.0;
    if (rest.starts_with("false"))
        return 0.0;
    double v = 0;
    // from_chars stops at the first character that cannot belong to the number, so the comma or
    // brace after the value need not be looked for.
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || ptr == rest.data())
        return std::nullopt;
    return v;
}

// Copies up to the closing quote. The character after a backslash is taken as it stands, so an
// escaped quote does not end the text; a line that breaks off before the closing quote gives
// nothing.
std::optional<std::string> jsonString(std::string_view line, std::string_view key) {
    const std::size_t at = valueAt(line, key);
    if (at == std::string_view::npos || at >= line.size() || line[at] != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            out += line[++i];
        else if (line[i] == '"')
            return out;
        else
            out += line[i];
    }
    return std::nullopt;
}

std::optional<std::string_view> savedStateName(std::uint8_t code) {
    switch (code) {
    case 1:
        return "stopped";
    case 2:
        return "burning";
    case 3:
        return "pause";
    case 4:
        return "ignition";
    default:
        return std::nullopt;
    }
}

std::string statusLine(std::string_view json, std::optional<std::uint8_t> savedStateCode) {
    auto num = [&](std::string_view key) { return jsonNumber(json, key); };
    // A missing temperature shows as "--", since a 0.0 would look like a measurement.
    auto temp = [&](std::string_view key) {
        const auto v = num(key);
        char buf[16];
        if (!v)
            return std::string("--");
        std::snprintf(buf, sizeof buf, "%.1f", *v);
        return std::string(buf);
    };
    auto onOff = [&](std::string_view key) { return num(key).value_or(0) != 0 ? "on" : "off"; };

    std::string line;
    char buf[160];
    const long long t = static_cast<long long>(num("t").value_or(0));
    // The tenths of a second are cut off and the hours run on past a day: 3725.4 gives 01:02:05.
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld ", t / 3600, t / 60 % 60, t % 60);
    line += buf;
    std::string panel = "panel ?";
    // A code without a name, such as 0, is shown as stopped; the question mark stays only when no
    // code was passed in.
    if (savedStateCode)
        panel = "panel " + std::string(savedStateName(*savedStateCode).value_or("stopped"));
    line += panel;
    line += " | fire " + jsonString(json, "fire").value_or("?");
    std::snprintf(buf, sizeof buf, " %.1f kW", num("heatKw").value_or(0));
    line += buf;
    line += " | water " + temp("water") + " flue " + temp("flue") + " room " + temp("room") + " outdoor " +
            temp("outdoor") + " dhw " + temp("dhw") + " C";
    if (json.find("\"command\":null") != std::string_view::npos) {
        line += " | no command from the panel yet";
    } else {
        // These keys sit inside the nested command object; the plain text search finds them there
        // without going down a level.
        std::snprintf(buf, sizeof buf, " | fan %d%% auger %s | pumps heating %s dhw %s circ %s",
                      static_cast<int>(num("fan").value_or(0)), onOff("auger"), onOff("heatingPump"),
                      onOff("dhwPump"), onOff("circPump"));
        line += buf;
    }
    if (num("silent").value_or(0) != 0)
        line += " | board silent";
    const auto failed = jsonString(json, "failed");
    // The list is written even when it is empty, so its presence alone does not mean that a sensor
    // has failed.
    if (failed && !failed->empty())
        line += " | failed: " + *failed;
    return line;
}

} // namespace sim
