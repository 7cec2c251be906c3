/*
 * Translates between the boiler panel's data and MQTT messages in both directions, without sending
 * anything or keeping state between calls. Tables of temperatures, outputs, alarms and set-points
 * drive both the state messages and the Home Assistant discovery configs, so one id ties an
 * entity's state topic, config and command topic together. Entity builds one config, or the empty
 * message that removes it when the plant lacks that part. In the other direction planCommand turns
 * a command name and payload into a panel command, a schedule switch or a refusal, and fills in
 * neighbouring arguments from the status report it is given. State and command topics come back
 * without the base, discovery topics complete.
 */
#include "tevo-mqtt/MqttMapping.h"

#include "client/Json.h"
#include "client/Presentation.h"
#include "protocol/AlarmTexts.h"
#include "protocol/Bytes.h"
#include "settings/Settings.h"
#include "settings/SettingsRules.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>

namespace mqttbridge {
namespace {

using protocol::StatusReport;

// Which part of the plant an entity belongs to. Only the configuration decides whether a part is there: the
// wire cannot tell an absent sensor from a failed one, and a failed sensor of a present part must stay
// visible (unavailable).
enum class Part { Always, Valve1, Valve2, ValveAir, HydroSep, HotWater, WeatherCurve };

// Home Assistant's entity category: primary entities have none.
enum class Category { Primary, Config, Diagnostic };

struct Names {
    const char* ru;
    const char* en;
};

// The id is both the state topic under the base and the source of the discovery ids, so renaming
// one breaks the link to the entity Home Assistant already knows.
struct Temperature {
    const char* id;
    Names name;
    std::int32_t StatusReport::*field;
    Part part;
    Category category;
};
// stateMessages publishes every row whatever the plant has; the part column matters only in
// discoveryMessages, which configures or removes the entity.
constexpr Temperature temperatures[] = {
    {"water_temperature",
     {"Температура воды", "Water temperature"},
     &StatusReport::waterTemp,
     Part::Always,
     Category::Primary},
    {"return_temperature",
     {"Температура обратки", "Return temperature"},
     &StatusReport::returnTemp,
     Part::Always,
     Category::Primary},
    {"flue_gas_temperature",
     {"Температура дымовых газов", "Flue gas temperature"},
     &StatusReport::fluegasTemp,
     Part::Always,
     Category::Primary},
    {"room_temperature",
     {"Температура воздуха", "Room temperature"},
     &StatusReport::roomTemp,
     Part::Always,
     Category::Primary},
    {"outdoor_temperature",
     {"Температура улицы", "Outdoor temperature"},
     &StatusReport::outdoorTemp,
     Part::Always,
     Category::Primary},
    {"heating_temperature",
     {"Температура ЦО", "Heating circuit temperature"},
     &StatusReport::heatingTemp,
     Part::HydroSep,
     Category::Primary},
    {"dhw_temperature",
     {"Температура ГВС", "Hot water temperature"},
     &StatusReport::dhwTemp,
     Part::HotWater,
     Category::Primary},
    {"valve1_water_temperature",
     {"Температура воды клапана 1", "Valve 1 water temperature"},
     &StatusReport::valve1WaterTemp,
     Part::Valve1,
     Category::Primary},
    {"valve2_water_temperature",
     {"Температура воды клапана 2", "Valve 2 water temperature"},
     &StatusReport::valve2WaterTemp,
     Part::Valve2,
     Category::Primary},
    {"valve_air_temperature",
     {"Температура воздуха клапана", "Valve room air temperature"},
     &StatusReport::valveAirTemp,
     Part::ValveAir,
     Category::Primary},
    {"cold_junction_temperature",
     {"Температура холодного спая", "Cold junction temperature"},
     &StatusReport::coldJunctionTemp,
     Part::Always,
     Category::Diagnostic},
};

// The bit is a mask for the report's output word, not a bit number: stateMessages ANDs the two and
// treats any nonzero result as on.
struct Output {
    const char* id;
    Names name;
    std::uint16_t bit;
    Part part;
};
constexpr Output outputs[] = {
    {"heating_pump", {"Насос котла", "Heating pump"}, protocol::outputHeatingPump, Part::Always},
    {"dhw_pump", {"Насос ГВС", "Hot water pump"}, protocol::outputDhwPump, Part::HotWater},
    {"circulation_pump",
     {"Циркуляционный насос", "Circulation pump"},
     protocol::outputCircPump,
     Part::Always},
    {"auger", {"Шнек", "Auger"}, protocol::outputAuger, Part::Always},
    {"fan", {"Вентилятор", "Blower"}, protocol::outputFan, Part::Always},
    {"exhaust_fan", {"Дымосос", "Exhaust fan"}, protocol::outputExhaustFan, Part::Always},
};

// The panel's fault bits 0..8 and the warning bits the wire carries (0..7), each with its topic; the Russian
// entity names are the panel's own texts.
struct Alarm {
    // Published under "fault/" or "warning/", so "fuse" has its state at fault/fuse, while its
    // discovery object id becomes fault_fuse.
    const char* id;
    const char* en;
    Part part;
};
// The position in the array is the bit number: entry i shows bit i of faultsFromWord and takes its
// Russian name from kFaultTexts[i]. Inserting or reordering entries would attach the names to
// other faults.
constexpr std::array<Alarm, 9> faults{{
    {"fuse", "Fuse", Part::Always},
    {"boiler_overheat", "Boiler overheating", Part::Always},
    {"water_sensor", "Water sensor", Part::Always},
    {"flue_gas_sensor", "Flue gas sensor", Part::Always},
    {"inverter_overheat", "Inverter overheating", Part::Always},
    {"auger_jam", "Auger jammed", Part::Always},
    {"emergency_thermostat", "Emergency thermostat", Part::Always},
    {"room_sensor", "Room air sensor", Part::HydroSep},
    {"heating_sensor", "Heating circuit sensor", Part::HydroSep},
}};
// Ordered by bit like the faults: entry i goes with bit i of warningsFromWord and with
// kWarningTexts[i].
constexpr std::array<Alarm, 8> warnings{{
    {"fire_out", "Fire went out", Part::Always},
    {"flue_gas_high", "Flue gas too hot", Part::Always},
    {"water_low", "Boiler water too cold", Part::Always},
    {"dhw_sensor", "Hot water sensor", Part::HotWater},
    {"valve1_water_sensor", "Valve 1 water sensor", Part::Valve1},
    {"valve2_water_sensor", "Valve 2 water sensor", Part::Valve2},
    {"valve_air_sensor", "Valve room air sensor", Part::ValveAir},
    {"outdoor_sensor", "Outdoor sensor", Part::Always},
}};

// A set-point that a number entity shows and changes: the settings rules give its range, shown to the user;
// the panel still checks every value itself, by the same rules.
struct SetPoint {
    // Also the command name that planCommand compares against, so a new row needs a branch there
    // as well; without one its commands are refused as unknown.
    const char* id;
    Names name;
    const char* unit;
    std::int32_t StatusReport::*field;
    // The name under which the settings rules know this value. It must be a key that userField and
    // writableRange both accept, because their results are dereferenced directly.
    std::string_view key;
    Part part;
    Category category;
};
constexpr SetPoint setPoints[] = {
    {"water_setpoint",
     {"Уставка воды", "Water set-point"},
     "°C",
     &StatusReport::TWAT_UST,
     "TWAT_UST",
     Part::Always,
     Category::Primary},
    {"room_setpoint",
     {"Уставка воздуха", "Room set-point"},
     "°C",
     &StatusReport::TAIR_UST,
     "TAIR_UST",
     Part::Always,
     Category::Primary},
    {"dhw_setpoint",
     {"Уставка ГВС", "Hot water set-point"},
     "°C",
     &StatusReport::TDHW_UST,
     "TDHW_UST",
     Part::HotWater,
     Category::Primary},
    {"power_min",
     {"Мощность минимальная", "Minimum power"},
     "%",
     &StatusReport::POW_UST_MIN,
     "POW_UST_MIN",
     Part::Always,
     Category::Config},
    {"power_max",
     {"Мощность максимальная", "Maximum power"},
     "%",
     &StatusReport::POW_UST,
     "POW_UST",
     Part::Always,
     Category::Config},
};

// The panel's settings as far as the report carries them: the set-points and the service values their
// ranges depend on.
settings::Settings reportedSettings(const StatusReport& r) {
    // Whatever the report does not carry keeps the default of a fresh Settings, so the result is
    // meant for working out ranges, not for writing back to the panel.
    settings::Settings s;
    // The key picks the destination and the member pointer the source, so a new row in setPoints
    // is copied here without further code.
    for (const auto& p : setPoints)
        *settings::userField(s.user, p.key) = r.*p.field;
    // These are limits rather than set-points: writableRange receives them together with the user
    // values when discoveryMessages asks for a range.
    s.service.POWER_MIN = r.POWER_MIN;
    s.service.FAN_MIN = r.serviceFanMin;
    s.service.FAN100 = r.FAN100;
    s.service.WORM_CORR_MAX = r.WORM_CORR_MAX;
    s.service.MAX_TSENS_CORR = r.MAX_TSENS_CORR;
    return s;
}

// The boards with a second mixing valve; 0 is a board not heard from yet, which decides nothing.
bool secondValveBoard(std::uint16_t variant) {
    // Accepting 0 leaves the decision to the valve's mode alone until the board variant is known,
    // so valve 2's entities are not removed too early.
    return variant == 0 || variant == 0x1000 || variant == 0x1100;
}

// Decides between a config and a removal in discoveryMessages. It looks at the configured modes
// and not at the sensor readings, so a sensor that fails does not make its entity disappear.
bool present(Part part, const StatusReport& r, const DeviceInfo& device) {
    const bool valve1 = r.valves[0].mode != 0;
    // Both conditions are needed: with mode 1 on a 0x2200 board valve 2 counts as absent, while
    // the same mode on a 0x1100 board makes it present.
    const bool valve2 = r.valves[1].mode != 0 && secondValveBoard(device.boardVariant);
    switch (part) {
    case Part::Always:
        return true;
    case Part::Valve1:
        return valve1;
    case Part::Valve2:
        return valve2;
    case Part::ValveAir:
        // One air sensor entity serves both valves, so it stays as long as either of them is in
        // use.
        return valve1 || valve2;
    case Part::HydroSep:
        return r.USE_HYDROSEP != 0;
    case Part::HotWater:
        return r.HEAT_MODE != 0;
    case Part::WeatherCurve:
        return r.USE_WHETHER != 0;
    }
    // The switch returns for each enumerator; this line gives the function a result for any other
    // value of the type.
    return true;
}

// The casts matter because isspace is undefined for negative char values, which the bytes of
// Cyrillic UTF-8 text can be. Text made up of spaces alone comes back empty.
std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return std::string(text);
}

// Takes a bool, so a masked word converts to true whichever bit is set; callers need not shift the
// bit down first.
std::string onOff(bool on) {
    return std::string(on ? payloadOn : payloadOff);
}

// Puts in exactly one slash and does not look for others, so neither side should bring its own at
// the seam; validTopicPrefix refuses prefixes that begin or end with one.
std::string join(std::string_view a, std::string_view b) {
    return std::string(a) + "/" + std::string(b);
}

// Chooses the topics Entity::finish lists: the bridge's alone, the bridge's together with the
// sensor's own, or no list at all.
enum class Availability { Bridge, BridgeAndOwn, None };

// One discovery config: the fields every entity shares, then its own.
class Entity {
public:
    // Stateless components (a button) have only a command topic.
    enum class State { Topic, None };
    // For prefix homeassistant, component binary_sensor, serial 12345 and id fault/fuse the config
    // topic is homeassistant/binary_sensor/tevo_12345/fault_fuse/config, while the state topic
    // keeps the slash and ends in /fault/fuse.
    Entity(std::string_view component, std::string_view id, std::string_view name, const DeviceInfo& device,
           std::string_view base, std::string_view prefix, State state = State::Topic)
        : m_base(base) {
        // Home Assistant expects the object id as a single topic level, so a slash left in it
        // would add a level and the config would not be recognised.
        std::string objectId(id);
        for (char& c : objectId)
            if (c == '/')
                c = '_';
        // The serial number keeps two boilers on the same broker apart, both in the config topics
        // and in the unique ids.
        const std::string node = "tevo_" + std::to_string(device.serial);
        m_topic = join(prefix, component) + "/" + node + "/" + objectId + "/config";
        // The ids stay ASCII and the same in every language, so that Home Assistant keeps its entities and
        // their history when the names change.
        m_json.add("name", name).addBool("has_entity_name", true);
        m_json.add("unique_id", node + "_" + objectId).add("object_id", node + "_" + objectId);
        if (state == State::Topic)
            m_json.add("state_topic", join(base, id));
        // Keeps the id with its slashes, because the command and availability topics are built
        // from it and must sit beside the state topic.
        m_id = id;
    }
    Entity& category(Category c) {
        // Home Assistant knows no category called primary; such an entity is marked by leaving the
        // field out.
        if (c != Category::Primary)
            m_json.add("entity_category", c == Category::Config ? "config" : "diagnostic");
        return *this;
    }
    Entity& add(std::string_view key, std::string_view value) {
        m_json.add(key, value);
        return *this;
    }
    Entity& add(std::string_view key, std::int64_t value) {
        m_json.add(key, value);
        return *this;
    }
    // For values that are already JSON, such as the array from jsonStringArray; plain text belongs
    // in add.
    Entity& raw(std::string_view key, std::string_view json) {
        m_json.addRaw(key, json);
        return *this;
    }
    // Forms the same id plus suffix that commandTopics lists. An entity made commandable here also
    // needs its id there, or nobody subscribes to the topic it sends to.
    Entity& commandable() { return add("command_topic", join(m_base, m_id) + std::string(setSuffix)); }
    // The bridge's availability, and for a sensor that can fail its own as well; Availability::None for the
    // link itself, which must show "disconnected" rather than vanish when the bridge says offline.
    Message finish(const std::string& device, Availability availability) {
        // Call finish once and last: it appends to m_json, so a second call would write the
        // availability, device and origin fields twice.
        if (availability != Availability::None) {
            // The list starts with the bridge's own topic, so the entities that use it become
            // unavailable together when the bridge goes offline.
            std::string list = "[" + client::JsonObject().add("topic", join(m_base, availabilityTopic)).str();
            if (availability == Availability::BridgeAndOwn)
                list += "," + client::JsonObject()
                                  .add("topic", join(m_base, m_id) + std::string(sensorAvailabilitySuffix))
                                  .str();
            m_json.addRaw("availability", list + "]");
            // With two topics the entity has to need both. Home Assistant's default mode goes by
            // the latest message, so a bridge coming online could make a failed sensor look
            // available.
            if (availability == Availability::BridgeAndOwn)
                m_json.add("availability_mode", "all");
        }
        // The same device text goes into each config, and its identifiers are what make Home
        // Assistant group the entities under one boiler.
        m_json.addRaw("device", device);
        m_json.addRaw("origin",
                      client::JsonObject().add("name", "tevo-mqtt").add("sw_version", TEVO_VERSION).str());
        return {m_topic, m_json.str()};
    }
    // The empty retained config that removes the entity from Home Assistant.
    Message removal() const { return {m_topic, ""}; }

private:
    std::string m_base;
    // Shared by finish and removal, so that the empty payload lands on exactly the topic where the
    // config was retained.
    std::string m_topic;
    std::string m_id;
    client::JsonObject m_json;
};

// A whole number as Home Assistant and people send it: "70", " 70 ", "70.0"; anything with a fraction is not.
std::optional<long> wholeNumber(std::string_view payload) {
    // A named copy, because the pointers below point into it until the end of the function.
    // Trimming is needed since from_chars does not skip leading spaces.
    const std::string text = trimmed(payload);
    long v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // Covers empty text, text that does not start with a number, and a number too large for long.
    // A minus sign is accepted here, so callers check the lower bound.
    if (ec != std::errc() || p == text.data())
        return std::nullopt;
    // Only a point followed by zeros may come after the digits: "70.0" and "70.00" give 70, while
    // "70.5", "70." and "70 C" are refused rather than rounded.
    if (p != end) {
        if (*p != '.' || p + 1 == end)
            return std::nullopt;
        for (const char* q = p + 1; q != end; ++q)
            if (*q != '0')
                return std::nullopt;
    }
    return v;
}

// Upper and lower case are alike. Anything not listed, an empty payload included, gives no value,
// so a stray message neither starts nor stops the boiler.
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

// Keeps the low eight bits, so 300 would become 44. It suits report fields sent back in one-byte
// arguments and numbers already checked to be 0..255.
std::uint8_t byteOf(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// A value that the wire cannot carry is refused here: sent truncated it would become another value.
CommandPlan numberCommand(std::string_view name, std::string_view payload, long max,
                          const std::function<PanelCommand(long)>& make) {
    const auto v = wholeNumber(payload);
    if (!v)
        return Refusal{std::string(name) + " takes a whole number"};
    // Checked before make runs, because the makers narrow the number. A hot water set-point of 300
    // cast to one byte would arrive as 44, which the panel could not tell from a real request for
    // 44.
    if (*v < 0 || *v > max)
        return Refusal{std::string(name) + " must be 0.." + std::to_string(max) + " on the wire"};
    return make(*v);
}

} // namespace

// Serial 12345 gives tevo/12345, so boilers with different serials do not share topics.
std::string defaultBase(std::uint32_t serial) {
    return "tevo/" + std::to_string(serial);
}

bool validTopicPrefix(std::string_view prefix) {
    // Rejects empty topic levels at the start, at the end and in the middle. A single inner slash
    // is fine: "home/boiler" passes, "home//boiler" does not.
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos)
        return false;
    // MQTT reserves + and # as wildcards for subscriptions and forbids them in a topic that is
    // published to; a zero byte would also cut the topic short when passed on as a C string.
    for (const char c : prefix)
        if (c == '+' || c == '#' || c == '\0')
            return false;
    return true;
}

