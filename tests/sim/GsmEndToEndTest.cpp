// The panel program and the simulator together: the simulated GSM module asks the real tevo over a second
// pseudo-terminal while the simulated board keeps the panel's board link alive.
#include "sim/StatusJson.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The first line of the simulator's output that satisfies pred, waiting for it up to the limit.
std::optional<std::string> waitForLine(const std::filesystem::path& file,
                                       const std::function<bool(const std::string&)>& pred,
                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::istringstream in(testsupport::readText(file));
        for (std::string line; std::getline(in, line);)
            if (pred(line))
                return line;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

TEST(GsmEndToEndTest, SimulatedModuleReadsTemperaturesAndSetsTheWaterTarget) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "cfg");
    std::filesystem::create_directories(dir / "dev");
    const auto commands = dir / "commands";
    ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    // Held open for writing and reading, so the simulator's open does not wait and its input never ends.
    const int commandFd = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(commandFd, 0);
    const auto say = [&](const std::string& line) {
        return ::write(commandFd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    const auto simOutput = dir / "sim.out";

    // Ten times faster: the module's 5 s poll is half a second, the panel's 20 s silence two.
    testsupport::ChildProcess sim(
        "/bin/sh",
        {"-c", "exec \"$0\" serve --port \"$1\" --expansion-port \"$2\" --speed 10 <\"$3\"",
         BOILER_SIM_BINARY, (dir / "board").string(), (dir / "gsm").string(), commands.string()},
        {}, simOutput.string());
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 100 && !std::filesystem::is_symlink(dir / "gsm"); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::is_symlink(dir / "gsm"));

    testsupport::ChildProcess tevo(TEVO_BINARY,
                                   {"--config-dir", (dir / "cfg").string(), "--device-dir",
                                    (dir / "dev").string(), "--board-port", (dir / "board").string(),
                                    "--expansion-port", (dir / "gsm").string(), "--speed", "10", "--display",
                                    "headless"},
                                   {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(tevo.started());
    ASSERT_TRUE(waitForLine(
        simOutput, [](const std::string& l) { return l == "gsm: the panel answers"; }, 10s))
        << testsupport::readText(simOutput);

    // The temperatures, once the board's first frames have reached the panel.
    std::optional<double> water;
    for (int attempt = 0; attempt < 20 && !water; ++attempt) {
        ASSERT_TRUE(say("gsm temps\n"));
        const auto line = waitForLine(
            simOutput,
            [](const std::string& l) {
                return sim::jsonString(l, "gsm") == "temps" && sim::jsonNumber(l, "water");
            },
            300ms);
        if (line)
            water = sim::jsonNumber(*line, "water");
    }
    ASSERT_TRUE(water) << testsupport::readText(simOutput);
    EXPECT_GE(*water, 15);
    EXPECT_LE(*water, 95);

    ASSERT_TRUE(say("gsm set water 82\n"));
    const auto set = waitForLine(
        simOutput, [](const std::string& l) { return sim::jsonString(l, "gsm") == "set"; }, 5s);
    ASSERT_TRUE(set) << testsupport::readText(simOutput);
    EXPECT_EQ(sim::jsonNumber(*set, "result"), 4) << *set;
    EXPECT_EQ(testsupport::lineOf(testsupport::readText(dir / "cfg" / "user.cfg"), "TWAT_UST"),
              "TWAT_UST=82");

    EXPECT_EQ(tevo.terminate(5000ms), 0);
    ASSERT_TRUE(say("quit\n"));
    EXPECT_EQ(sim.wait(5000ms), 0);
    ::close(commandFd);
}

} // namespace
