// The boiler as MQTT sees it: value topics and payloads, Home Assistant's discovery configs, and what a
// command message asks of the panel.
#include "tevo-mqtt/MqttMapping.h"

#include "protocol/StatusReport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace mqttbridge;
using protocol::CommandCode;

namespace {

// The common input of most tests here. The values differ from one another where a mix-up should
// show, and the expected payloads and argument bytes below are worked out from them, so a changed
// number has to be followed into those tables.
protocol::StatusReport sampleReport() {
    protocol::StatusReport r;
    r.waterTemp = 64;
    r.returnTemp = 51;
    r.fluegasTemp = 0x4001; // open sensor
    r.roomTemp = 21;
    r.outdoorTemp = -7;
    r.heatingTemp = 0x4000; // not received yet
    r.dhwTemp = 48;
    r.burnState = 3;
    r.burnerPower = 57;
    r.outputWord = protocol::outputHeatingPump | protocol::outputAuger | protocol::outputFan;
    r.faultWord = protocol::faultWord(1u << 2);     // water sensor
    // The same bit as in the fault word but a different meaning, so a mapping that mixed up the
    // two words would show in the texts.
    r.warningWord = protocol::warningWord(1u << 2); // low water
    r.TWAT_UST = 70;
    r.TAIR_UST = 22;
    r.TDHW_UST = 55;
    r.POW_UST_MIN = 20;
    r.POW_UST = 90;
    r.POWER_MIN = 10;
    r.PUMPS_IDLE_MODE = 1;
    r.TPUMPS_ON = 40;
    r.TPUMPS_ON_HSEP = 45;
    r.FUEL = 2;
    r.HEAT_MODE = 1;
    r.USE_HYDROSEP = 1;
    r.scheduleEnable = 1;
    // The weather curve's target, separate from the setpoint in TWAT_UST: with this value
    // weather_water_target is unavailable while water_setpoint still reads 70.
    r.waterTarget = protocol::notInForce;
    return r;
}

// A later message with the same topic replaces an earlier one, so duplicates do not show in the
// map. Tests that care about counts or order use the message list itself.
std::map<std::string, std::string> asMap(const std::vector<Message>& messages) {
    std::map<std::string, std::string> m;
    for (const auto& msg : messages)
        m[msg.topic] = msg.payload;
    return m;
}

// The topics in these messages carry no prefix. A temperature has two of them, its value and its
// availability, and both failure codes in the sample, 0x4001 and 0x4000, must give "unavailable"
// and "offline" instead of a number.
TEST(MqttMapping, StateMessagesCarryEveryValueAndMarkFailedSensorsUnavailable) {
    const auto state = asMap(stateMessages(sampleReport()));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"water_temperature", "64"},
        {"water_temperature/availability", "online"},
        {"outdoor_temperature", "-7"},
        {"flue_gas_temperature", "unavailable"},
        {"flue_gas_temperature/availability", "offline"},
        {"heating_temperature", "unavailable"},
        {"heating_temperature/availability", "offline"},
        {"state", "burning"},
        {"running", "ON"},
        {"burner_power", "57"},
        {"heating_pump", "ON"},
        {"dhw_pump", "OFF"},
        {"circulation_pump", "OFF"},
        {"auger", "ON"},
        {"fan", "ON"},
        {"exhaust_fan", "OFF"},
        {"fault/water_sensor", "ON"},
        {"fault/fuse", "OFF"},
        {"faults", "Датчик температуры воды"},
        {"warning/water_low", "ON"},
        {"warning/fire_out", "OFF"},
        {"warnings", "Низкая температура воды в котле"},
        {"water_setpoint", "70"},
        {"room_setpoint", "22"},
        {"dhw_setpoint", "55"},
        {"power_min", "20"},
        {"power_max", "90"},
        {"heat_mode", "hot-water-priority"},
        {"fuel", "ПЕЛЛЕТЫ"},
        {"schedule", "ON"},
        {"weather_water_target", "unavailable"},
    };
    for (const auto& [topic, payload] : expected) {
        // Checked first, because at() would throw on a missing topic and end the test without
        // naming it.
        ASSERT_TRUE(state.count(topic)) << topic;
        EXPECT_EQ(state.at(topic), payload) << topic;
    }
    // The raw word is published beside the decoded texts and the single fault topics.
    EXPECT_EQ(state.at("fault_word"), std::to_string(sampleReport().faultWord));

    // A quiet boiler: no fault texts, every fault binary off, stopped.
    protocol::StatusReport quiet;
    const auto q = asMap(stateMessages(quiet));
    EXPECT_EQ(q.at("faults"), "none");
    EXPECT_EQ(q.at("running"), "OFF");
    EXPECT_EQ(q.at("state"), "stop");
    for (const auto& [topic, payload] : q) {
        // rfind with position 0 asks whether the topic starts with the text. The slash matters:
        // "faults" and "warnings" hold texts and must not be caught here.
        if (topic.rfind("fault/", 0) == 0 || topic.rfind("warning/", 0) == 0) {
            EXPECT_EQ(payload, "OFF") << topic;
        }
    }
    // No retained payload is ever empty: that would delete the retained message instead.
    for (const auto& [topic, payload] : q)
        EXPECT_FALSE(payload.empty()) << topic;
}