// Topics are relative to the base, unlike those of discoveryMessages. Which messages come out does
// not depend on the plant's parts, so a part that is switched on later already has a state.
std::vector<Message> stateMessages(const StatusReport& r) {
    std::vector<Message> out;
    for (const auto& t : temperatures) {
        const std::int32_t v = r.*t.field;
        // A failed sensor is reported twice: the value topic carries a word in place of the error
        // code, and the sensor's own availability topic goes offline. Publishing the number would
        // put the error code into Home Assistant's history as a temperature.
        const bool failed = protocol::isSensorError(v);
        out.push_back({t.id, failed ? std::string(payloadUnavailable) : std::to_string(v)});
        out.push_back({std::string(t.id) + std::string(sensorAvailabilitySuffix),
                       std::string(failed ? payloadOffline : payloadOnline)});
    }
    out.push_back({"state", client::burnStateName(r.burnState)});
    out.push_back({"burn_mode", client::burnModeName(r.BURN_MODE)});
    // Derived from the same burn state as the topic above: any state other than 0 counts as
    // running. The boiler switch in discoveryMessages shows this value.
    out.push_back({"running", onOff(r.burnState != 0)});
    out.push_back({"burner_power", std::to_string(r.burnerPower)});
    for (const auto& o : outputs)
        out.push_back({o.id, onOff(r.outputWord & o.bit)});

    // faultsFromWord puts the bits into the order of the faults table; the raw word is published
    // separately and must not be indexed with that table.
    const auto faultBits = protocol::faultsFromWord(static_cast<std::uint16_t>(r.faultWord));
    out.push_back({"fault_word", std::to_string(r.faultWord)});
    out.push_back(
        {"faults", client::joinedTexts(client::faultTexts(static_cast<std::uint16_t>(r.faultWord)))});
    for (std::size_t i = 0; i < faults.size(); ++i)
        out.push_back({std::string("fault/") + faults[i].id, onOff((faultBits >> i) & 1u)});
    // As with the faults, the converted bits go with the table, and the raw word is published
    // unchanged.
    const auto warningBits = protocol::warningsFromWord(static_cast<std::uint16_t>(r.warningWord));
    out.push_back({"warning_word", std::to_string(r.warningWord)});
    out.push_back(
        {"warnings", client::joinedTexts(client::warningTexts(static_cast<std::uint16_t>(r.warningWord)))});
    for (std::size_t i = 0; i < warnings.size(); ++i)
        out.push_back({std::string("warning/") + warnings[i].id, onOff((warningBits >> i) & 1u)});

    for (const auto& s : setPoints)
        out.push_back({s.id, std::to_string(r.*s.field)});
    // The select entity offers names from the same heatModeName, so the state matches one of its
    // options; Home Assistant does not accept a select state that is not among them.
    out.push_back({"heat_mode", client::heatModeName(r.HEAT_MODE)});
    out.push_back({"fuel", client::fuelName(r.FUEL)});
    out.push_back({"schedule", onOff(r.scheduleEnable != 0)});
    // While no weather curve target is in force the field holds a marker, which is replaced by a
    // word so that it is not taken for a temperature.
    out.push_back({"weather_water_target", r.waterTarget == protocol::notInForce
                                               ? std::string(payloadUnavailable)
                                               : std::to_string(r.waterTarget)});
    return out;
}

