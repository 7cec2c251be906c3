// End to end: the owner lights the simulated boiler from the panel, through the automation socket, and the
// service entry hands over to a stand-in service tool.
#include "SocketClient.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

bool shows(const Lines& texts, const std::string& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& l) { return l.ends_with(" " + text); });
}

std::string textAt(const Lines& texts, const std::string& rect) {
    for (const auto& line : texts)
        if (line.rfind(rect + " ", 0) == 0)
            return line.substr(rect.size() + 1);
    return {};
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks for the texts until pred holds or the time is up; returns the last answer.
template <class Pred>
Lines waitForTexts(uitest::SocketClient& client, Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Lines texts;
    do {
        texts = client.command("texts");
        if (pred(texts))
            break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return texts;
}

// Window points of the controls the owner touches.
constexpr const char* kMenu = "tap 47 214";
constexpr const char* kStartStopEntry = "tap 102 201"; // the fifth row of the menu list
constexpr const char* kBlower = "tap 120 220";
constexpr const char* kAuto = "tap 200 220";
constexpr const char* kStateName = "8 162 62 12";

TEST(TevoStartStopTest, TheOwnerLightsTheBoilerByHandAndHandsItToAutomatic) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "dev");
    const auto commands = dir / "commands";
    ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    // Held open for writing and reading, so the simulator's open does not wait and its input never ends.
    const int commandFd = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(commandFd, 0);
    const auto board = dir / "board";
    // Ten times faster: the fire catches and the flue gas warms in seconds.
    testsupport::ChildProcess sim("/bin/sh",
                                  {"-c", "exec \"$0\" serve --port \"$1\" --speed 10 --fire cold <\"$2\"",
                                   BOILER_SIM_BINARY, board.string(), commands.string()},
                                  {}, (dir / "sim.out").string());
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 100 && !fs::is_symlink(board); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::is_symlink(board));

    const auto sock = dir / "panel.sock";
    testsupport::ChildProcess tevo(TEVO_BINARY,
                                   {"--config-dir", (dir / "cfg").string(), "--device-dir",
                                    (dir / "dev").string(), "--board-port", board.string(),
                                    "--expansion-port", (dir / "none").string(), "--speed", "10", "--display",
                                    "headless", "--control-socket", sock.string()},
                                   {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    ASSERT_TRUE(tevo.started());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(sock)) << readAll(dir / "out.log");

    // The link is up once the temperatures show.
    Lines texts = waitForTexts(
        client,
        [](const Lines& t) {
            return textAt(t, "10 64 48 25") != "--°C" && textAt(t, kStateName) == "ОСТАНОВ";
        },
        10s);
    ASSERT_EQ(textAt(texts, kStateName), "ОСТАНОВ") << readAll(dir / "out.log");

    ASSERT_EQ(client.command(kMenu), Lines{"ok"});
    ASSERT_TRUE(shows(client.command("texts"), "ПУСК/СТОП КОТЛА"));
    ASSERT_EQ(client.command(kStartStopEntry), Lines{"ok"});
    texts = client.command("texts");
    ASSERT_TRUE(shows(texts, "АВТО")) << "the light-up panel";

    // Too early: no fire yet, so "АВТО" is refused and the panel stays.
    ASSERT_EQ(client.command(kAuto), Lines{"ok"});
    ASSERT_TRUE(shows(client.command("texts"), "АВТО"));

    const std::string light = "light\n";
    ASSERT_EQ(::write(commandFd, light.data(), light.size()), ssize_t(light.size()));
    ASSERT_EQ(client.command(kBlower), Lines{"ok"});

    // Once the flue gas proves the fire, "АВТО" hands over and the panel closes.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(client.command(kAuto), Lines{"ok"});
        closed = !shows(client.command("texts"), "АВТО");
        if (!closed)
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(closed) << readAll(dir / "sim.out").substr(0, 2000);
    texts = waitForTexts(
        client, [](const Lines& t) { return textAt(t, kStateName) == "ГОРЕНИЕ"; }, 5s);
    EXPECT_EQ(textAt(texts, kStateName), "ГОРЕНИЕ");

    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    EXPECT_EQ(tevo.wait(20s), 0) << readAll(dir / "out.log");
    ::close(commandFd);
}

TEST(TevoStartStopTest, TheRightServiceCodeStartsTheToolBesideTevoAndEndsTevo) {
    // A device folder of its own: tevo copied beside a stand-in "tuner" that records how it was started.
    testsupport::TempDir dir;
    fs::copy_file(TEVO_BINARY, dir / "tevo");
    fs::copy_file(TOOL_STAND_IN, dir / "tuner");
    fs::create_directories(dir / "dev");
    {
        std::ofstream(dir / "dev" / "service-code") << "0100\n";
        ::chmod((dir / "dev" / "service-code").c_str(), 0600);
    }
    const auto sock = dir / "panel.sock";
    const std::vector<std::string> options{"--config-dir",     (dir / "cfg").string(),
                                           "--device-dir",     (dir / "dev").string(),
                                           "--board-port",     (dir / "none").string(),
                                           "--expansion-port", (dir / "none2").string(),
                                           "--speed",          "5",
                                           "--display",        "headless",
                                           "--control-socket", sock.string()};
    testsupport::ChildProcess tevo((dir / "tevo").string(), options, {"SDL_AUDIODRIVER=dummy"},
                                   (dir / "out.log").string());
    ASSERT_TRUE(tevo.started());
    const pid_t tevoPid = tevo.pid();
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(sock)) << readAll(dir / "out.log");

    ASSERT_EQ(client.command(kMenu), Lines{"ok"});
    // Dragged to the end of the list, then a hold of "СЕРВИСНОЕ МЕНЮ" (the last row) for 7.5 s of panel
    // time, the middle of its window: 1.5 s at five times the speed.
    for (int i = 0; i < 3; ++i)
        for (const char* step : {"press 102 210", "drag 102 120", "drag 102 20", "release 102 20"})
            ASSERT_EQ(client.command(step), Lines{"ok"});
    ASSERT_EQ(client.command("press 102 207"), Lines{"ok"});
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(client.command("release 102 207"), Lines{"ok"});
    const Lines password = client.command("texts");
    ASSERT_TRUE(shows(password, "ВВЕДИТЕ ПАРОЛЬ")) << testing::PrintToString(password);
    ASSERT_EQ(client.command("tap 130 56"), Lines{"ok"}); // up in the second column: 0 1 0 0
    ASSERT_EQ(client.command("tap 91 201"), Lines{"ok"}); // "ОК"

    EXPECT_EQ(tevo.wait(20s), 0) << readAll(dir / "out.log");
    EXPECT_FALSE(fs::exists(sock)) << "the automation socket is removed";
    std::string started;
    for (int i = 0; i < 100 && (started = readAll(dir / "started")).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    std::string expected = "fds 0 1 2\n--wait-pid\n" + std::to_string(tevoPid) + "\n";
    for (const auto& o : options)
        expected += o + "\n";
    EXPECT_EQ(started, expected);
}

} // namespace