// Walks through the discovery configs once, checking what they have in common and counting them by
// component, then looks at a few of them in detail. The identity gives the serial 1234, which
// appears in topics and ids, and the 25 that appears in the device name.
TEST(MqttMapping, DiscoveryGroupsEveryEntityInOneDeviceWithItsTopics) {
    const auto configs = discoveryMessages({1234, 25}, sampleReport(), "tevo/1234", "homeassistant");
    const auto commands = commandTopics();
    std::set<std::string> uniqueIds;
    std::map<std::string, int> perComponent;
    for (const auto& m : configs) {
        SCOPED_TRACE(m.topic);
        ASSERT_EQ(m.topic.rfind("homeassistant/", 0), 0u);
        ASSERT_EQ(m.topic.substr(m.topic.size() - 7), "/config");
        if (m.payload.empty())
            continue; // a part this plant does not have
        // "homeassistant/" is 14 characters long, so the component is what stands between there
        // and the next slash: "sensor" in homeassistant/sensor/tevo_1234/state/config.
        const std::string component = m.topic.substr(14, m.topic.find('/', 14) - 14);
        ++perComponent[component];
        EXPECT_NE(m.topic.find("/tevo_1234/"), std::string::npos);
        EXPECT_NE(
            m.payload.find("\"device\":{\"identifiers\":[\"tevo_1234\"],\"name\":\"КОРДАВИН 25 №1234\""),
            std::string::npos);
        // Every entity but the link itself goes unavailable with the bridge.
        EXPECT_EQ(m.payload.find("\"availability\":[{\"topic\":\"tevo/1234/availability\"}") !=
                      std::string::npos,
                  m.topic != "homeassistant/binary_sensor/tevo_1234/availability/config");
        // The searched text is 13 characters long, so at + 13 is where the id begins and the
        // search for its closing quote starts. insert reports false in second when the id was seen
        // before, which would make two entities collide.
        const auto at = m.payload.find("\"unique_id\":\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(uniqueIds.insert(m.payload.substr(at, m.payload.find('"', at + 13) - at)).second);
        // Every command topic a config names is one the bridge listens on.
        const auto cmd = m.payload.find("\"command_topic\":\"tevo/1234/");
        // The searched text, prefix included, is 27 characters long. What remains up to the
        // closing quote is the topic without the prefix, such as running/set, which is the form
        // commandTopics() uses. Sensors have no command topic and skip this.
        if (cmd != std::string::npos) {
            const std::string topic = m.payload.substr(cmd + 27, m.payload.find('"', cmd + 27) - cmd - 27);
            EXPECT_NE(std::find(commands.begin(), commands.end(), topic), commands.end()) << topic;
        }
    }
    // No mixing valve and no weather curve: three temperatures, three warnings and the curve's target are
    // left out.
    EXPECT_EQ(perComponent["sensor"], 8 + 6);
    // Configs with an empty payload were skipped before counting, so these totals cover only the
    // parts the sample plant has. A new entity has to be added to its component's sum.
    EXPECT_EQ(perComponent["binary_sensor"], 1 + 6 + 9 + 5);
    // The three setpoints and the two power limits; the selects are heat mode and fuel, the
    // switches running and schedule.
    EXPECT_EQ(perComponent["number"], 5);
    EXPECT_EQ(perComponent["select"], 2);
    EXPECT_EQ(perComponent["switch"], 2);

    const auto byTopic = asMap(configs);
    // Two availability topics, the bridge's and the sensor's own, with mode "all": Home Assistant
    // shows the value only while both are online, so a failed sensor goes unavailable on its own.
    const std::string water = byTopic.at("homeassistant/sensor/tevo_1234/water_temperature/config");
    for (const char* part :
         {"\"device_class\":\"temperature\"", "\"unit_of_measurement\":\"°C\"",
          "\"state_topic\":\"tevo/1234/water_temperature\"",
          "{\"topic\":\"tevo/1234/water_temperature/availability\"}", "\"availability_mode\":\"all\""})
        EXPECT_NE(water.find(part), std::string::npos) << part;
    // The entity id joins with an underscore what the state topic separates with a slash:
    // fault_water_sensor reads from fault/water_sensor.
    const std::string fault = byTopic.at("homeassistant/binary_sensor/tevo_1234/fault_water_sensor/config");
    EXPECT_NE(fault.find("\"state_topic\":\"tevo/1234/fault/water_sensor\""), std::string::npos);
    EXPECT_NE(fault.find("\"device_class\":\"problem\""), std::string::npos);
    EXPECT_NE(fault.find("\"name\":\"Датчик температуры воды\""), std::string::npos);
    EXPECT_NE(byTopic.at("homeassistant/binary_sensor/tevo_1234/heating_pump/config")
                  .find("\"device_class\":\"running\""),
              std::string::npos);
    // The lower power limit starts at the boiler's own minimum.
    const std::string powerMin = byTopic.at("homeassistant/number/tevo_1234/power_min/config");
    EXPECT_NE(powerMin.find("\"min\":10,\"max\":30"), std::string::npos) << powerMin;
    EXPECT_NE(byTopic.at("homeassistant/switch/tevo_1234/running/config")
                  .find("\"command_topic\":\"tevo/1234/running/set\""),
              std::string::npos);
}

// One command message and what must become of it. The name is the topic without the prefix and
// without "/set".
struct PlanCase {
    const char* name;
    const char* payload;
    std::optional<CommandCode> code; // empty: refused before sending
    // The exact bytes for the panel; not looked at when the message is to be refused.
    std::vector<std::uint8_t> args;
};

// Several panel commands carry more than the one value a message names, and the rest has to come
// from the last report, or setting one value would overwrite its neighbours. A hot water setpoint
// of 60 becomes {1, 40, 45, 60}, with the pump mode and both pump temperatures unchanged;
// power_min 25 becomes {25, 90}; a new heat mode keeps fuel 2 and separator 1 around it.
TEST(MqttMapping, CommandMessagesBecomeTheirPanelCommandsOrAreRefused) {
    // sampleReport: POW_UST_MIN 20, POW_UST 90, pumps 1/40/45, FUEL 2, HEAT_MODE 1, USE_HYDROSEP 1.
    const std::vector<PlanCase> cases{
        {"water_setpoint", "70", CommandCode::SET_WATER_TARGET, {70, 0}},
        {"water_setpoint", " 72.0\n", CommandCode::SET_WATER_TARGET, {72, 0}},
        // Out of the panel's range but on the wire: the panel judges it.
        {"water_setpoint", "95", CommandCode::SET_WATER_TARGET, {95, 0}},
        {"water_setpoint", "70.5", std::nullopt, {}},
        {"water_setpoint", "hot", std::nullopt, {}},
        {"water_setpoint", "", std::nullopt, {}},
        {"water_setpoint", "-1", std::nullopt, {}},
        {"water_setpoint", "65606", std::nullopt, {}}, // would arrive as 70
        {"room_setpoint", "21", CommandCode::SET_AIR_TARGET, {21, 0}},
        {"dhw_setpoint", "60", CommandCode::SET_PUMPS, {1, 40, 45, 60}},
        {"dhw_setpoint", "316", std::nullopt, {}}, // would arrive as 60
        {"power_min", "25", CommandCode::SET_POWER, {25, 90}},
        {"power_max", "80", CommandCode::SET_POWER, {20, 80}},
        {"heat_mode", "hot-water-only", CommandCode::SET_FUEL_MODE, {2, 3, 1}},
        {"heat_mode", "0", CommandCode::SET_FUEL_MODE, {2, 0, 1}},
        {"heat_mode", "summer", std::nullopt, {}},
        {"fuel", "УГОЛЬ Б.О.", CommandCode::SET_FUEL_MODE, {0, 1, 1}},
        {"fuel", "wood", std::nullopt, {}},
        {"running", "ON", CommandCode::START_STOP, {1, 0}},
        {"running", "off", CommandCode::START_STOP, {0, 0}},
        {"running", "stop", CommandCode::START_STOP, {0, 0}},
        {"running", "maybe", std::nullopt, {}},
        {"frobnicate", "1", std::nullopt, {}},
    };
    // The two oversized numbers guard the narrowing to the wire: 65606 is 65536 + 70 and 316 is
    // 256 + 60, so cut to 16 and 8 bits they would turn into plausible settings. They must be
    // refused before encoding, unlike 95, which fits and is left to the panel.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.payload);
        const CommandPlan plan = planCommand(c.name, c.payload, sampleReport());
        if (!c.code) {
            ASSERT_TRUE(std::holds_alternative<Refusal>(plan));
            // A refusal must say why.
            EXPECT_FALSE(std::get<Refusal>(plan).reason.empty());
            continue;
        }
        // Stops the test here on a wrong kind of plan, since std::get below would throw.
        ASSERT_TRUE(std::holds_alternative<PanelCommand>(plan));
        EXPECT_EQ(std::get<PanelCommand>(plan).code, *c.code);
        EXPECT_EQ(std::get<PanelCommand>(plan).args, c.args);
    }
    // Every command topic has a plan.
    for (const auto& topic : commandTopics()) {
        // Drops the four characters of "/set": heat_mode/set becomes heat_mode.
        const std::string name = topic.substr(0, topic.size() - 4);
        // Switches and selects need one of their own words; the other topics, the fuel refills
        // among them, take a number, and 50 is acceptable to each. A new command topic that takes
        // neither needs its own branch here.
        const auto plan = planCommand(name,
                                      name == "running" || name == "schedule" ? "ON"
                                      : name == "heat_mode"                   ? "heating"
                                      : name == "fuel"                        ? "ПЕЛЛЕТЫ"
                                                                              : "50",
                                      sampleReport());
        // Asks only that it is no refusal, because schedule gives a ScheduleEnable and not a
        // PanelCommand.
        EXPECT_FALSE(std::holds_alternative<Refusal>(plan)) << name;
    }
}

