/*
 * Feeds scenario text to the parser and checks the fields, event order, defaults and error texts
 * that come back. A parsed scenario is then turned into controller settings, and a TimeWarp built
 * from it shows which valve stroke reaches the simulated plant. The last tests go through the file
 * loader, which adds its own refusals and puts the path before the parser's message. Parsing
 * yields either a scenario or an error string, so the tests look at one or the other.
 */
#include "sim/Scenario.h"

#include "settings/PowerModels.h"
#include "sim/TimeWarp.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace sim;

namespace {

// A failed parse is recorded but does not end the test: the caller gets a default Scenario instead
// of an empty optional. Tests that index into events therefore assert the count first.
Scenario parseOk(std::string_view text) {
    auto p = parseScenario(text);
    EXPECT_TRUE(p.scenario) << p.error;
    return p.scenario.value_or(Scenario{});
}

} // namespace

TEST(ScenarioParse, EveryStatementLandsInItsField) {
    const Scenario sc = parseOk(R"(
# a comment line
duration 6h30m     # trailing comment
every 30s
seed 42
variant 2200
start 2024-03-03 22:15
plant power 40
plant fuel 2
plant separator on
plant valve1 floor
plant valve2 radiator
plant stroke2 240
plant draw-off-profile on
initial water 45.5
initial room 17
initial outdoor -12
initial tank 33
initial hopper 80
initial fire embers
initial state pause
service GAS_MAX=250
user TWAT_UST=70
user FAN_MAX=85,85,80
at 1h outdoor -20
at 5m request remote-start
at 2h draw 8 10m
)");
    EXPECT_EQ(sc.durationMs, (6 * 60 + 30) * 60'000);
    EXPECT_EQ(sc.rowEveryMs, 30'000);
    EXPECT_EQ(sc.plant.seed, 42u);
    // The digits are read as hexadecimal: 2200 becomes 0x2200, not decimal 2200.
    EXPECT_EQ(sc.variant, 0x2200);
    EXPECT_EQ(sc.start.year, 2024);
    EXPECT_EQ(sc.start.month, 3);
    EXPECT_EQ(sc.start.day, 3);
    // The weekday is worked out from the date, with Sunday as 0.
    EXPECT_EQ(sc.start.weekday, 0) << "3 March 2024 was a Sunday";
    EXPECT_EQ(sc.initial.secondOfDay, 22 * 3600 + 15 * 60);
    EXPECT_EQ(sc.plant.powerKw, 40);
    EXPECT_EQ(sc.plant.fuel, 2);
    EXPECT_TRUE(sc.plant.hydroSeparator);
    EXPECT_EQ(sc.plant.valveCircuits[0], CircuitKind::Floor);
    EXPECT_EQ(sc.plant.valveCircuits[1], CircuitKind::Radiator);
    // Only stroke2 was written, and index 0 belongs to valve1. The flag keeps an absent stroke
    // apart from a given one, which decides later whether the installer's setting may fill it in.
    EXPECT_FALSE(sc.strokeGiven[0]);
    EXPECT_TRUE(sc.strokeGiven[1]);
    EXPECT_DOUBLE_EQ(sc.plant.valveStrokeSeconds[1], 240.0);
    EXPECT_TRUE(sc.plant.drawOffProfile);
    EXPECT_DOUBLE_EQ(sc.initial.waterTemp, 45.5);
    EXPECT_DOUBLE_EQ(sc.initial.outdoorTemp, -12.0);
    EXPECT_DOUBLE_EQ(sc.initial.hopperKg, 80.0);
    EXPECT_EQ(sc.initial.fire, FireStart::Embers);
    EXPECT_EQ(sc.savedStateCode, 3);
    // Setting lines are kept as text, in file order; scenarioSettings applies them later.
    EXPECT_EQ(sc.serviceLines, std::vector<std::string>{"GAS_MAX=250"});
    EXPECT_EQ(sc.userLines, (std::vector<std::string>{"TWAT_UST=70", "FAN_MAX=85,85,80"}));
    // Events run in time order, whatever order the file lists them in.
    ASSERT_EQ(sc.events.size(), 3u);
    EXPECT_EQ(sc.events[0].command.kind, CommandKind::Request);
    // The 5 minute request is the second event in the text but the first to run. It still carries
    // its source line: blank and comment lines count, which makes it 26.
    EXPECT_EQ(sc.events[0].line, 26);
    EXPECT_EQ(sc.events[1].command.kind, CommandKind::Outdoor);
    EXPECT_EQ(sc.events[2].command.kind, CommandKind::Draw);
    EXPECT_EQ(sc.events[2].atMs, 7'200'000);
}

TEST(ScenarioParse, EventsOfOneMomentKeepTheirFileOrder) {
    // Sorting by time has to be stable. The light at 5 s moves to the front, while the three
    // commands at 10 s stay as written; swapping the two fuse commands would leave the input on
    // instead of off.
    const Scenario sc =
        parseOk("at 10s input fuse on\nat 5s light\nat 10s input fuse off\nat 10s hopper 0\n");
    ASSERT_EQ(sc.events.size(), 4u);
    EXPECT_EQ(sc.events[0].command.kind, CommandKind::Light);
    EXPECT_TRUE(sc.events[1].command.on);
    EXPECT_FALSE(sc.events[2].command.on);
    EXPECT_EQ(sc.events[3].command.kind, CommandKind::Hopper);
}

TEST(ScenarioParse, DefaultsDescribeAPlainDay) {
    const Scenario sc = parseOk("");
    EXPECT_EQ(sc.durationMs, 24LL * 3600 * 1000);
    EXPECT_EQ(sc.rowEveryMs, 60'000);
    EXPECT_EQ(sc.variant, 0x1100);
    EXPECT_EQ(sc.start.weekday, 1) << "15 January 2024 was a Monday";
    // Without an "initial state" line the optional stays empty, which differs from holding some
    // default code.
    EXPECT_FALSE(sc.savedStateCode);
    EXPECT_TRUE(sc.events.empty());
}

TEST(ScenarioParse, TheFirstBadLineIsReportedWithItsNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each error is only the start of the expected message, so the wording after it can change
    // freely. The last entries show that commands inside "at" are checked while parsing, not when
    // the event falls due: GAS_MAX is a service key and is refused under "user" there too.
    const Case cases[] = {
        {"duration 24h\nlength 5h\n", "line 2: unknown statement 'length'"},
        {"duration 0\n", "line 1: duration needs"},
        {"every 500ms\n", "line 1: every needs"},
        {"variant 3300\n", "line 1: variant is"},
        {"start 2024-02-30 10:00\n", "line 1: start needs"},
        {"start 2024-01-15 25:00\n", "line 1: start needs"},
        {"plant power 30\n", "line 1: plant power is"},
        {"plant fuel 3\n", "line 1: plant fuel is"},
        {"plant valve1 underfloor\n", "line 1: plant valve1 is"},
        {"plant stroke1 5\n", "line 1: plant stroke1"},
        {"plant colour red\n", "line 1: unknown plant property 'colour'"},
        {"initial fire hot\n", "line 1: initial fire is"},
        {"initial state running\n", "line 1: initial state is"},
        {"initial water hot\n", "line 1: initial water: 'hot'"},
        {"initial water 150\n", "line 1: initial water is a temperature"},
        {"initial humidity 50\n", "line 1: unknown initial condition 'humidity'"},
        {"user TWAT_USTX=70\n", "line 1: unknown user setting 'TWAT_USTX'"},
        {"service TWAT_UST=70\n", "line 1: unknown service setting 'TWAT_UST'"},
        {"user TWAT_UST\n", "line 1: 'TWAT_UST' is not KEY=VALUES"},
        {"user TWAT_UST = 70\n", "line 1: usage: user"},
        {"\n\nat 1h\n", "line 3: usage: at"},
        {"at soon light\n", "line 1: at: 'soon'"},
        {"at 1h dance\n", "line 1: unknown command 'dance'"},
        {"at 1h user GAS_MAX=200\n", "line 1: unknown user setting 'GAS_MAX'"},
        {"at 1h help\n", "line 1: help is no event"},
    };
    for (const auto& c : cases) {
        const auto p = parseScenario(c.text);
        EXPECT_FALSE(p.scenario) << c.text;
        EXPECT_TRUE(p.error.starts_with(c.error)) << c.text << " -> " << p.error;
    }
}

TEST(ScenarioSettings, PlantAndLinesBecomeTheSettingsAnInstallerWouldMake) {
    const Scenario sc = parseOk(R"(
plant power 63
plant fuel 1
plant separator on
plant valve1 radiator
plant valve2 floor
service GAS_MAX=250
service GAS_MAX=999
user TWAT_UST=68
user VLV1_TOPEN=240
user VLV2_WATER=80
)");
    const settings::Settings s = scenarioSettings(sc);
    // The expected WORM_PERIOD comes from the 63 kW table row, so retuning the table does not
    // break this test. The null check must be an ASSERT because the row is dereferenced below.
    const settings::PowerModel* row = settings::findPowerModel(63);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(s.service.POWER, 63);
    EXPECT_EQ(s.service.WORM_PERIOD, row->WORM_PERIOD);
    // GAS_MAX is given twice; the refused 999 leaves the earlier 250 in place rather than
    // restoring a default.
    EXPECT_EQ(s.service.GAS_MAX, 250) << "a value the catalogue refuses is ignored, as in the file";
    EXPECT_EQ(s.user.FUEL, 1);
    EXPECT_EQ(s.user.USE_HYDROSEP, 1);
    EXPECT_EQ(s.user.VLV1_MODE, 2);
    EXPECT_EQ(s.user.VLV2_MODE, 1);
    EXPECT_EQ(s.user.TWAT_UST, 68);
    // The loaders' repair still runs: floor heating limits its fixed water target.
    EXPECT_EQ(s.user.VLV2_WATER, 40);

    // The valve motors follow the installer's stroke unless the scenario gives the plant its own.
    TimeWarp warp(sc);
    // The 240 s come from the VLV1_TOPEN line, as no stroke1 was given. Valve 2 has neither a
    // stroke nor a VLV2_TOPEN line and ends up with 180 s.
    EXPECT_DOUBLE_EQ(warp.plant().config().valveStrokeSeconds[0], 240.0);
    EXPECT_DOUBLE_EQ(warp.plant().config().valveStrokeSeconds[1], 180.0);
}

TEST(ScenarioFiles, MissingAndOversizedFilesAreRefused) {
    EXPECT_FALSE(loadScenario("/nonexistent/winter.scn").scenario);
    // This path exists and can be opened, so it reaches the file type check, unlike the missing
    // file above.
    EXPECT_FALSE(loadScenario("/dev/null").scenario) << "not a regular file";
    const auto dir = std::filesystem::temp_directory_path() / "scenario-test";
    std::filesystem::create_directories(dir);
    const auto big = dir / "big.scn";
    {
        // The inner block closes the stream, so the whole file is on disk before it is loaded.
        std::ofstream out(big);
        // 200000 lines of 26 bytes make about 5.2 MB. Each is a valid comment, so only the size
        // can cause the refusal.
        for (int i = 0; i < 200000; ++i)
            out << "# padding padding padding\n";
    }
    const auto p = loadScenario(big);
    EXPECT_FALSE(p.scenario);
    EXPECT_NE(p.error.find("too large"), std::string::npos);
    const auto bad = dir / "bad.scn";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load below.
    std::ofstream(bad) << "duration 1h\nplant power 7\n";
    const auto pb = loadScenario(bad);
    EXPECT_EQ(pb.error, bad.string() + ": line 2: plant power is 15, 25, 40, 63 or 100");
    std::filesystem::remove_all(dir);
}

// The scenarios shipped beside the simulator stay valid as the language changes.
TEST(ScenarioFiles, ShippedScenariosParse) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TEVO_SIM_SCENARIO_DIR)) {
        if (entry.path().extension() != ".scn")
            continue;
        ++count;
        const auto p = loadScenario(entry.path());
        EXPECT_TRUE(p.scenario) << p.error;
    }
    // Without a minimum count, a directory holding no scenarios would pass with nothing checked.
    EXPECT_GE(count, 5);
}
