#include "tevo-mqtt/MqttMapping.h"

#include "client/Json.h"
#include "client/Presentation.h"
#include "control/Alarms.h"
#include "protocol/Bytes.h"
#include "settings/Settings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>

namespace mqttbridge {
namespace {

using protocol::StatusReport;

struct Temperature {
    const char* id;
    const char* name;
    std::int32_t StatusReport::*field;
};
constexpr Temperature temperatures[] = {
    {"water_temperature", "Water temperature", &StatusReport::waterTemp},
    {"return_temperature", "Return temperature", &StatusReport::returnTemp},
    {"flue_gas_temperature", "Flue gas temperature", &StatusReport::fluegasTemp},
    {"room_temperature", "Room temperature", &StatusReport::roomTemp},
    {"outdoor_temperature", "Outdoor temperature", &StatusReport::outdoorTemp},
    {"heating_temperature", "Heating circuit temperature", &StatusReport::heatingTemp},
    {"dhw_temperature", "Hot water temperature", &StatusReport::dhwTemp},
    {"valve1_water_temperature", "Valve 1 water temperature", &StatusReport::valve1WaterTemp},
    {"valve2_water_temperature", "Valve 2 water temperature", &StatusReport::valve2WaterTemp},
    {"valve_air_temperature", "Valve room air temperature", &StatusReport::valveAirTemp},
    {"cold_junction_temperature", "Cold junction temperature", &StatusReport::coldJunctionTemp},
};

struct Output {
    const char* id;
    const char* name;
    std::uint16_t bit;
};
constexpr Output outputs[] = {
    {"heating_pump", "Heating pump", protocol::outputHeatingPump},
    {"dhw_pump", "Hot water pump", protocol::outputDhwPump},
    {"circulation_pump", "Circulation pump", protocol::outputCircPump},
    {"auger", "Auger", protocol::outputAuger},
    {"fan", "Blower", protocol::outputFan},
    {"exhaust_fan", "Exhaust fan", protocol::outputExhaustFan},
};

// The panel's fault bits 0..8 and the warning bits the wire carries (0..7), each with its topic; the entity
// names are the panel's own texts.
constexpr std::array<const char*, 9> faultIds{
    "fuse",      "boiler_overheat",      "water_sensor", "flue_gas_sensor", "inverter_overheat",
    "auger_jam", "emergency_thermostat", "room_sensor",  "heating_sensor"};
constexpr std::array<const char*, 8> warningIds{
    "fire_out",         "flue_gas_high",       "water_low",
    "dhw_sensor",       "valve1_water_sensor", "valve2_water_sensor",
    "valve_air_sensor", "outdoor_sensor"};

// A set-point that a number entity shows and changes: its range is the panel's, shown to the user; the panel
// still checks every value itself.
struct SetPoint {
    const char* id;
    const char* name;
    const char* unit;
    std::int32_t StatusReport::*field;
    std::int32_t min; // -1: the report's POWER_MIN
    std::int32_t max;
};
constexpr SetPoint setPoints[] = {
    {"water_setpoint", "Water set-point", "°C", &StatusReport::TWAT_UST, 60, 90},
    {"room_setpoint", "Room set-point", "°C", &StatusReport::TAIR_UST, 5, 35},
    {"dhw_setpoint", "Hot water set-point", "°C", &StatusReport::TDHW_UST, 30, 80},
    {"power_min", "Minimum power", "%", &StatusReport::POW_UST_MIN, -1, 30},
    {"power_max", "Maximum power", "%", &StatusReport::POW_UST, 50, 100},
};

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return std::string(text);
}

std::string onOff(bool on) {
    return std::string(on ? payloadOn : payloadOff);
}

std::string joinedTexts(const std::vector<std::string>& texts) {
    if (texts.empty())
        return "none";
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "; " : "") + texts[i];
    return out;
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + client::jsonString(items[i]);
    return out + "]";
}

std::string join(std::string_view a, std::string_view b) {
    return std::string(a) + "/" + std::string(b);
}