TEST(MqttMapping, ScheduleSwitchKeepsTheProgramsAndChangesOnlyTheEnable) {
    // The plan carries only the wish. The arguments depend on the panel's present schedule block,
    // which planCommand is not given, so scheduleEnableArgs makes them in a second step.
    EXPECT_TRUE(std::get<ScheduleEnable>(planCommand("schedule", "ON", sampleReport())).enable);
    EXPECT_FALSE(std::get<ScheduleEnable>(planCommand("schedule", "OFF", sampleReport())).enable);

    protocol::ScheduleBlock block;
    // One period of each kind and two weekdays set apart from the rest, so that a lost or shifted
    // field would show after the round trip.
    block.programs[0] = {{6, 9, protocol::periodUseAir, 21, 0}, {17, 23, protocol::periodUseWater, 0, 75}};
    block.weekdays = {0, 0, 0, 0, 0, 4, 4};
    // Switching off needs just these two bytes, without the programs. Switching on sends the whole
    // block, so it is decoded again and compared with the original; only enable may differ.
    EXPECT_EQ(scheduleEnableArgs(block, false), (std::vector<std::uint8_t>{1, 0}));
    const auto on = protocol::decodeScheduleBlock(scheduleEnableArgs(block, true));
    ASSERT_TRUE(on);
    EXPECT_EQ(on->enable, 1);
    EXPECT_EQ(on->programs, block.programs);
    EXPECT_EQ(on->weekdays, block.weekdays);
}

