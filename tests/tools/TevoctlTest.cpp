/*
 * Runs tevoctl's command line inside the test process through tevoctl::run, against a panel that
 * lives in the same process, and checks the exit status, the standard output and the error text of
 * each run. One helper captures a run as an Outcome and another puts the options for reaching a
 * given panel in front of a command. Tests prepare and inspect the panel's plant and settings
 * directly under PlantLockGuard, and where a command follows they let go of the lock first.
 * Watching needs a second thread, because the event has to be announced while tevoctl is already
 * logged in and waiting.
 */
#include "tevoctl/Tevoctl.h"

#include "client/History.h"
#include "schedule/ThermostatFile.h"
#include "settings/SettingsFiles.h"
#include "support/FreePort.h"
#include "support/JsonSchema.h"
#include "support/TempDir.h"
#include "tools/InProcessPanel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <thread>

using namespace nettest;

namespace {

// The status starts at -1, so an Outcome that no run has filled cannot pass for exit status 0.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Each run gets fresh streams, so newline counts and exact comparisons see the output of that run
// alone. envPassword stands for the password from the environment, and null means that none is set
// there.
Outcome tevoctl(const std::vector<std::string>& args, const char* envPassword = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome r;
    r.status = tevoctl::run(args, out, err, envPassword);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The command words go last, after all connection options. Tests rely on that order: for a
// two-word command, end() - 2 is the place where a further option can still be inserted. Without
// withPassword the caller has to supply the password another way, or expect a usage error.
std::vector<std::string> against(const InProcessPanel& p, std::vector<std::string> command,
                                 bool withPassword = true) {
    std::vector<std::string> args{
        "--host",    "127.0.0.1", "--port", std::to_string(p.port), "--serial", std::to_string(serial),
        "--timeout", "5"};
    if (withPassword) {
        args.push_back("--password");
        args.push_back(std::to_string(password));
    }
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// Water 72 °C, outdoor -12 °C, a failed hot-water sensor, and the given state, faults and warnings.
void setPlant(InProcessPanel& p, std::int32_t burnState, std::uint32_t faults, std::uint32_t warnings) {
    // The guard lives to the end of the function, so whoever takes the plant lock next sees all
    // six fields changed together.
    runtime::PlantLockGuard lock(p.panel.ctx);
    auto& plant = p.panel.ctx.plant;
    plant.waterTemp = 72;
    plant.outdoorTemp = -12;
    // A failure code in place of a temperature. Text output shows it as code 0x4001, while JSON
    // gives null for the temperature and the same code in decimal, 16385, under sensor_errors.
    plant.dhwTemp = 0x4001;
    plant.burnState = burnState;
    plant.faults = faults;
    plant.warnings = warnings;
}

// tevoctl --json watch --count 1, with the panel announcing its state once tevoctl has logged in.
Outcome watchOneEvent(InProcessPanel& p) {
    Outcome watch;
    // The command blocks until an event arrives, so it needs its own thread. That thread writes
    // watch, which is read here only after the join.
    std::thread watcher([&] { watch = tevoctl(against(p, {"--json", "watch", "--count", "1"})); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // An announcement made before the login would have no watcher to reach. The deadline bounds
    // this loop only: if nobody logs in, the announcement still goes out and the join waits for
    // tevoctl to end by itself.
    while (p.loggedInClients == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.announce();
    watcher.join();
    return watch;
}

// Reads the setting the panel itself holds, so a test can tell a value that was really stored from
// one that tevoctl merely reported as accepted.
std::int32_t twatUst(InProcessPanel& p) {
    runtime::PlantLockGuard lock(p.panel.ctx);
    return p.panel.ctx.settings.user.TWAT_UST;
}

TEST(Tevoctl, BadUsageExitsWithStatusTwoAndOneLine) {
    // No panel runs here, so every case must be refused as bad usage and not end in a failed
    // connection. The numbers 70000 and -129 are refused as arguments, whereas the well-formed 91
    // in the setters test gets as far as a REJECTED result.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--bogus", "status"},
        {"--port"},
        {"--port", "0", "status"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "frobnicate"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-water"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-water", "hot"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-water", "70000"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-worm-corr", "0", "-129"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-schedule", "on", "6-9:hot", "-", "-",
         "-", "1,1,1,1,1,1,1"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "set-clock", "yesterday"},
        {"--host", "127.0.0.1", "--password", "2", "status"},
        {"--host", "127.0.0.1", "--serial", "1", "status"},
        {"--serial", "1", "--password", "2", "status"},
        // Options of another command, and a password given twice.
        {"--address", "127.0.0.1", "--host", "127.0.0.1", "--serial", "1", "--password", "2", "status"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "--count", "1", "status"},
        {"discover", "--host", "127.0.0.1"},
        {"discover", "--count=1"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "--password-file", "/nonexistent",
         "status"},
        {"--host", "127.0.0.1", "--serial", "1", "--password-file", "/nonexistent", "status"},
        {"--host", "127.0.0.1", "--serial", "1", "--password", "2", "--json=yes", "status"},
    };
    for (const auto& args : cases) {
        const Outcome r = tevoctl(args);
        // All cases share the same expectations, so the joined command line is what tells a
        // failing one apart.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_EQ(r.status, tevoctl::exitUsage) << joined;
        // Exactly one newline means the message is a single finished line, with no usage text
        // trailing after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << ": " << r.err;
    }
    // Asking for help is not an error: it succeeds without host, serial or password, and its text
    // goes to standard output.
    for (const char* option : {"--help", "-h"}) {
        const Outcome help = tevoctl({option});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("set-valve CIRCUIT MODE FLAGS"), std::string::npos);
    }
}

TEST(Tevoctl, OptionsTakeTheirValueAfterAnEqualsSignToo) {
    InProcessPanel p;
    // The last word, -5, starts with a dash but has to be taken as the command's value and not as
    // an option.
    const Outcome r =
        tevoctl({"--host=127.0.0.1", "--port=" + std::to_string(p.port), "--serial=" + std::to_string(serial),
                 "--password=" + std::to_string(password), "--json", "set-worm-corr", "0", "-5"});
    EXPECT_EQ(r.status, tevoctl::exitOk) << r.err;
}

// The password file is held to the same rule as the bridge's: nobody but its owner may read it.
TEST(Tevoctl, APasswordFileIsReadOnlyWhenItsOwnerAloneCanReadIt) {
    InProcessPanel p;
    testsupport::TempDir dir;
    const auto file = dir.path() / "password";
    testsupport::writeText(file, std::to_string(password) + "\n");
    namespace fs = std::filesystem;
    // Without a perm_options argument the call replaces the whole mode, so the file ends up as
    // 0600 whatever the umask gave it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    auto args = against(p, {"set-water", "71"}, false);
    // Two places before the end is just ahead of set-water, so the option lands among the other
    // options and the command stays last.
    args.insert(args.end() - 2, {"--password-file", file.string()});
    // The environment carries a wrong password on purpose. The login can succeed only if the one
    // from the file was used.
    const Outcome ok = tevoctl(args, "999999");
    EXPECT_EQ(ok.status, tevoctl::exitOk) << ok.err << " (the file beats the environment)";
    EXPECT_EQ(twatUst(p), 71);

    // Adding group read turns 0600 into 0640, which is enough for a refusal. It counts as bad
    // usage, and the message names the file without giving away the password in it.
    fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
    const Outcome refused = tevoctl(args);
    EXPECT_EQ(refused.status, tevoctl::exitUsage);
    EXPECT_NE(refused.err.find(file.string()), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(std::to_string(password)), std::string::npos) << refused.err;

    // The mode goes back to 0600 so that the content alone causes the next refusal. The message
    // must not repeat that content, since a malformed password may still be a secret.
    testsupport::writeText(file, "secret\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const Outcome notNumber = tevoctl(args);
    EXPECT_EQ(notNumber.status, tevoctl::exitUsage);
    EXPECT_EQ(notNumber.err.find("secret"), std::string::npos) << notNumber.err;
}

TEST(Tevoctl, StatusShowsTemperaturesFailedSensorsAndFaultTexts) {
    InProcessPanel p;
    // One fault and no warning, so the text has to show both a named fault and the word none.
    setPlant(p, runtime::kStateBurning, runtime::kFaultAugerJammed, 0);
    const Outcome text = tevoctl(against(p, {"status"}));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("state: burning (automatic)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("water: 72 °C"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("outdoor: -12 °C"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("hot water: sensor failed (code 0x4001)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("faults: Заклинивание шнека"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("warnings: none"), std::string::npos) << text.out;

    const Outcome json = tevoctl(against(p, {"--json", "status"}));
    ASSERT_EQ(json.status, 0) << json.err;
    // The comma after the value belongs to the check: without it 72 would also match the start of
    // 720.
    EXPECT_NE(json.out.find("\"water_temp\":72,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"dhw_temp\":null"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"sensor_errors\":{\"dhw_temp\":16385}"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"faults\":[\"Заклинивание шнека\"]"), std::string::npos) << json.out;
    // A JSON answer is one line, so a script can read it as one record.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
}

TEST(Tevoctl, SettersReportOkRejectedAndRefusedThroughTheirExitStatus) {
    InProcessPanel p;
    const Outcome ok = tevoctl(against(p, {"set-water", "70"}));
    EXPECT_EQ(ok.status, tevoctl::exitOk) << ok.err;
    EXPECT_EQ(twatUst(p), 70);
    // An accepted value has to reach the settings file as well as memory. The newline in the
    // pattern keeps 70 from matching a longer number such as 700.
    EXPECT_NE(testsupport::readText(p.panel.dir / settings::userFileName).find("TWAT_UST=70\n"),
              std::string::npos);

    // The value is well formed but not accepted, which gives exitRejected and not exitUsage. The
    // setting must still be 70 afterwards, from the command before.
    const Outcome rejected = tevoctl(against(p, {"--json", "set-water", "91"}));
    EXPECT_EQ(rejected.status, tevoctl::exitRejected);
    EXPECT_EQ(rejected.out, "{\"schema_version\":1,\"command\":\"set-water\",\"result\":\"REJECTED\"}\n");
    EXPECT_EQ(twatUst(p), 70);

    // No password option is given here, so the login can work only with the one passed as the
    // environment's.
    const Outcome fromEnv = tevoctl(against(p, {"set-power", "20", "90"}, false), "123456");
    EXPECT_EQ(fromEnv.status, tevoctl::exitOk) << fromEnv.err;

    auto wrong = against(p, {"set-water", "80"}, false);
    // A wrong password has an exit status of its own, distinct from a rejected value. The command
    // behind it must have no effect, so the setting is still 70 and not 80.
    wrong.insert(wrong.end() - 2, {"--password", "654321"});
    const Outcome refused = tevoctl(wrong);
    EXPECT_EQ(refused.status, tevoctl::exitRefused);
    EXPECT_EQ(
        refused.err,
        "tevoctl: login refused: wrong serial or password, or too many recent attempts (wait a minute)\n");
    EXPECT_EQ(twatUst(p), 70);

    // The 31st of February is written correctly but does not exist, so it is rejected. A word such
    // as yesterday, which is no date at all, is a usage error instead.
    EXPECT_EQ(tevoctl(against(p, {"set-clock", "2026-02-31", "10:00"})).status, tevoctl::exitRejected);
    EXPECT_EQ(tevoctl(against(p, {"set-clock", "2026-02-28", "10:00:30"})).status, tevoctl::exitOk);
    EXPECT_EQ(tevoctl(against(p, {"set-sensor-corr", "-5", "0", "5"})).status, tevoctl::exitOk);
    // The values are positional: circuit 2, mode 2, flags 3, then 70, which is read back below as
    // VLV2_WATER. The negative numbers among them must not be taken for options.
    EXPECT_EQ(tevoctl(against(p, {"set-valve", "2", "2", "3", "70", "22", "20", "20", "40", "-30", "20", "20",
                                  "80", "-30", "7", "60", "180"}))
                  .status,
              tevoctl::exitOk);
    // Taken only after the last command has returned and held to the end of the test, so no
    // command may be added below this line without a scope around the guard.
    runtime::PlantLockGuard lock(p.panel.ctx);
    EXPECT_EQ(p.panel.ctx.settings.user.TAIR_CORR, -5);
    EXPECT_EQ(p.panel.ctx.settings.user.VLV2_MODE, 2);
    EXPECT_EQ(p.panel.ctx.settings.user.VLV2_WATER, 70);
    EXPECT_EQ(p.panel.tc.clock.localTime().second, 30);
}

TEST(Tevoctl, AnUnreachablePanelIsOneLineAndStatusOne) {
    std::uint16_t closedPort = 0;
    {
        // The panel is destroyed at the closing brace and only its port number is kept, so the
        // connection meets a port on which it no longer listens.
        InProcessPanel p; // a port that was just free and is closed again
        closedPort = p.port;
    }
    const Outcome r = tevoctl({"--host", "127.0.0.1", "--port", std::to_string(closedPort), "--serial", "1",
                               "--password", "2", "--timeout", "2", "status"});
    EXPECT_EQ(r.status, tevoctl::exitFailed);
    EXPECT_NE(r.err.find("cannot connect"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Tevoctl, ScheduleGoesOutAndComesBackInTheSameNotation) {
    InProcessPanel p;
    // The period 22-2 runs past midnight and is split at it: it comes back as 0-2 and 22-24,
    // sorted by start, with 6-9 between them. The day list gives program 1 to Monday through
    // Friday, program 4 to Saturday and none to Sunday.
    const Outcome set = tevoctl(against(p, {"set-schedule", "on", "6-9:air=21,22-2:water=70:pause", "-", "-",
                                            "0-24:water=60", "1,1,1,1,1,4,-"}));
    ASSERT_EQ(set.status, 0) << set.err;
    const Outcome get = tevoctl(against(p, {"get-schedule"}));
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "schedule: on\n"
                       "program 1: 0-2:water=70:pause,6-9:air=21,22-24:water=70:pause\n"
                       "program 2: -\n"
                       "program 3: -\n"
                       "program 4: 0-24:water=60\n"
                       "days (Mon..Sun): 1,1,1,1,1,4,-\n");
    // The schedule has to be saved to disk too, and not just kept by the running panel.
    EXPECT_TRUE(std::filesystem::exists(p.panel.dir / schedule::thermostatFileName));
    EXPECT_EQ(tevoctl(against(p, {"set-schedule", "off"})).status, 0);
    EXPECT_NE(tevoctl(against(p, {"--json", "get-schedule"})).out.find("\"enable\":false,"),
              std::string::npos);
}

TEST(Tevoctl, WatchPrintsEachStateEventAsItArrives) {
    InProcessPanel p;
    {
        // The braces release the plant lock before the watch runs against the panel.
        runtime::PlantLockGuard lock(p.panel.ctx);
        p.panel.ctx.plant.faults = runtime::kFaultFuse;
        p.panel.ctx.plant.warnings = runtime::kWarnFireOut;
    }
    const Outcome watch = watchOneEvent(p);
    EXPECT_EQ(watch.status, 0) << watch.err;
    // The whole line is compared, so key order counts as well. The words 8 and 2 are the raw
    // values of the fault and the warning set above, given beside their texts.
    EXPECT_EQ(watch.out,
              "{\"schema_version\":1,\"time\":\"2026-05-04T03:02:01\",\"fault_word\":8,\"warning_word\":2,"
              "\"faults\":[\"Проверьте предохранитель\"],\"warnings\":[\"Котел затух\"]}\n");
}

TEST(Tevoctl, DiscoverListsThePanelsThatAnswerOnLoopback) {
    InProcessPanel p;
    // Discovery asks for neither serial nor password, and --port means the discovery port here,
    // not the one used for logging in. The timeout takes fractions of a second, which keeps the
    // wait short.
    const Outcome r = tevoctl({"discover", "--address", "127.0.0.1", "--port",
                               std::to_string(p.discoveryPort), "--timeout", "0.3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "127.0.0.1 serial 4242\n");
    // The --json option is accepted after the command word as well as before it.
    const Outcome json = tevoctl({"discover", "--json", "--address", "127.0.0.1", "--port",
                                  std::to_string(p.discoveryPort), "--timeout", "0.3"});
    EXPECT_EQ(json.out, "{\"schema_version\":1,\"panels\":[{\"address\":\"127.0.0.1\",\"serial\":4242}]}\n");
}

TEST(Tevoctl, DiscoverThatFindsNoPanelFails) {
    // A port nobody answers on: the request goes out and the wait ends empty.
    const Outcome r = tevoctl({"discover", "--address", "127.0.0.1", "--port",
                               std::to_string(testsupport::freePort(SOCK_DGRAM)), "--timeout", "0.2"});
    // Finding nothing is a failure, not an empty success. Text mode leaves standard output empty,
    // while with --json a document that fits the discover schema is still expected, as the schema
    // test checks.
    EXPECT_EQ(r.status, tevoctl::exitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tevoctl: no panel answered\n");
}

// Every --json output, whatever the command and however it ends, is one value its schema accepts.
TEST(Tevoctl, EveryJsonOutputMatchesItsSchema) {
    InProcessPanel p;
    setPlant(p, runtime::kStateStop, runtime::kFaultFuse, runtime::kWarnFireOut);
    ASSERT_EQ(tevoctl(against(p, {"set-schedule", "on", "6-9:air=21,22-2:pause", "-", "-", "0-24:water=60",
                                  "1,1,1,1,1,4,-"}))
                  .status,
              0);
    // The schema follows the kind of answer and not the command: setters share result, and runs
    // that fail before a result share error. The expected status is kept apart because OK and
    // REJECTED use the same schema.
    struct Case {
        std::vector<std::string> args; // after --json
        const char* schema;
        int status;
    };
    const std::string unusedPort = std::to_string(testsupport::freePort());
    const std::vector<Case> cases{
        {against(p, {"status"}), "status", tevoctl::exitOk},
        {against(p, {"info"}), "info", tevoctl::exitOk},
        {against(p, {"protocol"}), "protocol", tevoctl::exitOk},
        {against(p, {"get-schedule"}), "get-schedule", tevoctl::exitOk},
        {against(p, {"set-water", "70"}), "result", tevoctl::exitOk},
        {against(p, {"set-worm-corr", "2", "-5"}), "result", tevoctl::exitOk},
        {against(p, {"set-water", "91"}), "result", tevoctl::exitRejected},
        {{"discover", "--address", "127.0.0.1", "--port", std::to_string(p.discoveryPort), "--timeout",
          "0.3"},
         "discover",
         tevoctl::exitOk},
        {{"discover", "--address", "127.0.0.1", "--port", std::to_string(testsupport::freePort(SOCK_DGRAM)),
          "--timeout", "0.1"},
         "discover",
         tevoctl::exitFailed},
        {{"--host", "127.0.0.1", "--port", unusedPort, "--serial", "1", "--password", "2", "status"},
         "error",
         tevoctl::exitFailed},
        {{"--serial", "1", "--password", "2", "status"}, "error", tevoctl::exitUsage},
        {{"--bogus", "status"}, "error", tevoctl::exitUsage},
        {against(p, {"set-water", "80"}, false), "error", tevoctl::exitUsage},
    };
    for (const Case& c : cases) {
        // With --json in front, even a refused command line has to produce a JSON document on
        // standard output, because the option is known before the error is met.
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        // Puts the command line into every failure message of this round, including those of the
        // schema check.
        SCOPED_TRACE(joined);
        const Outcome r = tevoctl(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        // The check returns the violations as text, so an empty string means the output fits.
        EXPECT_EQ(testsupport::schemaErrors(testsupport::tevoctlSchema(c.schema), r.out), "") << r.out;
    }

    // A watch event, with the panel's faults and warnings.
    const Outcome watch = watchOneEvent(p);
    EXPECT_EQ(watch.status, 0) << watch.err;
    EXPECT_EQ(testsupport::schemaErrors(testsupport::tevoctlSchema("watch"), watch.out), "") << watch.out;
}

// The schemas hold the outputs to their contract: a misspelt key, a temperature as text or a time with a zone
// is refused.
TEST(Tevoctl, TheSchemasRefuseWhatTheContractExcludes) {
    struct Case {
        const char* schema;
        std::string json;
    };
    // Each entry is close to a real output but departs from it: a zone after the time, a space in
    // place of the T, schema version 2, an extra key, a number written as text, and a bare array
    // where an object is due.
    const Case cases[] = {
        {"watch", R"({"schema_version":1,"time":"2026-05-04T03:02:01+02:00","fault_word":0,"warning_word":0,)"
                  R"("faults":[],"warnings":[]})"},
        {"watch", R"({"schema_version":1,"time":"2026-05-04 03:02:01","fault_word":0,"warning_word":0,)"
                  R"("faults":[],"warnings":[]})"},
        {"result", R"({"schema_version":2,"command":"set-water","result":"OK"})"},
        {"result", R"({"schema_version":1,"command":"set-water","result":"OK","extra":1})"},
        {"protocol", R"({"schema_version":1,"protocol":"3"})"},
        {"discover", R"([{"address":"127.0.0.1","serial":1}])"},
    };
    for (const Case& c : cases)
        EXPECT_NE(testsupport::schemaErrors(testsupport::tevoctlSchema(c.schema), c.json + "\n"), "")
            << c.json;
}

TEST(Tevoctl, FuelAndRefillInTextAndJson) {
    InProcessPanel p;
    {
        // The settings are read, changed and written back whole, so the fields not named here keep
        // their values.
        records::FuelSettings s = p.panel.fuel.settings();
        s.hopperGrams = 150'000;
        // The limit of 200 kg lies above the hopper's 150 kg, so even a full hopper counts as low.
        s.lowGrams = 200'000; // everything is low: the notice shows
        ASSERT_TRUE(p.panel.fuel.setSettings(s));
    }
    Outcome r = tevoctl(against(p, {"fuel"}));
    ASSERT_EQ(r.status, tevoctl::exitOk) << r.err;
    EXPECT_NE(r.out.find("unknown (no refill recorded) of 150 kg"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("calibration needed"), std::string::npos) << r.out;

    // Filling up sets the stock to the hopper size, 150 kg. It is known from here on, so the
    // unknown text seen above can no longer appear for this panel.
    r = tevoctl(against(p, {"refill", "full"}));
    ASSERT_EQ(r.status, tevoctl::exitOk) << r.err;
    EXPECT_NE(r.out.find("150.0 of 150 kg"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("low stock          yes"), std::string::npos) << r.out;

    // Adding 12.5 kg to 150 kg would give 162.5 kg, more than the hopper holds, so the stock is
    // capped at 150.
    r = tevoctl(against(p, {"--json", "refill", "12.5"}));
    ASSERT_EQ(r.status, tevoctl::exitOk) << r.err;
    EXPECT_NE(r.out.find("\"stock_kg\":150.000"), std::string::npos) << r.out; // a full hopper stays full
    // Collects three JSON lines, the refill answer and two fuel answers, and validates them
    // together below. The refill answer therefore has to fit the fuel schema too.
    std::string docs = r.out;

    r = tevoctl(against(p, {"--json", "fuel"}));
    ASSERT_EQ(r.status, tevoctl::exitOk) << r.err;
    EXPECT_NE(r.out.find("\"schema_version\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"low_stock\":true"), std::string::npos) << r.out;
    docs += r.out;

    // Before any refill the stock is null, which the schema allows.
    InProcessPanel fresh;
    r = tevoctl(against(fresh, {"--json", "fuel"}));
    EXPECT_NE(r.out.find("\"stock_kg\":null"), std::string::npos) << r.out;
    docs += r.out;
    EXPECT_EQ(testsupport::schemaErrors(testsupport::tevoctlSchema("fuel"), docs), "");
    // The check itself catches a document that breaks the schema.
    EXPECT_NE(testsupport::schemaErrors(testsupport::tevoctlSchema("fuel"), "{\"schema_version\":1}\n"), "");

    // Every entry has at least two words, which the failure message relies on when it prints the
    // second one.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"refill", "lots"},
                                               {"refill", "-3"},
                                               {"refill", "full", "full"},
                                               {"refill", "1", "2"},
                                               {"fuel", "x"}}) {
        r = tevoctl(against(p, bad));
        EXPECT_EQ(r.status, tevoctl::exitUsage) << bad[1];
    }
}

TEST(Tevoctl, HistoryGivesTheRecordedSamplesAsCsvJsonAndText) {
    InProcessPanel p(WithHistory::Yes);
    auto& ctx = p.panel.ctx;
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.plant.linkOk = 1;
        ctx.plant.waterTarget = 75;
        // In decimal 16386, which is how the JSON check below finds it under sensor_errors. In CSV
        // the field is left empty.
        ctx.plant.fluegasTemp = 0x4002; // a shorted sensor
        // With this at 0 the valve2_water field is expected to be empty in the CSV row below,
        // although no sensor has failed there.
        ctx.settings.user.VLV2_USEWATER = 0;
    }
    p.history->start();
    // A day and a half, each minute's water temperature its number in the hour.
    for (int m = 1; m <= 36 * 60; ++m) {
        {
            runtime::PlantLockGuard lock(ctx);
            // Set before the clock moves, so that the sample taken for this minute carries it. The
            // value repeats every hour: minute 61 gives 1, and on the full hour it is 0. The lock
            // is released before the advance.
            ctx.plant.waterTemp = m % 60;
        }
        p.panel.tc.clock.advance(records::historySamplePeriodMs);
    }
    const auto all = p.history->samples(0, std::numeric_limits<std::int64_t>::max());
    // Must hold before going on: the code below starts at size minus 1440 and uses entry 100, and
    // with too few samples the unsigned subtraction would wrap.
    ASSERT_EQ(all.size(), 36u * 60);

    // The default is the last 24 hours: 1440 samples in about 240 replies, each as the panel keeps it.
    const Outcome csv = tevoctl(against(p, {"history", "--csv"}));
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::string expected = client::historyCsvHeader();
    // Of the 2160 samples the last 1440 are expected, so the rows start at index 720. Building
    // them from the panel's own records shows up any sample lost, repeated or reordered between
    // replies.
    for (std::size_t i = all.size() - 24 * 60; i < all.size(); ++i)
        expected += client::historyCsvRow(all[i]);
    EXPECT_EQ(csv.out, expected);
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "time,utc_offset,water,return,flue_gas,room,outdoor,hot_water,valve1_water,valve2_water,"
              "water_target,power,state,fan,auger_seconds,fault_word,warning_word,link_ok");
    // The first day's last minute, a failed flue-gas sensor as an empty field.
    EXPECT_NE(csv.out.find("\n2024-01-01T13:00:00,0,0,0,,0,0,0,0,,75,0,stop,0,0,0,0,1\n"), std::string::npos)
        << csv.out.substr(0, 400);

    const Outcome hour = tevoctl(against(p, {"history", "--hours", "1", "--csv"}));
    ASSERT_EQ(hour.status, 0) << hour.err;
    // Sixty samples and the header line.
    EXPECT_EQ(std::count(hour.out.begin(), hour.out.end(), '\n'), 61);

    // The start time is inclusive: entries 100 to 2159 make 2060 rows, and the header makes 2061
    // lines.
    const std::string since = client::historyLocalTime(all[100]);
    const Outcome fromTime = tevoctl(against(p, {"history", "--since", since, "--csv"}));
    ASSERT_EQ(fromTime.status, 0) << fromTime.err;
    EXPECT_EQ(std::count(fromTime.out.begin(), fromTime.out.end(), '\n'),
              static_cast<long>(all.size()) - 100 + 1);

    const Outcome json = tevoctl(against(p, {"--json", "history", "--hours", "2"}));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    EXPECT_NE(json.out.find("\"flue_gas\":null,"), std::string::npos);
    EXPECT_NE(json.out.find("\"sensor_errors\":{\"flue_gas\":16386}"), std::string::npos)
        << json.out.substr(0, 600);
    EXPECT_EQ(testsupport::schemaErrors(testsupport::tevoctlSchema("history"), json.out), "");

    // Text output has no header line, so one hour is exactly 60 lines.
    const Outcome text = tevoctl(against(p, {"history", "--hours", "1"}));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 60);
}

TEST(Tevoctl, HistoryOptionsAreCheckedAndAPanelWithoutItSaysSo) {
    InProcessPanel p;
    // Zero and 337 hours lie outside the accepted range, and --since excludes --hours. A day that
    // does not exist, 30 February, is bad usage here, unlike in set-clock, where it is rejected.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"history", "--hours", "0"},
             {"history", "--hours", "337"},
             {"history", "--since", "yesterday"},
             {"history", "--since", "2024-02-30T10:00"},
             {"history", "--hours", "2", "--since", "2024-01-01T10:00"},
             {"history", "--csv", "--json"},
             {"status", "--csv"},
             {"history", "extra"},
         }) {
        const Outcome o = tevoctl(against(p, wrong));
        EXPECT_EQ(o.status, tevoctl::exitUsage) << wrong[1];
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // The panel was created without a history, so a correct command gets as far as the panel and
    // fails with its answer. That is exitFailed and not exitUsage.
    const Outcome none = tevoctl(against(p, {"history"}));
    EXPECT_EQ(none.status, tevoctl::exitFailed);
    EXPECT_NE(none.err.find("NO_SUCH_COMMAND"), std::string::npos) << none.err;
}

} // namespace
