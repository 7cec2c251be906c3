/*
 * Checks the two places where the simulator meets its user as text: status output and command
 * line. A board status goes through statusJson into one JSON line, which jsonNumber and jsonString
 * read back by key and which statusLine turns into a sentence for a person. The tests of
 * parseSimOptions feed it argument lists and look at either the filled options or the error text.
 */
#include "sim/SimOptions.h"
#include "sim/StatusJson.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

BoardStatus sampleStatus() {
    BoardStatus s;
    s.ms = 3'723'000;
    s.physics.waterTemp = 74.56;
    s.physics.fluegasTemp = 160.04;
    s.physics.roomTemp = 21.3;
    s.physics.outdoorTemp = -10;
    s.physics.tankTemp = 52;
    s.physics.heatReleaseW = 12'345;
    s.fire = FireCondition::Burning;
    s.status = 0x14;
    s.variant = 0x1100;
    s.failedSensors = "dhw,valve-air";
    s.framesSent = 3723;
    s.commandsReceived = 7446;
    return s;
}

} // namespace

TEST(StatusJson, FieldsReadBackByKey) {
    BoardStatus s = sampleStatus();
    BoardCommand c;
    // A seven-byte command has no pump speed, so the lookup of heatingPumpSpeed below must come
    // back empty.
    c.size = 7;
    c.outputs.fanPower = 57;
    c.outputs.auger = true;
    c.outputs.heatingPump = true;
    c.outputs.valve1Close = true;
    c.wormOvcCurrent = 30;
    s.lastCommand = c;
    const std::string line = statusJson(s);
    // One status has to stay one line, because readers of the simulator's output split it at
    // newlines.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(line.starts_with("{\"t\":3723.0,") && line.ends_with("}}")) << line;
    EXPECT_EQ(jsonNumber(line, "water"), 74.6);
    EXPECT_EQ(jsonNumber(line, "flue"), 160.0);
    EXPECT_EQ(jsonNumber(line, "heatKw"), 12.35);
    // The byte 0x14 is written as a decimal number, 20.
    EXPECT_EQ(jsonNumber(line, "status"), 20);
    EXPECT_EQ(jsonNumber(line, "fan"), 57);
    // Switches read back through jsonNumber as 1 and 0.
    EXPECT_EQ(jsonNumber(line, "auger"), 1);
    EXPECT_EQ(jsonNumber(line, "dhwPump"), 0);
    EXPECT_EQ(jsonNumber(line, "silent"), 0);
    EXPECT_FALSE(jsonNumber(line, "heatingPumpSpeed")) << "only the 8-byte frame carries it";
    EXPECT_EQ(jsonString(line, "fire"), "burning");
    // The two drive bits of a valve become one word: valve 1 has only its close bit set, valve 2
    // has neither and reads as stop.
    EXPECT_EQ(jsonString(line, "valve1Drive"), "close");
    EXPECT_EQ(jsonString(line, "valve2Drive"), "stop");
    EXPECT_EQ(jsonString(line, "failed"), "dhw,valve-air");
    EXPECT_FALSE(jsonNumber(line, "nothing"));
    EXPECT_FALSE(jsonString(line, "water")) << "a number is no string";
}

TEST(StatusJson, StatusLineShowsWhatANewcomerWantsToSee) {
    BoardStatus s = sampleStatus();
    // The line is built from the JSON, not from the status itself, so the heat passes two
    // roundings: 12,345 W is 12.35 there and 12.3 here. Without a saved state the panel's part is
    // a question mark.
    const std::string before = statusLine(statusJson(s), std::nullopt);
    EXPECT_TRUE(before.starts_with("01:02:03 panel ? | fire burning 12.3 kW")) << before;
    EXPECT_NE(before.find("water 74.6 flue 160.0 room 21.3 outdoor -10.0 dhw 52.0 C"), std::string::npos);
    EXPECT_NE(before.find("no command from the panel yet"), std::string::npos);
    EXPECT_NE(before.find("failed: dhw,valve-air"), std::string::npos);

    BoardCommand c;
    c.outputs.fanPower = 42;
    c.outputs.heatingPump = true;
    s.lastCommand = c;
    s.silent = true;
    s.failedSensors.clear();
    // The panel's state comes from the saved code given here, 2 for burning, and is separate from
    // the fire that the plant reports.
    const std::string after = statusLine(statusJson(s), std::uint8_t{2});
    EXPECT_NE(after.find("panel burning"), std::string::npos) << after;
    EXPECT_NE(after.find("fan 42% auger off | pumps heating on dhw off circ off"), std::string::npos)
        << after;
    EXPECT_NE(after.find("board silent"), std::string::npos);
    EXPECT_EQ(after.find("failed"), std::string::npos);
    // An erased memory (a panel that never saved a state) reads as stopped.
    EXPECT_NE(statusLine(statusJson(s), std::uint8_t{0xFF}).find("panel stopped"), std::string::npos);
}