// MQTT does not allow the wildcards + and # in a topic one publishes to. A slash at the start, at
// the end or doubled makes an empty level and is refused too, while a space inside a level is
// accepted.
TEST(MqttMapping, TopicPrefixesWithWildcardsOrEmptyLevelsAreRefused) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"tevo/2", true}, {"homeassistant", true}, {"home/boiler room", true},
        {"", false},      {"tevo/+", false},       {"tevo/#", false},
        {"/tevo", false}, {"tevo/", false},        {"a//b", false},
    };
    for (const auto& [prefix, good] : cases)
        EXPECT_EQ(validTopicPrefix(prefix), good) << prefix;
}

// The value is echoed as the user sent it, so it may hold characters with a meaning in JSON. In
// the second case the quote gets a backslash; the brace is harmless once it stays inside the
// string.
TEST(MqttMapping, ResultPayloadNamesCommandValueAndOutcome) {
    EXPECT_EQ(
        resultPayload("water_setpoint", "95", "REJECTED", "the panel refused the value"),
        R"({"command":"water_setpoint","value":"95","result":"REJECTED","text":"the panel refused the value"})");
    // Outside input is escaped, not pasted into the JSON.
    EXPECT_EQ(resultPayload("fuel", "\"}", "refused", "x"),
              R"({"command":"fuel","value":"\"}","result":"refused","text":"x"})");
}