// Each of the three upper hex digits is printed in decimal, so 0x1A00 gives 1.10.0; the lowest
// four bits are not shown.
std::string boardVersion(std::uint16_t variant) {
    // As the panel's information page shows it: 0x2200 is 2.2.0.
    return std::to_string((variant >> 12) & 0xF) + "." + std::to_string((variant >> 8) & 0xF) + "." +
           std::to_string((variant >> 4) & 0xF);
}

// The one device that every entity of a boiler belongs to.
static std::string deviceJson(const DeviceInfo& device, Language language) {
    const std::string model = "КОРДАВИН " + std::to_string(device.powerKw);
    client::JsonObject json;
    // The identifier uses the serial and no translated text, so changing the language renames the
    // device instead of creating a second one.
    json.addRaw("identifiers", client::jsonStringArray({"tevo_" + std::to_string(device.serial)}))
        .add("name", model + (language == Language::Ru ? " №" : " No. ") + std::to_string(device.serial))
        .add("manufacturer", TEVO_MANUFACTURER)
        .add("model", model)
        .add("serial_number", std::to_string(device.serial));
    // Variant 0 means the board has not been heard from, so the field is left out rather than
    // shown as 0.0.0.
    if (device.boardVariant != 0)
        json.add("hw_version", boardVersion(device.boardVariant));
    return json.str();
}

