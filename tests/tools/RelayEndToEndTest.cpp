// The internet road on one machine: tevo keeps its TLS link to tevo-relay, and tevoctl --relay reads and
// changes the boiler through it. Everything on loopback.
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

using testsupport::freePort;

// Both lines are copied whole into panel.key for the relay and into the panel's remote.conf, so
// the two ends hold the same key. The tests search the logs for the first eight digits of this psk
// as a literal, so a new key needs new search text, or those checks pass without testing anything.
const std::string kPanelKey =
    "psk=8c1e5f0a9b2d4c6e8f1a3b5c7d9e0f2a4b6c8d0e1f3a5b7c9d1e3f5a7b9c0d2e\npsk_identity=KORDAVIN0001\n";
const std::string kAppKey =
    "psk=0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdef0123456789abcdef\npsk_identity=owner\n";

// The explicit chmod sets the mode exactly, whatever the umask made of the new file. The tests
// about refused keys depend on that.
void writePrivate(const std::filesystem::path& file, const std::string& text, mode_t mode = 0600) {
    testsupport::writeText(file, text);
    ::chmod(file.c_str(), mode);
}

// Gives each test its own directory, ports and key files. The members are declared below the
// constructor but initialised before its body runs, so dir and panelPort can already be used
// there.
struct RelayEndToEnd : ::testing::Test {
    RelayEndToEnd() {
        std::filesystem::create_directories(dir / "cfg");
        std::filesystem::create_directories(dir / "dev");
        // The password here must equal the one tevoctl() passes in TEVO_PASSWORD, or its logins
        // fail.
        testsupport::writeText(dir / "cfg" / "user.cfg", "LAN_EN_REM=1\nLAN_PWD=123456\n");
        writePrivate(dir / "panel.key", kPanelKey);
        writePrivate(dir / "app.key", kAppKey);
        // The port written here is the one the relay is later given as --panel-port.
        writePrivate(dir / "dev" / "remote.conf",
                     "host=127.0.0.1\nport=" + std::to_string(panelPort) + "\n" + kPanelKey);
    }

    // Board and expansion module point at names that the fixture never creates. The two ports are
    // asked for on each call, so two calls need not give the same arguments.
    std::vector<std::string> tevoArgs() const {
        return {"--config-dir",     (dir / "cfg").string(),
                "--device-dir",     (dir / "dev").string(),
                "--board-port",     (dir / "no-board").string(),
                "--expansion-port", (dir / "no-module").string(),
                "--display",        "headless",
                "--net-interface",  "lo",
                "--lan-port",       std::to_string(freePort(SOCK_STREAM)),
                "--discovery-port", std::to_string(freePort(SOCK_DGRAM))};
    }

    // Each run writes to its own numbered file, run-0.out, then run-1.out, so no run overwrites an
    // earlier one's text. The file is read only after the wait, when the program has had its time
    // to finish.
    std::pair<int, std::string> run(const std::string& program, std::vector<std::string> args,
                                    std::vector<std::string> env = {}) {
        const auto out = dir / ("run-" + std::to_string(m_runs++) + ".out");
        ChildProcess p(program, args, env, out.string());
        const int status = p.wait(15s);
        return {status, testsupport::readText(out)};
    }

    // The key is a file name inside dir, which lets a test present the wrong key or an open one.
    // The connection options go first and the command with its own options is appended.
    std::pair<int, std::string> tevoctl(std::vector<std::string> command,
                                        const std::string& key = "app.key") {
        std::vector<std::string> args{"--relay",     "127.0.0.1:" + std::to_string(appPort),
                                      "--relay-key", (dir / key).string(),
                                      "--serial",    "2",
                                      "--timeout",   "5"};
        args.insert(args.end(), command.begin(), command.end());
        return run(TEVOCTL_BINARY, args, {"TEVO_PASSWORD=123456"});
    }

    testsupport::TempDir dir;
    std::uint16_t panelPort = freePort(SOCK_STREAM);
    std::uint16_t appPort = freePort(SOCK_STREAM);
    int m_runs = 0;
};