// A plant with every part: both valves in use on a two-valve board, hot water, a separator and a curve.
protocol::StatusReport fullPlant() {
    // The sample already brings hot water through HEAT_MODE 1 and the separator through
    // USE_HYDROSEP 1, so only the valves and the curve are added.
    protocol::StatusReport r = sampleReport();
    r.valves[0].mode = 2;
    r.valves[1].mode = 1;
    r.valves[0].flags = protocol::valveUseAir;
    r.USE_WHETHER = 1;
    return r;
}

// The value of key in a flat discovery config; empty when it is not there.
std::string field(const std::string& json, const std::string& key) {
    // The quotes and the colon keep a longer key or a value from matching. The first match in the
    // text wins, nested objects included, so for a key such as name, which the device object has
    // as well, the order in the config matters.
    const std::string quoted = "\"" + key + "\":";
    const auto at = json.find(quoted);
    if (at == std::string::npos)
        return {};
    const auto from = at + quoted.size();
    // A string value ends at the next quote; an escaped quote inside it would cut it short.
    if (json[from] == '"')
        return json.substr(from + 1, json.find('"', from + 1) - from - 1);
    // A bare value such as true or 10 ends at the comma or closing brace after it.
    return json.substr(from, json.find_first_of(",}", from) - from);
}

