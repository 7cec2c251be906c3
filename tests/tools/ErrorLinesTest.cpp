// What the programs say when they are started wrongly or meet an unusable file: one line on stderr naming
// what the user gave and why, and a status that says whether the program could do its job. The panel is
// the exception to ending: it goes on running the boiler whatever it cannot write.
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
namespace fs = std::filesystem;

using testsupport::freePort;

// What the far end of a pseudo-terminal received within waitMs.
std::string readSome(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// No desktop, no chosen video or audio driver: whatever the machine running the tests has.
const std::vector<std::string> noDisplay{
    "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy"};

struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args; // "{T}" stands for the test's temporary folder
    std::vector<std::string> env;
    int status;
    std::string line; // all of stderr, without its LF; "{T}" as above
};

std::string expand(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{T}")) != std::string::npos;)
        text.replace(at, 3, dir.string());
    return text;
}

TEST(ErrorLines, EachMistakeIsOneLineWithItsStatus) {
    const std::vector<Case> cases = {
        {"dump of a folder that is not there",
         TEVO_BINARY,
         {"--dump-config", "--config-dir", "{T}/typo"},
         {},
         0,
         "tevo: the configuration folder '{T}/typo' does not exist; printing the factory defaults"},
        {"dump of a file given as the folder",
         TEVO_BINARY,
         {"--dump-config", "--config-dir", "{T}/file"},
         {},
         0,
         "tevo: the configuration folder '{T}/file' is not a folder; printing the factory defaults"},
        {"simulator port in a folder that is not there",
         BOILER_SIM_BINARY,
         {"serve", "--port", "{T}/no/board"},
         {},
         1,
         "boiler-sim: cannot create the port '{T}/no/board': No such file or directory"},
        {"bridge with a CA file that is not there",
         TEVO_MQTT_BINARY,
         {"--host", "127.0.0.1", "--serial", "1", "--broker", "127.0.0.1", "--broker-ca", "{T}/missing.pem"},
         {"TEVO_PASSWORD=1"},
         2,
         "tevo-mqtt: cannot read the CA file {T}/missing.pem: No such file or directory"},
        {"bridge with a CA file that holds no certificate",
         TEVO_MQTT_BINARY,
         {"--host", "127.0.0.1", "--serial", "1", "--broker", "127.0.0.1", "--broker-ca", "{T}/file"},
         {"TEVO_PASSWORD=1"},
         2,
         "tevo-mqtt: the CA file {T}/file holds no PEM certificate (-----BEGIN CERTIFICATE-----)"},
        {"a window asked for where there is no display",
         TEVO_BINARY,
         {"--display", "sdl", "--config-dir", "{T}/cfg", "--device-dir", "{T}/dev", "--board-port",
          "{T}/none", "--expansion-port", "{T}/none", "--net-interface", "lo", "--lan-port",
          std::to_string(freePort()), "--discovery-port", std::to_string(freePort())},
         noDisplay,
         1,
         "tevo: cannot open the SDL window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set, and no "
         "screen device was found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::writeText(dir / "file", "not a certificate\n");
        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back(expand(a, dir.path()));
        const fs::path err = dir / "stderr";
        ChildProcess program(c.program, args, c.env, "/dev/null", ChildProcess::Stderr::IntoErrorFile,
                             err.string());
        EXPECT_EQ(program.wait(20s), c.status);
        EXPECT_EQ(testsupport::readText(err), expand(c.line, dir.path()) + "\n");
    }
}

// The panel started on pseudo-terminals for its board and module, and what the board side received within
// three seconds (up to 40 bytes).
struct PanelRun {
    testsupport::PtyPair board;
    testsupport::PtyPair module;
    std::string boardBytes(std::chrono::milliseconds limit = 3s) {
        std::string frames;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (frames.size() < 40 && std::chrono::steady_clock::now() < deadline)
            frames += readSome(board.master(), 100);
        return frames;
    }
};

// A configuration folder that cannot be made: said once, and the panel goes on driving the board.
TEST(ErrorLines, APanelWithoutAUsableConfigFolderSaysSoOnceAndRunsOn) {
    testsupport::TempDir dir;
    PanelRun run;
    ASSERT_TRUE(run.board.ok() && run.module.ok());
    // Below a file: a folder that cannot be made whoever runs the test (/proc/x only fails that way for
    // root).
    testsupport::writeText(dir / "file", "x");
    const std::string unusable = (dir / "file" / "cfg").string();
    const fs::path err = dir / "stderr";
    ChildProcess tevo(TEVO_BINARY,
                      {"--config-dir", unusable, "--device-dir", (dir / "dev").string(), "--board-port",
                       run.board.slavePath(), "--expansion-port", run.module.slavePath(), "--display",
                       "headless", "--net-interface", "lo", "--lan-port", std::to_string(freePort()),
                       "--discovery-port", std::to_string(freePort())},
                      {"SDL_AUDIODRIVER=dummy"}, "/dev/null", ChildProcess::Stderr::IntoErrorFile,
                      err.string());
    const std::string expected = "tevo: cannot create the configuration folder '" + unusable +
                                 "': Not a directory; the panel runs on the settings in memory and cannot "
                                 "save changes\n";
    std::string text;
    for (int i = 0; i < 100 && text.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        text = testsupport::readText(err);
    }
    // The panel drives the board on its defaults: command frames keep coming.
    EXPECT_GE(run.boardBytes().size(), 40u);
    EXPECT_EQ(tevo.wait(100ms), -1) << "the panel ended";
    EXPECT_EQ(testsupport::readText(err), expected);
    EXPECT_EQ(tevo.terminate(10s), 0);
}

// Its standard error gone (the terminal closed, the log reader dead): the panel's next line must not end it.
TEST(ErrorLines, APanelWhoseStandardErrorIsGoneRunsOn) {
    testsupport::TempDir dir;
    PanelRun run;
    ASSERT_TRUE(run.board.ok() && run.module.ok());
    testsupport::writeText(dir / "file", "x");
    ChildProcess tevo(TEVO_BINARY,
                      {"--config-dir", (dir / "file" / "cfg").string(), "--device-dir",
                       (dir / "dev").string(), "--board-port", run.board.slavePath(), "--expansion-port",
                       run.module.slavePath(), "--display", "headless", "--net-interface", "lo", "--lan-port",
                       std::to_string(freePort()), "--discovery-port", std::to_string(freePort())},
                      {"SDL_AUDIODRIVER=dummy"}, "/dev/null", ChildProcess::Stderr::IntoClosedPipe);
    EXPECT_GE(run.boardBytes().size(), 40u);
    EXPECT_EQ(tevo.wait(100ms), -1) << "the panel ended";
    EXPECT_EQ(tevo.terminate(10s), 0);
}

} // namespace
