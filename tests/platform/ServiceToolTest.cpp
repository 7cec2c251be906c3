// The service access code file and the detached start of the service tool, with a stand-in that records
// what it was given.
#include "platform/ServiceTool.h"

#include "support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::ServiceCode;

std::optional<ServiceCode> codeFrom(const std::string& text, mode_t mode) {
    testsupport::TempDir dir;
    const auto file = dir / "service-code";
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return platform::readServiceCode(file);
}

TEST(ServiceCodeTest, OnlyFourDigitsInAnOwnerOnlyFileGiveACode) {
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        std::optional<ServiceCode> code;
    };
    const Case cases[] = {
        {"plain", "0427", 0600, ServiceCode{0, 4, 2, 7}},
        {"final newline", "9105\n", 0400, ServiceCode{9, 1, 0, 5}},
        {"three digits", "123", 0600, std::nullopt},
        {"five digits", "12345", 0600, std::nullopt},
        {"not a digit", "12a4", 0600, std::nullopt},
        {"empty", "", 0600, std::nullopt},
        {"readable by the group", "1234", 0640, std::nullopt},
        {"writable by others", "1234", 0602, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeFrom(c.text, c.mode), c.code) << c.name;
    testsupport::TempDir dir;
    EXPECT_EQ(platform::readServiceCode(dir / "service-code"), std::nullopt) << "missing file";
}

TEST(ServiceCodeTest, ArgumentsAreTheWaitedPidThenThePanelOptionsUnchanged) {
    EXPECT_EQ(platform::serviceToolArguments(4321, {"--config-dir", "/a b/CFG", "--speed", "60"}),
              (std::vector<std::string>{"--wait-pid", "4321", "--config-dir", "/a b/CFG", "--speed", "60"}));
}

std::string waitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the stand-in finish writing
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SpawnDetachedTest, TheChildGetsItsArgumentsAndOnlyTheStandardDescriptors) {
    testsupport::TempDir dir;
    const auto tool = dir / "tuner";
    std::filesystem::copy_file(TOOL_STAND_IN, tool);
    // Descriptors a careless library might leave inheritable: a file and a socket without close-on-exec.
    const int file = ::open("/dev/null", O_RDONLY);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(sock, 0);
    const bool started = platform::spawnDetached(tool, {"--wait-pid", "77", "--device-dir", "x y"});
    ::close(file);
    ::close(sock);
    ASSERT_TRUE(started);
    EXPECT_EQ(waitForFile(dir / "started"), "fds 0 1 2\n--wait-pid\n77\n--device-dir\nx y\n");
}

TEST(SpawnDetachedTest, AProgramThatCannotRunIsReported) {
    testsupport::TempDir dir;
    EXPECT_FALSE(platform::spawnDetached(dir / "tuner", {}));
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    ::chmod((dir / "not-executable").c_str(), 0644);
    EXPECT_FALSE(platform::spawnDetached(dir / "not-executable", {}));
}

TEST(RunToCompletionTest, WaitsForTheProgramAndReportsItsStatus) {
    testsupport::TempDir dir;
    const auto tool = dir / "tuner";
    std::filesystem::copy_file(TOOL_STAND_IN, tool);
    // No shell between the panel and the program: a word that means something to a shell arrives as it is.
    ASSERT_TRUE(platform::runToCompletion(tool, {"start", "x; touch pwned", "$HOME"}));
    EXPECT_EQ(waitForFile(dir / "started"), "fds 0 1 2\nstart\nx; touch pwned\n$HOME\n");
    EXPECT_FALSE(platform::runToCompletion("/bin/false", {}));
    EXPECT_FALSE(platform::runToCompletion(dir / "missing", {}));
}

TEST(ServiceToolLaunchTest, DirectStartsTheToolItselfSystemdItsUnit) {
    const std::vector<std::string> options{"--config-dir", "/a b", "--hand-over", "systemd"};
    const auto direct =
        platform::serviceToolLaunch(platform::HandOver::Direct, "/opt/tevo/bin", 321, options);
    EXPECT_EQ(direct.program, "/opt/tevo/bin/tuner");
    EXPECT_EQ(direct.args, platform::serviceToolArguments(321, options));
    EXPECT_EQ(direct.wait, platform::ServiceToolLaunch::Wait::No);

    // Under systemd the unit names the program and its options; the panel only asks for the unit, without
    // waiting for the job that stops its own service and without a password prompt.
    const auto unit = platform::serviceToolLaunch(platform::HandOver::Systemd, "/opt/tevo/bin", 321, options);
    EXPECT_EQ(unit.program, "/bin/systemctl");
    EXPECT_EQ(unit.args,
              (std::vector<std::string>{"--no-ask-password", "--no-block", "start", "tevo-tuner.service"}));
    EXPECT_EQ(unit.wait, platform::ServiceToolLaunch::Wait::ForEnd);
}

TEST(ServiceToolLaunchTest, AnUnsuccessfulRequestKeepsThePanel) {
    testsupport::TempDir dir;
    const auto tool = dir / "tuner";
    std::filesystem::copy_file(TOOL_STAND_IN, tool);
    EXPECT_TRUE(platform::launchServiceTool({tool, {"start"}, platform::ServiceToolLaunch::Wait::ForEnd}));
    EXPECT_EQ(waitForFile(dir / "started"), "fds 0 1 2\nstart\n");
    // systemctl refusing (no such unit, no permission) answers with a status other than 0.
    EXPECT_FALSE(platform::launchServiceTool({"/bin/false", {}, platform::ServiceToolLaunch::Wait::ForEnd}));
}

} // namespace