TEST(MqttMapping, EachEntityHasItsComponentCategoryClassAndUnit) {
    struct Case {
        const char* component;
        const char* id;       // as in the config topic
        const char* category; // "" primary
        const char* deviceClass;
        const char* unit;
    };
    // An empty string stands for a key that must be missing, since field() returns the same for
    // both. The table is a selection, not the full list of entities.
    const Case cases[] = {
        {"sensor", "water_temperature", "", "temperature", "°C"},
        {"sensor", "valve2_water_temperature", "", "temperature", "°C"},
        {"sensor", "cold_junction_temperature", "diagnostic", "temperature", "°C"},
        {"sensor", "weather_water_target", "", "temperature", "°C"},
        {"sensor", "burner_power", "", "", "%"},
        {"sensor", "state", "", "", ""},
        {"sensor", "faults", "diagnostic", "", ""},
        {"sensor", "warnings", "diagnostic", "", ""},
        {"sensor", "board_version", "diagnostic", "", ""},
        {"binary_sensor", "availability", "diagnostic", "connectivity", ""},
        {"binary_sensor", "auger", "diagnostic", "running", ""},
        {"binary_sensor", "fault_auger_jam", "diagnostic", "problem", ""},
        {"binary_sensor", "warning_valve_air_sensor", "diagnostic", "problem", ""},
        {"number", "water_setpoint", "", "temperature", "°C"},
        {"number", "room_setpoint", "", "temperature", "°C"},
        {"number", "dhw_setpoint", "", "temperature", "°C"},
        {"number", "power_min", "config", "", "%"},
        {"number", "power_max", "config", "", "%"},
        {"select", "heat_mode", "config", "", ""},
        {"select", "fuel", "config", "", ""},
        {"switch", "running", "", "", ""},
        {"switch", "schedule", "", "", ""},
    };
    // Needs the full plant: with the plain sample the configs of the second valve and the weather
    // target are empty and their rows would fail.
    const auto configs =
        asMap(discoveryMessages({1234, 25, 0x1100}, fullPlant(), "tevo/1234", "homeassistant"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto it =
            configs.find(std::string("homeassistant/") + c.component + "/tevo_1234/" + c.id + "/config");
        ASSERT_NE(it, configs.end());
        const std::string& json = it->second;
        EXPECT_EQ(field(json, "entity_category"), c.category);
        EXPECT_EQ(field(json, "device_class"), c.deviceClass);
        EXPECT_EQ(field(json, "unit_of_measurement"), c.unit);
        EXPECT_EQ(field(json, "has_entity_name"), "true");
        // Home Assistant recognises an entity by its unique_id, so a changed id would appear there
        // as a new entity and leave the old one behind.
        EXPECT_EQ(field(json, "unique_id"), std::string("tevo_1234_") + c.id) << "as it always was";
        EXPECT_EQ(field(json, "object_id"), std::string("tevo_1234_") + c.id);
        EXPECT_NE(json.find("\"origin\":{\"name\":\"tevo-mqtt\",\"sw_version\":\""), std::string::npos);
        EXPECT_NE(json.find("\"manufacturer\":\""), std::string::npos);
        // Made from the board variant in the identity: 0x1100 reads 1.1.0.
        EXPECT_NE(json.find("\"hw_version\":\"1.1.0\""), std::string::npos);
        EXPECT_EQ(json.find("configuration_url"), std::string::npos) << "the panel has no page to open";
    }
}

// Without valves, hot water, separator or weather curve the plant shows no entity for them, and an entity
// that an earlier configuration had is removed by an empty config; a failed sensor of a part the plant has
// stays.
TEST(MqttMapping, APlantWithoutValvesHasNoValveEntities) {
    // The sample has neither valves in use nor a weather curve, so only hot water and the
    // separator remain to be switched off.
    protocol::StatusReport bare = sampleReport();
    bare.HEAT_MODE = 0;
    bare.USE_HYDROSEP = 0;
    bare.fluegasTemp = 0x4001;
    const auto full = asMap(discoveryMessages({1234, 25, 0x1100}, fullPlant(), "tevo/1234", "homeassistant"));
    const auto plain = asMap(discoveryMessages({1234, 25, 0x1100}, bare, "tevo/1234", "homeassistant"));
    ASSERT_EQ(full.size(), plain.size()) << "every entity the bridge may have is named either way";
    // The exact list, named without the discovery prefix and "/config". The loop below compares
    // both ways: an entity listed here must have an empty config and one not listed must keep its
    // own, so a new entity that depends on a part of the plant belongs here as well.
    const std::set<std::string> absent{"sensor/tevo_1234/valve1_water_temperature",
                                       "sensor/tevo_1234/valve2_water_temperature",
                                       "sensor/tevo_1234/valve_air_temperature",
                                       "sensor/tevo_1234/heating_temperature",
                                       "sensor/tevo_1234/dhw_temperature",
                                       "sensor/tevo_1234/weather_water_target",
                                       "binary_sensor/tevo_1234/dhw_pump",
                                       "binary_sensor/tevo_1234/warning_valve1_water_sensor",
                                       "binary_sensor/tevo_1234/warning_valve2_water_sensor",
                                       "binary_sensor/tevo_1234/warning_valve_air_sensor",
                                       "binary_sensor/tevo_1234/warning_dhw_sensor",
                                       "binary_sensor/tevo_1234/fault_heating_sensor",
                                       "binary_sensor/tevo_1234/fault_room_sensor",
                                       "number/tevo_1234/dhw_setpoint"};
    for (const auto& [topic, payload] : full) {
        SCOPED_TRACE(topic);
        EXPECT_FALSE(payload.empty()) << "the full plant has every part";
        // Cuts the 14 characters of "homeassistant/" and the 7 of "/config", which leaves the form
        // used in the list, such as number/tevo_1234/dhw_setpoint.
        const std::string entity = topic.substr(14, topic.size() - 14 - 7);
        EXPECT_EQ(plain.at(topic).empty(), absent.count(entity) == 1);
    }
    EXPECT_FALSE(plain.at("homeassistant/sensor/tevo_1234/flue_gas_temperature/config").empty());

    // A board without a second valve has none, whatever VLV2_MODE says; one not heard from yet decides
    // nothing.
    const auto oneValve =
        asMap(discoveryMessages({1234, 25, 0x2200}, fullPlant(), "tevo/1234", "homeassistant"));
    EXPECT_TRUE(oneValve.at("homeassistant/sensor/tevo_1234/valve2_water_temperature/config").empty());
    EXPECT_FALSE(oneValve.at("homeassistant/sensor/tevo_1234/valve1_water_temperature/config").empty());
    // Variant 0 stands for a board not heard from: the second valve stays, and the config gives no
    // hw_version.
    const auto unknownBoard =
        asMap(discoveryMessages({1234, 25, 0}, fullPlant(), "tevo/1234", "homeassistant"));
    EXPECT_FALSE(unknownBoard.at("homeassistant/sensor/tevo_1234/valve2_water_temperature/config").empty());
    EXPECT_EQ(unknownBoard.at("homeassistant/sensor/tevo_1234/water_temperature/config").find("hw_version"),
              std::string::npos);
}

// Switching the language renames entities and nothing else: the same topics and ids, ASCII ids, and every
// name in the one language.
TEST(MqttMapping, TheLanguageChangesNamesOnly) {
    const auto ru =
        discoveryMessages({1234, 25, 0x1100}, fullPlant(), "tevo/1234", "homeassistant", Language::Ru);
    const auto en =
        discoveryMessages({1234, 25, 0x1100}, fullPlant(), "tevo/1234", "homeassistant", Language::En);
    ASSERT_EQ(ru.size(), en.size());
    // Looks for the UTF-8 lead bytes 0xD0 and 0xD1, under which the Russian letters are encoded.
    // Later bytes of a UTF-8 character lie between 0x80 and 0xBF, so signs such as the degree sign
    // cannot match by accident.
    const auto cyrillic = [](const std::string& s) {
        return s.find("\xD0") != std::string::npos || s.find("\xD1") != std::string::npos;
    };
    // Compares by position, so both languages must also give the messages in the same order. Each
    // Russian name needs at least one Cyrillic letter, and an English name may have none.
    for (std::size_t i = 0; i < ru.size(); ++i) {
        SCOPED_TRACE(ru[i].topic);
        EXPECT_EQ(ru[i].topic, en[i].topic);
        EXPECT_EQ(field(ru[i].payload, "unique_id"), field(en[i].payload, "unique_id"));
        EXPECT_EQ(field(ru[i].payload, "object_id"), field(en[i].payload, "object_id"));
        EXPECT_FALSE(cyrillic(field(ru[i].payload, "unique_id")));
        EXPECT_TRUE(cyrillic(field(ru[i].payload, "name")));
        EXPECT_FALSE(cyrillic(field(en[i].payload, "name")));
    }
}

} // namespace

