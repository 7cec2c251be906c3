// The whole road on one machine: boiler-sim plays the power board on a pseudo-terminal, tevo runs against
// it with its LAN server on loopback, and tevoctl reads and changes the boiler and watches its events.
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/SimulatorProcess.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// boiler-sim from this build.
struct Simulator : testsupport::SimulatorProcess {
    explicit Simulator(const std::string& port, const std::string& output = "/dev/null")
        : SimulatorProcess(BOILER_SIM_BINARY, port, output) {}
};

using testsupport::freePort;

struct EndToEnd : ::testing::Test {
    EndToEnd() {
        std::filesystem::create_directories(dir / "cfg");
        std::filesystem::create_directories(dir / "dev");
        testsupport::writeText(dir / "cfg" / "user.cfg", "LAN_EN_LOC=1\nLAN_PWD=123456\n");
    }

    // Runs tevoctl against the panel; its exit status and standard output.
    std::pair<int, std::string> tevoctl(std::vector<std::string> command,
                                        std::chrono::milliseconds limit = 15s) {
        std::vector<std::string> args{"--host",   "127.0.0.1", "--port",    std::to_string(lanPort),
                                      "--serial", "2",         "--timeout", "5"};
        args.insert(args.end(), command.begin(), command.end());
        const auto out = dir / ("tevoctl-" + std::to_string(m_runs++) + ".out");
        ChildProcess p(TEVOCTL_BINARY, args, {"TEVO_PASSWORD=123456"}, out.string(),
                       ChildProcess::Stderr::Discard);
        const int status = p.wait(limit);
        return {status, testsupport::readText(out)};
    }

    testsupport::TempDir dir;
    std::uint16_t lanPort = freePort(SOCK_STREAM);
    std::uint16_t discoveryPort = freePort(SOCK_DGRAM);
    int m_runs = 0;
};

TEST_F(EndToEnd, TevoctlReadsChangesAndWatchesTheSimulatedBoiler) {
    const std::string board = (dir / "board").string();
    Simulator sim(board);
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 200 && !std::filesystem::exists(board); ++i)
        std::this_thread::sleep_for(10ms);
    ChildProcess tevo(TEVO_BINARY,
                      {"--config-dir", (dir / "cfg").string(), "--device-dir", (dir / "dev").string(),
                       "--board-port", board, "--expansion-port", (dir / "no-module").string(), "--display",
                       "headless", "--net-interface", "lo", "--lan-port", std::to_string(lanPort),
                       "--discovery-port", std::to_string(discoveryPort)},
                      {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(tevo.started());

    // The panel answers once its network thread has opened the port, and reads the water once the board
    // spoke.
    std::pair<int, std::string> status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        status = tevoctl({"--json", "status"});
        if (status.first == 0 && status.second.find("\"water_temp\":null") == std::string::npos)
            break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(status.first, 0) << status.second;
    const auto at = status.second.find("\"water_temp\":");
    ASSERT_NE(at, std::string::npos) << status.second;
    const int water = std::stoi(status.second.substr(at + 13));
    EXPECT_GE(water, 10) << "the simulator's water starts at 20 °C";
    EXPECT_LE(water, 95);

    EXPECT_EQ(tevoctl({"set-water", "70"}).first, 0);
    EXPECT_NE(testsupport::readText(dir / "cfg" / "user.cfg").find("TWAT_UST=70\n"), std::string::npos);

    // watch logs in, then the simulator breaks the water sensor and the panel announces the fault.
    const auto watchOut = dir / "watch.out";
    ChildProcess watch(TEVOCTL_BINARY,
                       {"--host", "127.0.0.1", "--port", std::to_string(lanPort), "--serial", "2", "--json",
                        "watch", "--count", "1"},
                       {"TEVO_PASSWORD=123456"}, watchOut.string(), ChildProcess::Stderr::Discard);
    std::this_thread::sleep_for(1500ms);
    sim.command("fail water open");
    EXPECT_EQ(watch.wait(15s), 0);
    const std::string events = testsupport::readText(watchOut);
    EXPECT_NE(events.find("Датчик температуры воды"), std::string::npos) << events;

    EXPECT_EQ(tevo.terminate(10s), 0);
}

} // namespace