// Returns one message per entity in every case, a config or a removal. The limits and parts
// reflect this one report, so the call has to be repeated with a newer report when they change.
std::vector<Message> discoveryMessages(const DeviceInfo& device, const StatusReport& r, std::string_view base,
                                       std::string_view prefix, Language language) {
    const bool ru = language == Language::Ru;
    const auto name = [ru](const Names& n) { return std::string(ru ? n.ru : n.en); };
    const std::string deviceText = deviceJson(device, language);
    std::vector<Message> out;
    auto entity = [&](std::string_view component, std::string_view id, std::string_view entityName) {
        return Entity(component, id, entityName, device, base, prefix);
    };
    // An entity of a part the plant has is configured; one of a part it has not is removed.
    auto put = [&](Entity e, Part part, Availability availability = Availability::Bridge) {
        // The removal is sent even if the entity was never configured: a config retained from an
        // earlier run, before the part was switched off, would otherwise stay on the broker.
        out.push_back(present(part, r, device) ? e.finish(deviceText, availability) : e.removal());
    };
    // A failed sensor's value is a word; the template turns it into "no value" for Home Assistant.
    for (const auto& t : temperatures)
        put(entity("sensor", t.id, name(t.name))
                .category(t.category)
                .add("device_class", "temperature")
                .add("unit_of_measurement", "°C")
                .add("state_class", "measurement")
                .add("value_template", "{{ value if value | is_number else 'None' }}"),
            t.part, Availability::BridgeAndOwn);
    // Has no availability topic of its own, so the template alone turns the "not in force" word
    // into an empty value.
    put(entity("sensor", "weather_water_target",
               name({"Погодная уставка воды", "Weather curve water target"}))
            .add("device_class", "temperature")
            .add("unit_of_measurement", "°C")
            .add("value_template", "{{ value if value | is_number else 'None' }}"),
        Part::WeatherCurve);
    put(entity("sensor", "burner_power", name({"Мощность горелки", "Burner power"}))
            .add("unit_of_measurement", "%")
            .add("state_class", "measurement")
            .add("icon", "mdi:fire"),
        Part::Always);
    put(entity("sensor", "state", name({"Состояние горения", "Combustion state"}))
            .add("icon", "mdi:fire-circle"),
        Part::Always);
    put(entity("sensor", "burn_mode", name({"Режим горения", "Burn mode"})), Part::Always);
    // Home Assistant rejects states longer than 255 characters. The template cuts the text on its
    // side, and the topic still carries the full list.
    put(entity("sensor", "faults", name({"Аварии", "Faults"}))
            .category(Category::Diagnostic)
            .add("icon", "mdi:alert")
            .add("value_template", "{{ value[:255] }}"),
        Part::Always);
    put(entity("sensor", "warnings", name({"Предупреждения", "Warnings"}))
            .category(Category::Diagnostic)
            .add("icon", "mdi:alert-outline")
            .add("value_template", "{{ value[:255] }}"),
        Part::Always);
    // Its state comes from deviceMessages, not from stateMessages, because the board variant
    // belongs to the device and not to the status report.
    put(entity("sensor", "board_version", name({"Версия платы", "Board version"}))
            .category(Category::Diagnostic)
            .add("icon", "mdi:chip"),
        Part::Always);
    // The bridge's link to the panel: online while it is logged in.
    put(entity("binary_sensor", availabilityTopic, name({"Связь с котлом", "Panel link"}))
            .category(Category::Diagnostic)
            .add("device_class", "connectivity")
            .add("payload_on", payloadOnline)
            .add("payload_off", payloadOffline),
        Part::Always, Availability::None);
    for (const auto& o : outputs)
        put(entity("binary_sensor", o.id, name(o.name))
                .category(Category::Diagnostic)
                .add("device_class", "running"),
            o.part);
    // The Russian name is looked up by the same index as the bit, so kFaultTexts and the faults
    // table have to stay in the same order.
    for (std::size_t i = 0; i < faults.size(); ++i)
        put(entity("binary_sensor", std::string("fault/") + faults[i].id,
                   ru ? trimmed(protocol::kFaultTexts[i]) : std::string(faults[i].en))
                .category(Category::Diagnostic)
                .add("device_class", "problem"),
            faults[i].part);
    for (std::size_t i = 0; i < warnings.size(); ++i)
        put(entity("binary_sensor", std::string("warning/") + warnings[i].id,
                   ru ? trimmed(protocol::kWarningTexts[i]) : std::string(warnings[i].en))
                .category(Category::Diagnostic)
                .add("device_class", "problem"),
            warnings[i].part);
    // Built once for all set-points, since a range is worked out from the settings as a whole and
    // not from the one value alone.
    const settings::Settings reported = reportedSettings(r);
    for (const auto& s : setPoints) {
        // Asks for the range open to a remote writer, so the box in Home Assistant offers what the
        // settings rules allow over the network. Each key in setPoints must have such a range, as
        // the result is dereferenced below.
        const auto range =
            settings::writableRange(settings::Writer::Remote, s.key, reported.user, reported.service);
        // Held in a variable because the device class is added only for some units; the chained
        // calls return a reference to this same object.
        Entity e = entity("number", s.id, name(s.name));
        e.category(s.category)
            .commandable()
            .add("min", range->lo)
            .add("max", range->hi)
            .add("step", 1)
            .add("mode", "box");
        // Home Assistant converts a temperature for users of °F only when it knows it is one.
        if (std::string_view(s.unit) == "°C")
            e.add("device_class", "temperature");
        put(e.add("unit_of_measurement", s.unit), s.part);
    }
    // Home Assistant sends the chosen option back as the command payload, so these names must also
    // be ones that parseHeatMode understands.
    std::vector<std::string> modes;
    for (std::int32_t i = 0; i < client::heatModeCount; ++i)
        modes.push_back(client::heatModeName(i));
    put(entity("select", "heat_mode", name({"Режим отопления", "Heating mode"}))
            .category(Category::Config)
            .commandable()
            .raw("options", client::jsonStringArray(modes)),
        Part::Always);
    // The labels do double duty: they must match what fuelName publishes as the state and what
    // parseFuel accepts as a command.
    std::vector<std::string> fuelOptions(settings::fuelLabels.begin(), settings::fuelLabels.end());
    put(entity("select", "fuel", name({"Топливо", "Fuel"}))
            .category(Category::Config)
            .commandable()
            .raw("options", client::jsonStringArray(fuelOptions)),
        Part::Always);
    // The switch shows the reported burn state and not the last command, so it changes once a
    // later report confirms the start or stop.
    put(entity("switch", "running", name({"Котел", "Boiler"})).commandable().add("icon", "mdi:power"),
        Part::Always);
    put(entity("switch", "schedule", name({"Недельная программа", "Weekly schedule"}))
            .commandable()
            .add("icon", "mdi:calendar-clock"),
        Part::Always);
    return out;
}