TEST(StatusJson, SavedStateCodesName) {
    struct Case {
        std::uint8_t code;
        const char* name;
    };
    for (const Case c : {Case{1, "stopped"}, Case{2, "burning"}, Case{3, "pause"}, Case{4, "ignition"}})
        EXPECT_EQ(savedStateName(c.code), c.name);
    // The codes just outside 1 to 4, and the erased byte, have no name; statusLine is what turns
    // 0xFF into stopped.
    for (std::uint8_t bad : {0, 5, 0xFF})
        EXPECT_FALSE(savedStateName(bad));
}

TEST(SimOptions, CommandLinesParse) {
    // A refused command line is reported with the parser's own error, then defaults are returned,
    // so the checks after it can run without reading an empty optional.
    auto parse = [](std::vector<std::string> args) {
        auto r = parseSimOptions(args);
        EXPECT_TRUE(r.options) << r.error;
        return r.options.value_or(SimOptions{});
    };
    // Option values are accepted both as the next argument and after an equals sign; 10s becomes
    // 10,000 ms.
    auto o = parse({"run", "day.scn", "--csv", "out.csv", "--every=10s"});
    EXPECT_EQ(o.command, SimCommand::Run);
    EXPECT_EQ(o.scenario, "day.scn");
    EXPECT_EQ(o.csvPath, "out.csv");
    EXPECT_EQ(o.everyMs, 10'000);

    // The variant is read as hexadecimal, and -15 is taken as the value of --outdoor although it
    // starts with a dash.
    o = parse({"serve", "--port", "/tmp/board", "--speed", "60", "--variant", "2200", "--fire=lit",
               "--outdoor", "-15", "--seed", "9", "--scenario", "w.scn"});
    EXPECT_EQ(o.command, SimCommand::Serve);
    EXPECT_EQ(o.port, "/tmp/board");
    EXPECT_DOUBLE_EQ(o.speed, 60.0);
    EXPECT_EQ(o.variant, 0x2200);
    EXPECT_EQ(o.fire, FireStart::Lit);
    EXPECT_EQ(o.outdoor, -15.0);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.scenario, "w.scn");

    EXPECT_EQ(parse({"watch", "--saved-state", "DEVICE/eeprom-a0.bin"}).savedStatePath,
              "DEVICE/eeprom-a0.bin");
    EXPECT_EQ(parse({"--help"}).command, SimCommand::Help);
    // Help wins over the missing --port, which would otherwise be an error for serve.
    EXPECT_EQ(parse({"serve", "--help"}).command, SimCommand::Help);
    EXPECT_EQ(parse({"--version"}).command, SimCommand::Version);
}

TEST(SimOptions, MistakesAreNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each entry breaks one rule, so the expected text shows which check answered. An option known
    // to the program is still refused under the wrong command, with a different message from an
    // unknown one.
    const Case cases[] = {
        {{}, "a command is needed"},
        {{"simulate"}, "unknown command 'simulate'"},
        {{"run"}, "run needs a scenario file"},
        {{"run", "a.scn", "b.scn"}, "unexpected argument 'b.scn'"},
        {{"run", "a.scn", "--port", "x"}, "--port does not belong to run"},
        {{"serve"}, "serve needs --port PATH"},
        {{"serve", "--port"}, "--port needs a value"},
        {{"serve", "--port", "p", "--speed", "0"}, "bad value '0' for --speed"},
        {{"serve", "--port", "p", "--speed", "fast"}, "bad value 'fast' for --speed"},
        {{"serve", "--port", "p", "--variant", "1200"}, "bad value '1200' for --variant"},
        {{"serve", "--port", "p", "--fire", "blazing"}, "bad value 'blazing' for --fire"},
        {{"serve", "--port", "p", "--colour", "red"}, "unknown option '--colour'"},
        {{"run", "a.scn", "--every", "500ms"}, "bad value '500ms' for --every"},
        {{"watch", "--csv", "x"}, "--csv does not belong to watch"},
    };
    for (const auto& c : cases) {
        const auto r = parseSimOptions(c.args);
        // A failed parse must leave no options behind, so a caller cannot go on with half-read
        // settings.
        EXPECT_FALSE(r.options);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_TRUE(r.error.starts_with("boiler-sim: ")) << r.error;
    }
}
