// Runs the real tevo binary: exit codes and the orderly shutdown on signals.
#include "support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Gives each test an empty directory and a command line that stays inside it. The directory name
// contains the process id, so test programs running side by side don't share one; within a single
// program TearDown frees the name for the next test.
class TevoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tevo-proc-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Both ports name files that don't exist, which keeps the tests off the machine's real serial
    // ports. The arguments are complete pairs, so a test can append further options at the end.
    std::vector<std::string> dirs() const {
        return {"--config-dir",     (dir / "cfg").string(),
                "--device-dir",     (dir / "dev").string(),
                "--board-port",     (dir / "no-board").string(),
                "--expansion-port", (dir / "no-module").string(),
                "--display",        "headless"};
    }
    fs::path dir;
};

TEST_F(TevoProcessTest, BadOptionsExitWithStatus2) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--nonsense"}, std::vector<std::string>{"--speed", "zero"}}) {
        ChildProcess tevo(TEVO_BINARY, args);
        EXPECT_EQ(tevo.wait(10s), 2) << args[0];
    }
}

TEST_F(TevoProcessTest, ANamedBacklightTakesTheStoredBrightnessAtStart) {
    // A stand-in for /sys/class/backlight/NAME.
    const fs::path device = dir / "backlight";
    fs::create_directories(device);
    // The temporary streams close at the end of their statements, so both files are complete
    // before tevo starts.
    std::ofstream(device / "max_brightness") << "255\n";
    std::ofstream(device / "brightness") << "0\n";
    auto args = dirs();
    args.insert(args.end(), {"--backlight", device.string()});
    ChildProcess tevo(TEVO_BINARY, args);
    ASSERT_TRUE(tevo.started());
    // The default 50 % is driver level 325 of 999, 83 of 255.
    std::string brightness;
    // Waits up to about ten seconds. The file starts with 0, so 83 can only come from tevo. The
    // value is rounded: 325 * 255 / 999 is 82.96, which plain integer division would turn into 82.
    for (int i = 0; i < 1000 && brightness != "83"; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(device / "brightness");
        std::getline(in, brightness);
    }
    EXPECT_EQ(brightness, "83");
    ::kill(tevo.pid(), SIGTERM);
    // The first process has to be gone before the second one starts on the same directories.
    EXPECT_EQ(tevo.wait(20s), 0);

    // The last argument is the backlight path, because it was appended after dirs(). The option is
    // well formed and just its target is wrong, hence status 1 and not the 2 of a bad command
    // line.
    args.back() = (dir / "not-a-backlight").string();
    ChildProcess wrong(TEVO_BINARY, args);
    EXPECT_EQ(wrong.wait(20s), 1) << "a named device that is not one is an error";
}

TEST_F(TevoProcessTest, HelpAndVersionExit0) {
    for (const char* option : {"--help", "--version"}) {
        ChildProcess tevo(TEVO_BINARY, {option});
        EXPECT_EQ(tevo.wait(10s), 0) << option;
    }
}

TEST_F(TevoProcessTest, RunsWithoutItsDevicesAndEndsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        // Without this the registry.txt left by the SIGINT round would end the wait of the SIGTERM
        // round at once, and the signal could arrive before tevo handles it.
        fs::remove_all(dir / "dev");
        ChildProcess tevo(TEVO_BINARY, dirs());
        ASSERT_TRUE(tevo.started());
        // The driver settings file appears once tevo handles its signals itself.
        for (int i = 0; i < 1000 && !fs::exists(dir / "dev" / "registry.txt"); ++i)
            std::this_thread::sleep_for(10ms);
        // A little more time after the file appears, so the signal meets a program that is running
        // and not one still starting.
        std::this_thread::sleep_for(100ms);
        ::kill(tevo.pid(), sig);
        EXPECT_EQ(tevo.wait(10s), 0) << "signal " << sig;
    }
    EXPECT_TRUE(fs::is_directory(dir / "dev"));
}

} // namespace