// Kept apart from stateMessages because it needs no status report; the topic is relative to the
// base in the same way.
std::vector<Message> deviceMessages(const DeviceInfo& device) {
    return {{"board_version",
             device.boardVariant != 0 ? boardVersion(device.boardVariant) : std::string(payloadUnavailable)}};
}

// Always prints the given number of decimals, so 1.5 with three decimals gives 1.500. snprintf
// cuts an overlong result to the buffer instead of writing past it.
std::string decimal(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::vector<Message> fuelStateMessages(const protocol::FuelBlock& b) {
    // Sums in 64 bits, so that adding the entries cannot overflow a narrower counter type.
    std::uint64_t total = 0;
    std::uint64_t today = 0;
    for (int f = 0; f < 3; ++f) {
        total += b.totalGrams[f];
        today += b.todayGrams[f];
    }
    std::vector<Message> out;
    // Grams become kilograms with three decimals, which keeps each gram visible: 1234567 g is
    // published as 1234.567.
    out.push_back({"fuel/burned", decimal(static_cast<double>(total) / 1000.0, 3)});
    out.push_back({"fuel/burned_today", decimal(static_cast<double>(today) / 1000.0, 3)});
    // Watt-hours become kilowatt-hours, the unit that the discovery config declares: 2500 Wh is
    // 2.500.
    out.push_back({"fuel/heat", decimal(static_cast<double>(b.heatTotalWh) / 1000.0, 3)});
    // An unknown stock is published as a word, not as 0, which would look like an empty hopper.
    // One decimal is kept: 12340 g gives 12.3.
    out.push_back(
        {"fuel/stock", b.stockKnown ? decimal(b.stockGrams / 1000.0, 1) : std::string(payloadUnavailable)});
    // Dividing by 60.0 keeps the fraction, so 90 minutes become 1.5 hours. The marker for an
    // unknown time is caught first, or it would be shown as a real duration.
    out.push_back({"fuel/hours_left", b.minutesLeft != protocol::fuelUnknown
                                          ? decimal(b.minutesLeft / 60.0, 1)
                                          : std::string(payloadUnavailable)});
    out.push_back({"fuel/low_stock", onOff(b.lowStock)});
    out.push_back({"fuel/calibration_needed", onOff(b.calibrationNeeded)});
    return out;
}

// Takes no status report and sends no removals: each call configures all the fuel entities, so the
// caller should ask for them only when the panel provides fuel data.
std::vector<Message> fuelDiscoveryMessages(const DeviceInfo& device, std::string_view base,
                                           std::string_view prefix, Language language) {
    const bool ru = language == Language::Ru;
    const auto name = [ru](const Names& n) { return std::string(ru ? n.ru : n.en); };
    const std::string deviceText = deviceJson(device, language);
    auto entity = [&](std::string_view component, std::string_view id, const Names& entityName) {
        return Entity(component, id, name(entityName), device, base, prefix);
    };
    const char* numberOrNone = "{{ value if value | is_number else 'None' }}";
    std::vector<Message> out;
    // With total_increasing Home Assistant reads a drop in the value as a counter reset and goes
    // on adding, so its statistics survive a total that starts again.
    out.push_back(entity("sensor", "fuel/burned", {"Сожжено топлива", "Fuel burned"})
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "total_increasing")
                      .add("icon", "mdi:fire")
                      .finish(deviceText, Availability::Bridge));
    out.push_back(entity("sensor", "fuel/burned_today", {"Сожжено сегодня", "Fuel burned today"})
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "measurement")
                      .finish(deviceText, Availability::Bridge));
    // The energy class together with a rising total is what Home Assistant needs to offer the
    // sensor as an energy source in its statistics.
    out.push_back(entity("sensor", "fuel/heat", {"Выработано тепла", "Heat delivered"})
                      .add("device_class", "energy")
                      .add("unit_of_measurement", "kWh")
                      .add("state_class", "total_increasing")
                      .finish(deviceText, Availability::Bridge));
    // The template is needed because fuelStateMessages publishes a word in place of the number
    // while the stock is unknown.
    out.push_back(entity("sensor", "fuel/stock", {"Топливо в бункере", "Hopper stock"})
                      .add("device_class", "weight")
                      .add("unit_of_measurement", "kg")
                      .add("state_class", "measurement")
                      .add("value_template", numberOrNone)
                      .finish(deviceText, Availability::Bridge));
    out.push_back(entity("sensor", "fuel/hours_left", {"Топлива хватит на", "Fuel time left"})
                      .add("device_class", "duration")
                      .add("unit_of_measurement", "h")
                      .add("value_template", numberOrNone)
                      .finish(deviceText, Availability::Bridge));
    out.push_back(entity("binary_sensor", "fuel/low_stock", {"Мало топлива", "Fuel low"})
                      .add("device_class", "problem")
                      .finish(deviceText, Availability::Bridge));
    out.push_back(entity("binary_sensor", "fuel/calibration_needed",
                         {"Нужна калибровка шнека", "Auger calibration needed"})
                      .category(Category::Diagnostic)
                      .add("device_class", "problem")
                      .finish(deviceText, Availability::Bridge));
    // A button has no state: its config carries only the command topic.
    out.push_back(Entity("button", "fuel/refill", name({"Бункер загружен", "Hopper refilled"}), device, base,
                         prefix, Entity::State::None)
                      .commandable()
                      .add("payload_press", "full")
                      .add("icon", "mdi:basket-fill")
                      .finish(deviceText, Availability::Bridge));
    // The box offers whole kilograms from 1 to 1000. planCommand is wider and takes 0.001..5000
    // with fractions, so other MQTT clients can be more exact on the same topic.
    out.push_back(entity("number", "fuel/refill_kg", {"Загружено топлива", "Fuel added"})
                      .commandable()
                      .add("min", 1)
                      .add("max", 1000)
                      .add("step", 1)
                      .add("mode", "box")
                      .add("unit_of_measurement", "kg")
                      .finish(deviceText, Availability::Bridge));
    return out;
}

