// End to end: a headless tevo driven through its automation socket, and its display options.
#include "SocketClient.h"
#include "resources/EmbeddedResources.h"
#include "support/ChildProcess.h"
#include "ui/graphics/Png.h"
#include "ui/graphics/ResourcePack.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class TevoAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders. Tests within one process reuse the name, after TearDown has removed the folder.
        dir = fs::temp_directory_path() / ("tevo-ui-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Points tevo's folders and ports into the test's own folder, where the two default port paths
    // are not created. The order matters: the live boiler test replaces element 5, the value after
    // --board-port. Extra options go at the end and leave that index unchanged.
    std::vector<std::string> args(std::vector<std::string> extra) const {
        std::vector<std::string> a{
            "--config-dir", (dir / "cfg").string(),      "--device-dir",     (dir / "dev").string(),
            "--board-port", (dir / "no-board").string(), "--expansion-port", (dir / "no-module").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Gives the child's whole output for failure messages and checks; a file that cannot be opened
    // gives an empty string.
    std::string log() const {
        std::ifstream in(dir / "out.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

TEST_F(TevoAutomationTest, HeadlessTevoAnswersSnapshotTextsAndQuit) {
    const auto sock = dir / "panel.sock";
    testsupport::ChildProcess tevo(TEVO_BINARY,
                                   args({"--display", "headless", "--control-socket", sock.string()}),
                                   {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    ASSERT_TRUE(tevo.started());
    uitest::SocketClient client;
    // connect keeps retrying, so this also waits for tevo to start listening.
    ASSERT_TRUE(client.connect(sock)) << log();

    EXPECT_EQ(client.command("snapshot " + (dir / "screen.png").string()), Lines{"ok"});
    const auto png = ui::readPng(dir / "screen.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 320);
    EXPECT_EQ(png->height(), 240);
    // The main screen: its tabs and menu button, then the boiler page.
    const Lines texts = client.command("texts");
    // Five lines are compared below and "ok" ends the reply, so fewer than six would make begin()
    // + 5 unsound or leave no room for the boiler page.
    ASSERT_GE(texts.size(), 6u);
    // A line holds left, top, width, height and text: "80 7 80 33 НАСОСЫ" is a box 80 wide and 33
    // high at (80, 7).
    const Lines tabs{"0 7 80 33 КОТЕЛ", "80 7 80 33 НАСОСЫ", "160 7 80 33 ДАННЫЕ", "240 7 80 33 ИНФО",
                     "0 188 94 52 МЕНЮ"};
    EXPECT_EQ(Lines(texts.begin(), texts.begin() + 5), tabs);
    EXPECT_EQ(texts.back(), "ok");
    EXPECT_EQ(client.command("tap 160 120"), Lines{"ok"});
    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 0) << log();
    EXPECT_FALSE(fs::exists(sock)) << "the socket is removed at exit";
}

// The text drawn in a window rectangle, from a "texts" reply; empty when none.
std::string textAt(const Lines& texts, const std::string& rect) {
    // The space after the rectangle stops "10 64 48 25" from matching a height of 250. The first
    // match wins: "10 64 48 25 --°C" gives "--°C".
    for (const auto& line : texts)
        if (line.rfind(rect + " ", 0) == 0)
            return line.substr(rect.size() + 1);
    return {};
}

TEST_F(TevoAutomationTest, TheMainScreenShowsALiveBurningBoilerAndItsPumpsPage) {
    // A panel that was burning when the power went, against a simulated boiler with a lit fire.
    fs::create_directories(dir / "dev");
    {
        // The inner block closes the stream, so all 256 bytes are written out before tevo starts.
        std::ofstream eeprom(dir / "dev" / "eeprom-a0.bin", std::ios::binary);
        eeprom.put(2);
        for (int i = 1; i < 256; ++i)
            eeprom.put(char(0xFF));
    }
    const auto board = dir / "board";
    testsupport::ChildProcess sim(BOILER_SIM_BINARY, {"serve", "--port", board.string(), "--fire", "lit"}, {},
                                  (dir / "sim.log").string());
    ASSERT_TRUE(sim.started());
    // Waits up to about five seconds for the simulator to create its port, so that tevo is not
    // started ahead of it.
    for (int i = 0; i < 100 && !fs::exists(board); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto sock = dir / "panel.sock";
    auto a = args({"--display", "headless", "--control-socket", sock.string()});
    a[5] = board.string(); // --board-port
    testsupport::ChildProcess tevo(TEVO_BINARY, a, {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    ASSERT_TRUE(tevo.started());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(sock)) << log();

    // The first frames arrive within a few seconds; the state name follows the restored burning state.
    std::string water, state;
    // Both texts must be right in the same reply. After 80 rounds the last values remain, so the
    // checks below show what was on the screen.
    for (int i = 0; i < 80; ++i) {
        const Lines texts = client.command("texts");
        water = textAt(texts, "10 64 48 25");
        state = textAt(texts, "8 162 62 12");
        if (water != "--°C" && !water.empty() && state == "ГОРЕНИЕ")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(state, "ГОРЕНИЕ") << log();
    // "°C" takes three bytes in UTF-8, so this guards both water[0] and the size() - 3 below.
    ASSERT_GE(water.size(), 3u);
    EXPECT_NE(water, "--°C");
    // isdigit is undefined for negative values, which a plain char from a UTF-8 text can have,
    // hence the cast.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(water[0]))) << water;
    EXPECT_EQ(water.substr(water.size() - 3), "°C") << water;

    // This point lies in the "НАСОСЫ" tab, which spans 80 to 160 across and 7 to 40 down.
    EXPECT_EQ(client.command("tap 120 20"), Lines{"ok"});
    const Lines pumps = client.command("texts");
    for (const char* caption :
         {"ЦЕНТРАЛЬНОE ОТОПЛЕНИE", "ГОРЯЧЕЕ ВОДОСНАБЖЕНИЕ", "РЕЦИРКУЛЯЦИЯ", "КЛАПАН №1"})
        EXPECT_TRUE(std::any_of(pumps.begin(), pumps.end(), [&](const std::string& l) {
            // Only the end of the line is compared, so the captions may move without breaking the
            // test.
            return l.ends_with(std::string(" ") + caption);
        })) << caption;
    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 0) << log();
}

TEST_F(TevoAutomationTest, TheFlowTemperatureSetOnItsDialogIsSavedAndShownOnTheDataPage) {
    const auto sock = dir / "panel.sock";
    testsupport::ChildProcess tevo(TEVO_BINARY,
                                   args({"--display", "headless", "--control-socket", sock.string()}),
                                   {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    ASSERT_TRUE(tevo.started());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(sock)) << log();

    // The centre of the menu button's box "0 188 94 52": 0 + 94 / 2 = 47 and 188 + 52 / 2 = 214.
    EXPECT_EQ(client.command("tap 47 214"), Lines{"ok"}); // "МЕНЮ"
    EXPECT_EQ(client.command("tap 102 75"), Lines{"ok"}); // the second row, "T °C ПОДАЧИ"
    Lines texts = client.command("texts");
    // The later taps are blind coordinates that make sense only on this dialog, so a wrong title
    // ends the test here.
    ASSERT_EQ(textAt(texts, "5 0 310 25"), "ТЕМПЕРАТУРА ПОДАЧИ") << log();
    // A new panel starts at 75 °C; three taps on the up button make it 78.
    EXPECT_EQ(textAt(texts, "31 47 186 113"), "75°C");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.command("tap 263 72"), Lines{"ok"});
    EXPECT_EQ(textAt(client.command("texts"), "31 47 186 113"), "78°C");
    EXPECT_EQ(client.command("tap 91 201"), Lines{"ok"});  // "ОК"
    // The order follows the screens: "ОК" leaves the dialog for the menu, and the menu must be
    // left before the tab can be touched.
    EXPECT_EQ(client.command("tap 263 201"), Lines{"ok"}); // the menu's "НАЗАД"
    EXPECT_EQ(client.command("tap 200 23"), Lines{"ok"});  // "ДАННЫЕ"

    // Read while tevo is still running, so the value must reach the file when it is confirmed, not
    // just at exit. If the key occurs more than once, the last line is the one compared.
    std::ifstream cfg(dir / "cfg" / "user.cfg");
    std::string line, saved;
    while (std::getline(cfg, line))
        if (line.rfind("TWAT_UST=", 0) == 0)
            saved = line;
    EXPECT_EQ(saved, "TWAT_UST=78");
    texts = client.command("texts");
    // The leading space makes the value stand alone, so "178°C" would not pass for "78°C".
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& l) {
        return l.ends_with(" 78°C");
    })) << "the data page shows the new set-point";
    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 0) << log();
}

TEST_F(TevoAutomationTest, ASocketThatCannotBeOpenedEndsTevoWithAReason) {
    // An ordinary file already occupies the socket's path. The temporary stream is closed at the
    // end of this statement, before tevo starts.
    std::ofstream(dir / "file") << "not a socket";
    testsupport::ChildProcess tevo(
        TEVO_BINARY, args({"--display", "headless", "--control-socket", (dir / "file").string()}),
        {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    // A failure while starting gives status 1; the bad options in the next test give 2.
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(log().find("control socket"), std::string::npos) << log();
}

TEST_F(TevoAutomationTest, BadDisplayOptionsExitWithStatus2NamingThem) {
    // Each pair is run alone, without args(): an unknown display, scales of 0 and 9, a scale that
    // is not a number, and an empty socket path. The output must name the option that was refused.
    for (const auto& [option, value] :
         {std::pair{"--display", "x11"}, std::pair{"--scale", "0"}, std::pair{"--scale", "9"},
          std::pair{"--scale", "two"}, std::pair{"--control-socket", ""}}) {
        testsupport::ChildProcess tevo(TEVO_BINARY, {option, value}, {}, (dir / "out.log").string());
        EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 2) << option << " " << value;
        EXPECT_NE(log().find(option), std::string::npos) << log();
    }
}

TEST_F(TevoAutomationTest, AnSdlDisplayThatCannotOpenIsAnErrorWhenAskedFor) {
    // SDL knows no driver of this name, so the window fails to open even on a machine with a
    // display. Since SDL was requested by name, tevo must end with an error and not carry on
    // without a window.
    testsupport::ChildProcess tevo(TEVO_BINARY, args({"--display", "sdl"}),
                                   {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"},
                                   (dir / "out.log").string());
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(log().find("SDL window"), std::string::npos) << log();
}

} // namespace