namespace {

// The block counts in grams, watt-hours and minutes, while the topics give kilograms,
// kilowatt-hours and hours. The three totals are added up: 1500 + 0 + 250 g is "1.750". Likewise
// 12345 Wh is "12.345", 42000 g of stock "42.0" with one decimal, and 90 minutes "1.5" hours.
TEST(MqttMapping, FuelCountersAndTheirEntities) {
    protocol::FuelBlock b;
    b.totalGrams = {1'500, 0, 250};
    b.todayGrams = {500, 0, 0};
    b.heatTotalWh = 12'345;
    b.stockKnown = true;
    b.stockGrams = 42'000;
    b.minutesLeft = 90;
    b.lowStock = true;
    const auto state = asMap(fuelStateMessages(b));
    EXPECT_EQ(state.at("fuel/burned"), "1.750");
    EXPECT_EQ(state.at("fuel/burned_today"), "0.500");
    EXPECT_EQ(state.at("fuel/heat"), "12.345");
    EXPECT_EQ(state.at("fuel/stock"), "42.0");
    EXPECT_EQ(state.at("fuel/hours_left"), "1.5");
    EXPECT_EQ(state.at("fuel/low_stock"), "ON");
    // stockGrams still holds 42000 here: the flag alone must make the stock unavailable, so that
    // an old amount is not shown as current. The time left has its own marker for unknown.
    b.stockKnown = false;
    b.minutesLeft = protocol::fuelUnknown;
    const auto unknown = asMap(fuelStateMessages(b));
    EXPECT_EQ(unknown.at("fuel/stock"), "unavailable");
    EXPECT_EQ(unknown.at("fuel/hours_left"), "unavailable");

    const auto configs = asMap(fuelDiscoveryMessages({7, 25}, "tevo/7", "homeassistant"));
    // The entity id is fuel_heat while the state topic is fuel/heat. With total_increasing Home
    // Assistant takes a drop in the value as a restarted counter and not as negative consumption.
    const std::string heat = configs.at("homeassistant/sensor/tevo_7/fuel_heat/config");
    for (const char* part : {"\"device_class\":\"energy\"", "\"state_class\":\"total_increasing\"",
                             "\"unit_of_measurement\":\"kWh\"", "\"state_topic\":\"tevo/7/fuel/heat\""})
        EXPECT_NE(heat.find(part), std::string::npos) << part;
    const std::string burned = configs.at("homeassistant/sensor/tevo_7/fuel_burned/config");
    EXPECT_NE(burned.find("\"state_class\":\"total_increasing\""), std::string::npos);
    EXPECT_NE(burned.find("\"unit_of_measurement\":\"kg\""), std::string::npos);
    EXPECT_TRUE(configs.contains("homeassistant/binary_sensor/tevo_7/fuel_low_stock/config"));
    // A button has nothing to report, so its config must have a command topic and no state topic.
    const std::string button = configs.at("homeassistant/button/tevo_7/fuel_refill/config");
    EXPECT_EQ(button.find("state_topic"), std::string::npos) << button;
    EXPECT_NE(button.find("\"command_topic\":\"tevo/7/fuel/refill/set\""), std::string::npos);
    const auto topics = commandTopics();
    for (const char* t : {"fuel/refill/set", "fuel/refill_kg/set"})
        EXPECT_NE(std::find(topics.begin(), topics.end(), t), topics.end()) << t;
}

// Two topics lead to the same panel command. fuel/refill takes a word for a full hopper or an
// amount, fuel/refill_kg an amount only, so "full" is refused there. PRESS is what Home
// Assistant's MQTT button sends by default.
TEST(MqttMapping, RefillCommands) {
    struct Case {
        const char* name;
        const char* payload;
        // Grams and the full flag: 25.5 kg becomes {25500, false}, and a full refill carries 0
        // grams. Empty means the message must be refused, as with a negative or too large amount.
        std::optional<protocol::RefillRequest> expected;
    };
    const Case cases[] = {
        {"fuel/refill", "full", protocol::RefillRequest{0, true}},
        {"fuel/refill", "PRESS", protocol::RefillRequest{0, true}},
        {"fuel/refill", "25.5", protocol::RefillRequest{25'500, false}},
        {"fuel/refill_kg", "40", protocol::RefillRequest{40'000, false}},
        {"fuel/refill_kg", "full", std::nullopt},
        {"fuel/refill_kg", "-1", std::nullopt},
        {"fuel/refill_kg", "9999", std::nullopt},
        {"fuel/refill", "lots", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.payload);
        const CommandPlan plan = planCommand(c.name, c.payload, sampleReport());
        if (!c.expected) {
            EXPECT_TRUE(std::holds_alternative<Refusal>(plan));
            continue;
        }
        const auto* command = std::get_if<PanelCommand>(&plan);
        ASSERT_TRUE(command);
        // RECORD_REFILL is compared as a plain number, hence the cast of the code.
        EXPECT_EQ(static_cast<std::uint16_t>(command->code), protocol::RECORD_REFILL);
        // Read back with the protocol's own decoder, so the case states the meaning of the request
        // and not its byte layout.
        EXPECT_EQ(protocol::decodeRefillRequest(command->args), c.expected);
    }
}

} // namespace