// One discovery config: the fields every entity shares, then its own.
class Entity {
public:
    Entity(std::string_view component, std::string_view id, std::string_view name, const DeviceInfo& device,
           std::string_view base, std::string_view prefix)
        : m_base(base) {
        std::string objectId(id);
        for (char& c : objectId)
            if (c == '/')
                c = '_';
        const std::string node = "tevo_" + std::to_string(device.serial);
        m_topic = join(prefix, component) + "/" + node + "/" + objectId + "/config";
        m_json.add("name", name).add("unique_id", node + "_" + objectId);
        m_json.add("state_topic", join(base, id));
        m_id = id;
    }
    Entity& add(std::string_view key, std::string_view value) {
        m_json.add(key, value);
        return *this;
    }
    Entity& add(std::string_view key, std::int64_t value) {
        m_json.add(key, value);
        return *this;
    }
    Entity& raw(std::string_view key, std::string_view json) {
        m_json.addRaw(key, json);
        return *this;
    }
    Entity& commandable() { return add("command_topic", join(m_base, m_id) + std::string(setSuffix)); }
    // The bridge's availability, and for a sensor that can fail its own as well.
    Message finish(const std::string& device, bool ownAvailability) {
        std::string list = "[" + client::JsonObject().add("topic", join(m_base, availabilityTopic)).str();
        if (ownAvailability)
            list += "," + client::JsonObject()
                              .add("topic", join(m_base, m_id) + std::string(sensorAvailabilitySuffix))
                              .str();
        list += "]";
        m_json.addRaw("availability", list);
        if (ownAvailability)
            m_json.add("availability_mode", "all");
        m_json.addRaw("device", device);
        return {m_topic, m_json.str()};
    }

private:
    std::string m_base;
    std::string m_topic;
    std::string m_id;
    client::JsonObject m_json;
};

// A whole number as Home Assistant and people send it: "70", " 70 ", "70.0"; anything with a fraction is not.
std::optional<long> wholeNumber(std::string_view payload) {
    const std::string text = trimmed(payload);
    long v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p == text.data())
        return std::nullopt;
    if (p != end) {
        if (*p != '.' || p + 1 == end)
            return std::nullopt;
        for (const char* q = p + 1; q != end; ++q)
            if (*q != '0')
                return std::nullopt;
    }
    return v;
}

std::optional<bool> switchState(std::string_view payload) {
    std::string text = trimmed(payload);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "on" || text == "1" || text == "start" || text == "true")
        return true;
    if (text == "off" || text == "0" || text == "stop" || text == "false")
        return false;
    return std::nullopt;
}

std::uint8_t byteOf(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// A value that the wire cannot carry is refused here: sent truncated it would become another value.
CommandPlan numberCommand(std::string_view name, std::string_view payload, long max,
                          const std::function<PanelCommand(long)>& make) {
    const auto v = wholeNumber(payload);
    if (!v)
        return Refusal{std::string(name) + " takes a whole number"};
    if (*v < 0 || *v > max)
        return Refusal{std::string(name) + " must be 0.." + std::to_string(max) + " on the wire"};
    return make(*v);
}

} // namespace

std::string defaultBase(std::uint32_t serial) {
    return "tevo/" + std::to_string(serial);
}

bool validTopicPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos)
        return false;
    for (const char c : prefix)
        if (c == '+' || c == '#' || c == '\0')
            return false;
    return true;
}

std::vector<Message> stateMessages(const StatusReport& r) {
    std::vector<Message> out;
    for (const auto& t : temperatures) {
        const std::int32_t v = r.*t.field;
        const bool failed = protocol::isSensorError(v);
        out.push_back({t.id, failed ? std::string(payloadUnavailable) : std::to_string(v)});
        out.push_back({std::string(t.id) + std::string(sensorAvailabilitySuffix),
                       std::string(failed ? payloadOffline : payloadOnline)});
    }
    out.push_back({"state", client::burnStateName(r.burnState)});
    out.push_back({"burn_mode", client::burnModeName(r.BURN_MODE)});
    out.push_back({"running", onOff(r.burnState != 0)});
    out.push_back({"burner_power", std::to_string(r.burnerPower)});
    for (const auto& o : outputs)
        out.push_back({o.id, onOff(r.outputWord & o.bit)});

    const auto faults = protocol::faultsFromWord(static_cast<std::uint16_t>(r.faultWord));
    out.push_back({"fault_word", std::to_string(r.faultWord)});
    out.push_back({"faults", joinedTexts(client::faultTexts(static_cast<std::uint16_t>(r.faultWord)))});
    for (std::size_t i = 0; i < faultIds.size(); ++i)
        out.push_back({std::string("fault/") + faultIds[i], onOff((faults >> i) & 1u)});
    const auto warnings = protocol::warningsFromWord(static_cast<std::uint16_t>(r.warningWord));
    out.push_back({"warning_word", std::to_string(r.warningWord)});
    out.push_back({"warnings", joinedTexts(client::warningTexts(static_cast<std::uint16_t>(r.warningWord)))});
    for (std::size_t i = 0; i < warningIds.size(); ++i)
        out.push_back({std::string("warning/") + warningIds[i], onOff((warnings >> i) & 1u)});

    for (const auto& s : setPoints)
        out.push_back({s.id, std::to_string(r.*s.field)});
    out.push_back({"heat_mode", client::heatModeName(r.HEAT_MODE)});
    out.push_back({"fuel", client::fuelName(r.FUEL)});
    out.push_back({"schedule", onOff(r.scheduleEnable != 0)});
    out.push_back({"weather_water_target", r.waterTarget == protocol::notInForce
                                               ? std::string(payloadUnavailable)
                                               : std::to_string(r.waterTarget)});
    return out;
}

