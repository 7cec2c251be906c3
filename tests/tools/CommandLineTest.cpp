// The grammar all six programs share: -h is --help, --opt=value is --opt value, and a mistake is one line
// that names the program and the culprit, with status 2.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

struct Program {
    const char* name;
    std::string binary;
    std::vector<std::string> before; // a command word, for the programs that take one
};

const std::vector<Program>& programs() {
    static const std::vector<Program> list{
        {"tevo", TEVO_BINARY, {}},
        {"tuner", TUNER_BINARY, {}},
        {"boiler-sim", BOILER_SIM_BINARY, {"serve"}},
        {"tevoctl", TEVOCTL_BINARY, {}},
        {"tevo-relay", TEVO_RELAY_BINARY, {}},
        {"tevo-mqtt", TEVO_MQTT_BINARY, {}},
    };
    return list;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome start(const Program& p, std::vector<std::string> args) {
    testsupport::TempDir dir;
    args.insert(args.begin(), p.before.begin(), p.before.end());
    ChildProcess child(p.binary, args, {"DISPLAY=", "WAYLAND_DISPLAY="}, (dir / "out").string(),
                       ChildProcess::Stderr::IntoErrorFile, (dir / "err").string());
    const int status = child.wait(20s);
    return {status, testsupport::readText(dir / "out"), testsupport::readText(dir / "err")};
}

TEST(CommandLine, DashHIsHelpInEveryProgram) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        const Outcome shortForm = start(p, {"-h"});
        const Outcome longForm = start(p, {"--help"});
        EXPECT_EQ(shortForm.status, 0);
        EXPECT_EQ(shortForm.err, "");
        EXPECT_FALSE(shortForm.out.empty());
        EXPECT_EQ(shortForm.out, longForm.out);
    }
}

TEST(CommandLine, MistakesAreOneLineNamingProgramAndOption) {
    struct Case {
        std::vector<std::string> args;
        std::string line; // after "PROGRAM: "
    };
    const Case cases[] = {
        {{"--no-such-option=1"}, "unknown option '--no-such-option'"},
        {{"--version=2"}, "--version takes no value"},
    };
    for (const Program& p : programs())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.args[0]);
            const Outcome r = start(p, c.args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, std::string(p.name) + ": " + c.line + "\n");
        }
}

// A value after an equals sign is taken as the separate one would be: the same refusal names the same value.
TEST(CommandLine, AValueAfterAnEqualsSignIsTheValue) {
    const std::vector<std::pair<Program, std::string>> cases{
        {programs()[0], "--scale"}, {programs()[1], "--scale"},    {programs()[2], "--speed"},
        {programs()[3], "--port"},  {programs()[4], "--max-apps"}, {programs()[5], "--interval"},
    };
    for (const auto& [p, option] : cases) {
        SCOPED_TRACE(p.name);
        const Outcome joined = start(p, {option + "=0"});
        const Outcome apart = start(p, {option, "0"});
        EXPECT_EQ(joined.status, 2);
        EXPECT_EQ(joined.err, std::string(p.name) + ": bad value '0' for " + option + "\n");
        EXPECT_EQ(joined.err, apart.err);
    }
}

} // namespace