// Relative topics again, without the base. The list has to cover the names planCommand handles,
// since a command whose topic is not subscribed never arrives.
std::vector<std::string> commandTopics() {
    std::vector<std::string> out;
    for (const auto& s : setPoints)
        out.push_back(std::string(s.id) + std::string(setSuffix));
    // Commands that are not set-points are listed by hand; adding one to planCommand means adding
    // it here too.
    for (const char* id : {"heat_mode", "fuel", "running", "schedule", "fuel/refill", "fuel/refill_kg"})
        out.push_back(std::string(id) + std::string(setSuffix));
    return out;
}

// The name comes without the set suffix. Several panel commands carry more than one value, and the
// values not being changed are copied from r. Plan each command from a report that already shows
// the previous one: with an old report, setting power_max right after power_min would write the
// old minimum back.
CommandPlan planCommand(std::string_view name, std::string_view payload, const StatusReport& r) {
    using protocol::CommandCode;
    // Makes the argument builder for commands with a single 16-bit value. The inner lambda copies
    // the code because it outlives the outer call.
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
    // SET_PUMPS replaces four bytes at once, so the first three are sent back as reported and only
    // the hot water set-point changes.
    if (name == "dhw_setpoint")
        return numberCommand(name, payload, 0xFF, [&r](long v) {
            return PanelCommand{CommandCode::SET_PUMPS,
                                {byteOf(r.PUMPS_IDLE_MODE), byteOf(r.TPUMPS_ON), byteOf(r.TPUMPS_ON_HSEP),
                                 static_cast<std::uint8_t>(v)}};
        });
    // The command carries minimum and maximum together, minimum first. With 30 and 100 reported, a
    // payload of 40 is sent as 40, 100.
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
        // Names are tried first, the same ones that the select entities offer; a number is the
        // fallback below.
        std::optional<std::int32_t> v =
            name == "heat_mode" ? client::parseHeatMode(text) : client::parseFuel(text);
        // Lets simple clients send the code itself. The limit of 255 is what one byte can carry;
        // whether the panel knows the code is left to the panel.
        if (!v)
            if (const auto n = wholeNumber(text); n && *n >= 0 && *n <= 0xFF)
                v = static_cast<std::int32_t>(*n);
        if (!v)
            return Refusal{"unknown " + std::string(name == "fuel" ? "fuel" : "heating mode") + ": " + text};
        const bool fuel = name == "fuel";
        // One command sets fuel, heating mode and hydraulic separator use, so the two that were
        // not asked for are repeated from the report. Leaving them at 0 would reconfigure the
        // plant.
        return PanelCommand{
            CommandCode::SET_FUEL_MODE,
            {byteOf(fuel ? *v : r.FUEL), byteOf(fuel ? r.HEAT_MODE : *v), byteOf(r.USE_HYDROSEP)}};
    }
    if (name == "running" || name == "schedule") {
        const auto on = switchState(payload);
        if (!on)
            return Refusal{std::string(name) + " takes ON or OFF"};
        // Not a finished panel command: the bytes for the schedule are built by scheduleEnableArgs
        // from a ScheduleBlock, which this function does not have.
        if (name == "schedule")
            return ScheduleEnable{*on};
        return PanelCommand{CommandCode::START_STOP, {static_cast<std::uint8_t>(*on ? 1 : 0), 0}};
    }
    if (name == "fuel/refill" || name == "fuel/refill_kg") {
        std::string text = trimmed(payload);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        protocol::RefillRequest request;
        // "press" is Home Assistant's default button payload and "full" the one our config sets.
        // Empty text means a full hopper only on fuel/refill; on fuel/refill_kg it goes on to the
        // number check and is refused.
        if (name == "fuel/refill" && (text == "full" || text == "press" || text.empty())) {
            request.full = true;
        } else {
            double kg = 0;
            // The whole text must be a number, so "12.5" passes while "12,5" and "12.5 kg" are
            // refused. The range test is written as a negation because from_chars accepts "nan",
            // for which both comparisons are false.
            const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), kg);
            if (ec != std::errc() || p != text.data() + text.size() || !(kg >= 0.001 && kg <= 5000.0))
                return Refusal{"a refill takes full, or the kg added (0.001..5000)"};
            // Adding 0.5 rounds to the nearest gram: 12.3456 kg becomes 12346 g. The limits above
            // keep the result between 1 and 5000000, well within 32 bits.
            request.gramsAdded = static_cast<std::uint32_t>(kg * 1000.0 + 0.5);
        }
        const auto args = protocol::encodeRefillRequest(request);
        // The refill code is declared apart from the CommandCode names, hence the cast; the
        // encoded bytes are copied into the vector that PanelCommand holds.
        return PanelCommand{static_cast<protocol::CommandCode>(protocol::RECORD_REFILL),
                            std::vector<std::uint8_t>(args.begin(), args.end())};
    }
    return Refusal{"no such command: " + std::string(name)};
}

// The block is taken by value, so the changes below stay in this copy and the caller's schedule is
// untouched.
std::vector<std::uint8_t> scheduleEnableArgs(protocol::ScheduleBlock block, bool enable) {
    // Switching off needs just these two bytes and ignores the block, so it works without having
    // read the schedule first.
    if (!enable)
        return {1, 0};
    // Switching on sends the whole schedule back, so the block passed in should be the panel's
    // current one; its other fields are encoded as they stand and would replace what the panel
    // has.
    block.enable = 1;
    block.complete = true;
    return protocol::encodeScheduleBlock(block);
}

// Repeats the command and the value as received, so that a client can match the answer to its own
// message on a result topic shared by all commands.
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