std::vector<Message> discoveryMessages(const DeviceInfo& device, const StatusReport& r, std::string_view base,
                                       std::string_view prefix) {
    const std::string model = "КОРДАВИН " + std::to_string(device.powerKw);
    const std::string deviceJson =
        client::JsonObject()
            .addRaw("identifiers", jsonList({"tevo_" + std::to_string(device.serial)}))
            .add("name", model + " №" + std::to_string(device.serial))
            .add("model", model)
            .add("serial_number", std::to_string(device.serial))
            .str();
    std::vector<Message> out;
    auto entity = [&](std::string_view component, std::string_view id, std::string_view name) {
        return Entity(component, id, name, device, base, prefix);
    };
    // A failed sensor's value is a word; the template turns it into "no value" for Home Assistant.
    for (const auto& t : temperatures)
        out.push_back(entity("sensor", t.id, t.name)
                          .add("device_class", "temperature")
                          .add("unit_of_measurement", "°C")
                          .add("state_class", "measurement")
                          .add("value_template", "{{ value if value | is_number else 'None' }}")
                          .finish(deviceJson, true));
    out.push_back(entity("sensor", "weather_water_target", "Weather curve water target")
                      .add("device_class", "temperature")
                      .add("unit_of_measurement", "°C")
                      .add("value_template", "{{ value if value | is_number else 'None' }}")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "burner_power", "Burner power")
                      .add("unit_of_measurement", "%")
                      .add("state_class", "measurement")
                      .add("icon", "mdi:fire")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "state", "Combustion state")
                      .add("icon", "mdi:fire-circle")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "burn_mode", "Burn mode").finish(deviceJson, false));
    out.push_back(entity("sensor", "faults", "Faults")
                      .add("icon", "mdi:alert")
                      .add("value_template", "{{ value[:255] }}")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "warnings", "Warnings")
                      .add("icon", "mdi:alert-outline")
                      .add("value_template", "{{ value[:255] }}")
                      .finish(deviceJson, false));
    for (const auto& o : outputs)
        out.push_back(
            entity("binary_sensor", o.id, o.name).add("device_class", "running").finish(deviceJson, false));
    for (std::size_t i = 0; i < faultIds.size(); ++i)
        out.push_back(
            entity("binary_sensor", std::string("fault/") + faultIds[i], trimmed(control::kFaultTexts[i]))
                .add("device_class", "problem")
                .finish(deviceJson, false));
    for (std::size_t i = 0; i < warningIds.size(); ++i)
        out.push_back(entity("binary_sensor", std::string("warning/") + warningIds[i],
                             trimmed(control::kWarningTexts[i]))
                          .add("device_class", "problem")
                          .finish(deviceJson, false));
    for (const auto& s : setPoints)
        out.push_back(entity("number", s.id, s.name)
                          .commandable()
                          .add("min", s.min < 0 ? r.POWER_MIN : s.min)
                          .add("max", s.max)
                          .add("step", 1)
                          .add("mode", "box")
                          .add("unit_of_measurement", s.unit)
                          .finish(deviceJson, false));
    std::vector<std::string> modes;
    for (std::int32_t i = 0; i < client::heatModeCount; ++i)
        modes.push_back(client::heatModeName(i));
    out.push_back(entity("select", "heat_mode", "Heating mode")
                      .commandable()
                      .raw("options", jsonList(modes))
                      .finish(deviceJson, false));
    std::vector<std::string> fuels(settings::fuelLabels.begin(), settings::fuelLabels.end());
    out.push_back(entity("select", "fuel", "Fuel")
                      .commandable()
                      .raw("options", jsonList(fuels))
                      .finish(deviceJson, false));
    out.push_back(entity("switch", "running", "Boiler")
                      .commandable()
                      .add("icon", "mdi:power")
                      .finish(deviceJson, false));
    out.push_back(entity("switch", "schedule", "Weekly schedule")
                      .commandable()
                      .add("icon", "mdi:calendar-clock")
                      .finish(deviceJson, false));
    return out;
}

