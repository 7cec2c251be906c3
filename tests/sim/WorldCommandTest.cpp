/*
 * Checks the text commands that act on the simulated plant, from their spelling to their effect.
 * The first tests feed good and bad texts to the two number parsers; the next hand whole lines to
 * parseWorldCommand, which gives either a command or an error text. The last one passes parsed
 * commands to applyToPlant, whose result tells whether the command was one for the plant, and
 * reads the effect back from a local PlantModel.
 */
#include "sim/WorldCommand.h"

#include <gtest/gtest.h>

using namespace sim;

TEST(WorldCommandDuration, UnitsAddUp) {
    struct Case {
        const char* text;
        std::int64_t ms;
    };
    // A number without a unit counts as seconds, also after another part: 1m30 is 60'000 + 30'000
    // = 90'000 ms.
    for (const Case c : {Case{"90", 90'000}, Case{"90s", 90'000}, Case{"15m", 900'000}, Case{"2h", 7'200'000},
                         Case{"1h30m", 5'400'000}, Case{"1d2h", 93'600'000}, Case{"250ms", 250}, Case{"0", 0},
                         Case{"1m30", 90'000}})
        EXPECT_EQ(parseDurationMs(c.text), c.ms) << c.text;
    // 400d would fit in 64 bits as milliseconds, so its refusal shows a limit on the length
    // itself, not just on overflow.
    for (const char* bad : {"", "-5", "5x", "h", "1.5h", "99999999999999999999", "400d", "m5"})
        EXPECT_FALSE(parseDurationMs(bad)) << bad;
}

TEST(WorldCommandWhole, DecimalOrHexWithinItsBounds) {
    struct Case {
        const char* text;
        std::optional<unsigned> value;
    };
    // Both bounds are inclusive: 255 passes in either notation, 256 and 0x100 do not. Comparing
    // optionals keeps a refused text apart from an accepted 0.
    for (const Case c : {Case{"0", 0u}, Case{"255", 255u}, Case{"0xff", 255u}, Case{"0XFF", 255u},
                         Case{"0x0", 0u}, Case{"256", std::nullopt}, Case{"0x100", std::nullopt},
                         Case{"", std::nullopt}, Case{"0x", std::nullopt}, Case{"-1", std::nullopt},
                         Case{"+1", std::nullopt}, Case{"12a", std::nullopt}, Case{"0xfg", std::nullopt},
                         Case{" 1", std::nullopt}, Case{"99999999999", std::nullopt}})
        EXPECT_EQ(parseWhole(c.text, 0, 255), c.value) << c.text;
    // The lower bound holds as well: sensor error codes start at 0x4000.
    EXPECT_FALSE(parseWhole("0x3fff", 0x4000, 0xFFFF));
    EXPECT_EQ(parseWhole("16384", 0x4000, 0xFFFF), 0x4000u);
}

TEST(WorldCommandParse, EachCommandTakesItsArguments) {
    // After a failed parse the default command stands in, so the test reports the line and goes on
    // instead of reading an empty optional.
    auto parse = [](const char* line) {
        auto r = parseWorldCommand(line);
        EXPECT_TRUE(r.command) << line << ": " << r.error;
        return r.command.value_or(WorldCommand{});
    };
    auto c = parse("outdoor -12.5");
    EXPECT_EQ(c.kind, CommandKind::Outdoor);
    EXPECT_DOUBLE_EQ(c.value, -12.5);

    // Blanks around the line are ignored; 10m becomes 600 s, or 600'000 ms.
    c = parse("  draw 8 10m ");
    EXPECT_EQ(c.kind, CommandKind::Draw);
    EXPECT_DOUBLE_EQ(c.value, 8.0);
    EXPECT_EQ(c.durationMs, 600'000);

    // Without a third word the sensor fails as open; "short" or a number in hex or decimal chooses
    // another code.
    c = parse("fail water");
    EXPECT_EQ(c.kind, CommandKind::Fail);
    EXPECT_EQ(c.sensor, Sensor::Water);
    EXPECT_EQ(c.code, kSensorOpen);
    EXPECT_EQ(parse("fail flue short").code, kSensorShorted);
    EXPECT_EQ(parse("fail dhw 0x7fff").code, 0x7FFF);
    EXPECT_EQ(parse("fail dhw 16384").code, 0x4000);

    c = parse("repair valve-air");
    EXPECT_EQ(c.kind, CommandKind::Repair);
    EXPECT_EQ(c.sensor, Sensor::ValveAir);

    c = parse("input hopper-lid on");
    EXPECT_EQ(c.kind, CommandKind::Input);
    EXPECT_EQ(c.input, StatusInput::HopperLid);
    EXPECT_TRUE(c.on);
    EXPECT_FALSE(parse("input fuse off").on);

    EXPECT_DOUBLE_EQ(parse("hopper 0").value, 0.0);
    EXPECT_EQ(parse("light").kind, CommandKind::Light);
    EXPECT_EQ(parse("silence 20s").durationMs, 20'000);
    EXPECT_EQ(parse("quit").kind, CommandKind::Quit);
    // A request may be given by name or by its number; both end up as the number.
    EXPECT_EQ(parse("request remote-start").request, 5);
    EXPECT_EQ(parse("request 4").request, 4);
    // The assignment is kept as one text; key and value are not split in the command.
    EXPECT_EQ(parse("user TWAT_UST=70").setting, "TWAT_UST=70");
}

TEST(WorldCommandParse, MistakesAreNamedNotGuessed) {
    struct Case {
        const char* line;
        const char* mentions;
    };
    // A bad word must come back quoted in the error, while a missing or surplus word brings up the
    // usage. Well-formed numbers can be refused too: 75 is out of range for outdoor, and draw
    // refuses the 0 that hopper accepts.
    const Case cases[] = {
        {"", "empty"},
        {"heat 5", "'heat'"},
        {"outdoor", "usage: outdoor"},
        {"outdoor warm", "'warm'"},
        {"outdoor 75", "'75'"},
        {"outdoor -10 now", "usage"},
        {"draw 0 5m", "'0'"},
        {"draw 8 soon", "'soon'"},
        {"fail boiler", "'boiler'"},
        {"fail water 12", "'12'"},
        {"repair water short", "usage"},
        {"input door on", "'door'"},
        {"input fuse maybe", "'maybe'"},
        {"hopper -1", "'-1'"},
        {"silence 0", "'0'"},
        {"request dance", "'dance'"},
        {"request 9", "'9'"},
        {"user TWAT_UST", "KEY=VALUES"},
        {"light up", "usage"},
    };
    for (const auto& c : cases) {
        const auto r = parseWorldCommand(c.line);
        EXPECT_FALSE(r.command) << c.line;
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.line << " -> " << r.error;
    }
}

TEST(WorldCommandApply, PlantCommandsChangeThePlantAndOthersAreLeftToTheRunner) {
    PlantModel m(PlantConfig{}, InitialConditions{});
    // The parse result is dereferenced unchecked, so every line given to this helper must parse.
    // All calls share one model, and their effects add up.
    auto apply = [&](const char* line) { return applyToPlant(*parseWorldCommand(line).command, m); };
    EXPECT_TRUE(apply("outdoor -20"));
    EXPECT_DOUBLE_EQ(m.physics().outdoorTemp, -20.0);
    EXPECT_TRUE(apply("hopper 3"));
    EXPECT_DOUBLE_EQ(m.physics().hopperKg, 3.0);
    EXPECT_TRUE(apply("input external-stop on"));
    // The whole byte is compared: bit 2 is set for the external stop and no other input is on.
    EXPECT_EQ(m.statusByte(), 0x04);
    EXPECT_TRUE(apply("fail return short"));
    EXPECT_EQ(m.sample()[Sensor::Return].errorCode, kSensorShorted);
    EXPECT_TRUE(apply("repair return"));
    EXPECT_EQ(m.sample()[Sensor::Return].errorCode, 0);
    EXPECT_TRUE(apply("light"));
    EXPECT_EQ(m.fire(), FireCondition::Embers) << "lit, not yet burned anything";
    EXPECT_TRUE(apply("draw 6 1m"));
    // Hot water is booked as the model advances, so it must step before the ledger is read.
    m.step(30);
    EXPECT_GT(m.ledger().hotWaterUsedJ, 0);
    // These lines parse as well, but false tells the caller that the command is still its own to
    // carry out.
    for (const char* other : {"silence 5s", "quit", "request stop", "user TWAT_UST=70", "help"})
        EXPECT_FALSE(apply(other)) << other;
}