TEST_F(RelayEndToEnd, TevoctlOperatesThePanelThroughTheRelay) {
    ChildProcess relay(TEVO_RELAY_BINARY,
                       {"--panel-key", (dir / "panel.key").string(), "--app-key", (dir / "app.key").string(),
                        "--listen", "127.0.0.1", "--panel-port", std::to_string(panelPort), "--app-port",
                        std::to_string(appPort)},
                       {}, (dir / "relay.out").string());
    // Without a running relay nothing below can work, so the test stops here instead of waiting
    // out the deadline.
    ASSERT_TRUE(relay.started());
    const auto tevoOut = dir / "tevo.out";
    ChildProcess tevo(TEVO_BINARY, tevoArgs(), {"SDL_AUDIODRIVER=dummy"}, tevoOut.string());
    ASSERT_TRUE(tevo.started());

    // Once the panel's link is up, the relay knows it and tevoctl reaches it.
    std::pair<int, std::string> status;
    // Nothing tells the test when the link is up, so it repeats a real status request until one
    // succeeds. The deadline is checked only between tries, so the last try may run past it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        status = tevoctl({"--json", "status"});
        if (status.first == 0)
            break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_EQ(status.first, 0) << status.second << testsupport::readText(dir / "relay.out");
    EXPECT_NE(status.second.find("\"water_target\""), std::string::npos) << status.second;

    EXPECT_EQ(tevoctl({"set-water", "71"}).first, 0);
    // The file is read as soon as tevoctl returns, so the panel must have stored the value by
    // then. The newline in the search text keeps 710 from passing for 71.
    EXPECT_NE(testsupport::readText(dir / "cfg" / "user.cfg").find("TWAT_UST=71\n"), std::string::npos);

    // Our own commands (fuel records, history) pass the relay like the others: it forwards, never filters.
    const auto fuel = tevoctl({"--json", "fuel"});
    EXPECT_EQ(fuel.first, 0) << fuel.second;
    EXPECT_NE(fuel.second.find("\"schema_version\""), std::string::npos) << fuel.second;
    const auto history = tevoctl({"--json", "history", "--hours", "1"});
    EXPECT_EQ(history.first, 0) << history.second << testsupport::readText(tevoOut);
    EXPECT_NE(history.second.find("\"schema_version\""), std::string::npos) << history.second;
    // Called through run() because tevoctl() would supply the right password. The relay key is the
    // right one here, so status 4 stands for the refused login, unlike the 1 expected below for a
    // wrong key.
    EXPECT_EQ(
        run(TEVOCTL_BINARY, {"--relay", "127.0.0.1:" + std::to_string(appPort), "--relay-key",
                             (dir / "app.key").string(), "--serial", "2", "--password", "111111", "info"})
            .first,
        4)
        << "the panel checks the login itself";
    EXPECT_EQ(tevoctl({"info"}, "panel.key").first, 1) << "the panels' key is not the applications'";

    // Both programs are ended before their final logs are read, so lines written while stopping
    // are searched too.
    EXPECT_EQ(tevo.terminate(10s), 0);
    EXPECT_EQ(relay.terminate(10s), 0);
    const std::string relayLog = testsupport::readText(dir / "relay.out");
    EXPECT_NE(relayLog.find("panel 2 connected from 127.0.0.1"), std::string::npos) << relayLog;
    // Searching for only the start of the key also catches a shortened print of it.
    for (const std::string& text : {relayLog, testsupport::readText(tevoOut)})
        EXPECT_EQ(text.find("8c1e5f0a"), std::string::npos) << "no key is ever printed";
}

TEST_F(RelayEndToEnd, KeysOthersCanReadAreRefused) {
    // The content is a valid key and only the mode differs, so the refusal can only come from the
    // mode.
    writePrivate(dir / "open.key", kAppKey, 0644);
    // The relay will not start on a key others can read.
    auto r = run(TEVO_RELAY_BINARY, {"--panel-key", (dir / "panel.key").string(), "--app-key",
                                     (dir / "open.key").string(), "--listen", "127.0.0.1"});
    EXPECT_EQ(r.first, 1);
    EXPECT_NE(r.second.find("owner only"), std::string::npos) << r.second;
    r = tevoctl({"info"}, "open.key");
    EXPECT_EQ(r.first, 2);
    EXPECT_NE(r.second.find("owner only"), std::string::npos) << r.second;

    // tevo says so once and keeps the internet link off; everything else runs.
    writePrivate(dir / "dev" / "remote.conf",
                 "host=127.0.0.1\nport=" + std::to_string(panelPort) + "\n" + kPanelKey, 0640);
    // The rewritten remote.conf has the same content as the fixture's. With 0640 only the group
    // gains read access, and that alone must be enough for a refusal.
    const auto out = dir / "tevo.out";
    ChildProcess tevo(TEVO_BINARY, tevoArgs(), {"SDL_AUDIODRIVER=dummy"}, out.string());
    // This pause gives a repeated complaint time to appear, which the second search below would
    // then find.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(tevo.terminate(10s), 0);
    const std::string text = testsupport::readText(out);
    const auto first = text.find("remote.conf");
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first hit, so any second mention fails the test.
    EXPECT_EQ(text.find("remote.conf", first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("the internet link stays off"), std::string::npos) << text;
    EXPECT_EQ(text.find("8c1e5f0a"), std::string::npos) << text;
}

TEST(TevoRelayProgram, HelpAndBadOptions) {
    testsupport::TempDir dir;
    ChildProcess help(TEVO_RELAY_BINARY, {"--help"}, {}, (dir / "help").string());
    EXPECT_EQ(help.wait(10s), 0);
    EXPECT_NE(testsupport::readText(dir / "help").find("--panel-key FILE"), std::string::npos);
    // This test creates neither a nor b. Status 2, not the 1 of a refused key, shows that the bad
    // number is what ends the program.
    ChildProcess bad(TEVO_RELAY_BINARY, {"--panel-key", "a", "--app-key", "b", "--max-apps", "x"}, {},
                     (dir / "bad").string());
    EXPECT_EQ(bad.wait(10s), 2);
    const std::string text = testsupport::readText(dir / "bad");
    // Exactly one newline means a single line of complaint, with no usage text after it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

} // namespace