std::string decimal(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::vector<Message> fuelStateMessages(const protocol::FuelBlock& b) {
    std::uint64_t total = 0;
    std::uint64_t today = 0;
    for (int f = 0; f < 3; ++f) {
        total += b.totalGrams[f];
        today += b.todayGrams[f];
    }
    std::vector<Message> out;
    out.push_back({"fuel/burned", decimal(static_cast<double>(total) / 1000.0, 3)});
    out.push_back({"fuel/burned_today", decimal(static_cast<double>(today) / 1000.0, 3)});
    out.push_back({"fuel/heat", decimal(static_cast<double>(b.heatTotalWh) / 1000.0, 3)});
    out.push_back(
        {"fuel/stock", b.stockKnown ? decimal(b.stockGrams / 1000.0, 1) : std::string(payloadUnavailable)});
    out.push_back({"fuel/hours_left", b.minutesLeft != protocol::fuelUnknown
                                          ? decimal(b.minutesLeft / 60.0, 1)
                                          : std::string(payloadUnavailable)});
    out.push_back({"fuel/low_stock", onOff(b.lowStock)});
    out.push_back({"fuel/calibration_needed", onOff(b.calibrationNeeded)});
    return out;
}

std::vector<Message> fuelDiscoveryMessages(const DeviceInfo& device, std::string_view base,
                                           std::string_view prefix) {
    const std::string model = "КОРДАВИН " + std::to_string(device.powerKw);
    const std::string deviceJson =
        client::JsonObject()
            .addRaw("identifiers", jsonList({"tevo_" + std::to_string(device.serial)}))
            .add("name", model + " №" + std::to_string(device.serial))
            .add("model", model)
            .add("serial_number", std::to_string(device.serial))
            .str();
    auto entity = [&](std::string_view component, std::string_view id, std::string_view name) {
        return Entity(component, id, name, device, base, prefix);
    };
    const char* numberOrNone = "{{ value if value | is_number else 'None' }}";
    std::vector<Message> out;
    out.push_back(entity("sensor", "fuel/burned", "Fuel burned")
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "total_increasing")
                      .add("icon", "mdi:fire")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "fuel/burned_today", "Fuel burned today")
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "measurement")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "fuel/heat", "Heat delivered")
                      .add("device_class", "energy")
                      .add("unit_of_measurement", "kWh")
                      .add("state_class", "total_increasing")
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "fuel/stock", "Hopper stock")
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "measurement")
                      .add("value_template", numberOrNone)
                      .finish(deviceJson, false));
    out.push_back(entity("sensor", "fuel/hours_left", "Fuel time left")
                      .add("device_class", "duration")
                      .add("unit_of_measurement", "h")
                      .add("value_template", numberOrNone)
                      .finish(deviceJson, false));
    out.push_back(entity("binary_sensor", "fuel/low_stock", "Fuel low")
                      .add("device_class", "problem")
                      .finish(deviceJson, false));
    out.push_back(entity("binary_sensor", "fuel/calibration_needed", "Auger calibration needed")
                      .add("device_class", "problem")
                      .finish(deviceJson, false));
    // A button has no state: its config carries only the command topic.
    const std::string node = "tevo_" + std::to_string(device.serial);
    out.push_back(
        {join(prefix, "button") + "/" + node + "/fuel_refill/config",
         client::JsonObject()
             .add("name", "Hopper refilled")
             .add("unique_id", node + "_fuel_refill")
             .add("command_topic", join(base, "fuel/refill") + std::string(setSuffix))
             .add("payload_press", "full")
             .add("icon", "mdi:basket-fill")
             .addRaw("availability",
                     "[" + client::JsonObject().add("topic", join(base, availabilityTopic)).str() + "]")
             .addRaw("device", deviceJson)
             .str()});
    out.push_back(entity("number", "fuel/refill_kg", "Fuel added")
                      .commandable()
                      .add("min", 1)
                      .add("max", 1000)
                      .add("step", 1)
                      .add("mode", "box")
                      .add("unit_of_measurement", "kg")
                      .finish(deviceJson, false));
    return out;
}

std::vector<std::string> commandTopics() {
    std::vector<std::string> out;
    for (const auto& s : setPoints)
        out.push_back(std::string(s.id) + std::string(setSuffix));
    for (const char* id : {"heat_mode", "fuel", "running", "schedule", "fuel/refill", "fuel/refill_kg"})
        out.push_back(std::string(id) + std::string(setSuffix));
    return out;
}

CommandPlan planCommand(std::string_view name, std::string_view payload, const StatusReport& r) {
    using protocol::CommandCode;
    auto u16 = [](CommandCode code) {
        return [code](long v) {
            std::vector<std::uint8_t> args;
            protocol::appendU16(args, static_cast<std::uint32_t>(v));
            return PanelCommand{code, args};
        };
    };
    if (name == "water_setpoint")
        return numberCommand(name, payload, 0xFFFF, u16(CommandCode::SET_WATER_TARGET));
    if (name == "room_setpoint")
        return numberCommand(name, payload, 0xFFFF, u16(CommandCode::SET_AIR_TARGET));
    if (name == "dhw_setpoint")
        return numberCommand(name, payload, 0xFF, [&r](long v) {
            return PanelCommand{CommandCode::SET_PUMPS,
                                {byteOf(r.PUMPS_IDLE_MODE), byteOf(r.TPUMPS_ON), byteOf(r.TPUMPS_ON_HSEP),
                                 static_cast<std::uint8_t>(v)}};
        });
    if (name == "power_min")
        return numberCommand(name, payload, 0xFF, [&r](long v) {
            return PanelCommand{CommandCode::SET_POWER, {static_cast<std::uint8_t>(v), byteOf(r.POW_UST)}};
        });
    if (name == "power_max")
        return numberCommand(name, payload, 0xFF, [&r](long v) {
            return PanelCommand{CommandCode::SET_POWER,
                                {byteOf(r.POW_UST_MIN), static_cast<std::uint8_t>(v)}};
        });
    if (name == "heat_mode" || name == "fuel") {
        const std::string text = trimmed(payload);
        std::optional<std::int32_t> v =
            name == "heat_mode" ? client::parseHeatMode(text) : client::parseFuel(text);
        if (!v)
            if (const auto n = wholeNumber(text); n && *n >= 0 && *n <= 0xFF)
                v = static_cast<std::int32_t>(*n);
        if (!v)
            return Refusal{"unknown " + std::string(name == "fuel" ? "fuel" : "heating mode") + ": " + text};
        const bool fuel = name == "fuel";
        return PanelCommand{
            CommandCode::SET_FUEL_MODE,
            {byteOf(fuel ? *v : r.FUEL), byteOf(fuel ? r.HEAT_MODE : *v), byteOf(r.USE_HYDROSEP)}};
    }
    if (name == "running" || name == "schedule") {
        const auto on = switchState(payload);
        if (!on)
            return Refusal{std::string(name) + " takes ON or OFF"};
        if (name == "schedule")
            return ScheduleEnable{*on};
        return PanelCommand{CommandCode::START_STOP, {static_cast<std::uint8_t>(*on ? 1 : 0), 0}};
    }
    if (name == "fuel/refill" || name == "fuel/refill_kg") {
        std::string text = trimmed(payload);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        protocol::RefillRequest request;
        if (name == "fuel/refill" && (text == "full" || text == "press" || text.empty())) {
            request.full = true;
        } else {
            double kg = 0;
            const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), kg);
            if (ec != std::errc() || p != text.data() + text.size() || !(kg >= 0.001 && kg <= 5000.0))
                return Refusal{"a refill takes full, or the kg added (0.001..5000)"};
            request.gramsAdded = static_cast<std::uint32_t>(kg * 1000.0 + 0.5);
        }
        const auto args = protocol::encodeRefillRequest(request);
        return PanelCommand{static_cast<protocol::CommandCode>(protocol::RECORD_REFILL),
                            std::vector<std::uint8_t>(args.begin(), args.end())};
    }
    return Refusal{"no such command: " + std::string(name)};
}

std::vector<std::uint8_t> scheduleEnableArgs(protocol::ScheduleBlock block, bool enable) {
    if (!enable)
        return {1, 0};
    block.enable = 1;
    block.complete = true;
    return protocol::encodeScheduleBlock(block);
}

std::string resultPayload(std::string_view command, std::string_view value, std::string_view result,
                          std::string_view text) {
    return client::JsonObject()
        .add("command", command)
        .add("value", value)
        .add("result", result)
        .add("text", text)
        .str();
}

} // namespace mqttbridge
