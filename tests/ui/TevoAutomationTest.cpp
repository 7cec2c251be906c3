// End to end: a headless tevo driven through its automation socket, and its display options.
#include "SocketClient.h"
#include "resources/EmbeddedResources.h"
#include "support/ChildProcess.h"
#include "ui/Png.h"
#include "ui/ResourcePack.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class TevoAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tevo-ui-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> args(std::vector<std::string> extra) const {
        std::vector<std::string> a{
            "--config-dir", (dir / "cfg").string(),      "--device-dir",     (dir / "dev").string(),
            "--board-port", (dir / "no-board").string(), "--expansion-port", (dir / "no-module").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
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
    ASSERT_TRUE(client.connect(sock)) << log();

    EXPECT_EQ(client.command("snapshot " + (dir / "screen.png").string()), Lines{"ok"});
    const auto png = ui::readPng(dir / "screen.png");
    ASSERT_TRUE(png);
    // The root screen shows the main background.
    ui::ResourceStore store(resources::embeddedPack());
    EXPECT_EQ(png->pixels(), store.bitmap(167)->pixels());

    EXPECT_EQ(client.command("texts"), Lines{"ok"}) << "the empty root screen draws no text";
    EXPECT_EQ(client.command("tap 160 120"), Lines{"ok"});
    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 0) << log();
    EXPECT_FALSE(fs::exists(sock)) << "the socket is removed at exit";
}

TEST_F(TevoAutomationTest, ASocketThatCannotBeOpenedEndsTevoWithAReason) {
    std::ofstream(dir / "file") << "not a socket";
    testsupport::ChildProcess tevo(
        TEVO_BINARY, args({"--display", "headless", "--control-socket", (dir / "file").string()}),
        {"SDL_AUDIODRIVER=dummy"}, (dir / "out.log").string());
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(log().find("control socket"), std::string::npos) << log();
}

TEST_F(TevoAutomationTest, BadDisplayOptionsExitWithStatus2NamingThem) {
    for (const auto& [option, value] :
         {std::pair{"--display", "x11"}, std::pair{"--scale", "0"}, std::pair{"--scale", "9"},
          std::pair{"--scale", "two"}, std::pair{"--control-socket", ""}}) {
        testsupport::ChildProcess tevo(TEVO_BINARY, {option, value}, {}, (dir / "out.log").string());
        EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 2) << option << " " << value;
        EXPECT_NE(log().find(option), std::string::npos) << log();
    }
}

TEST_F(TevoAutomationTest, AnSdlDisplayThatCannotOpenIsAnErrorWhenAskedFor) {
    testsupport::ChildProcess tevo(TEVO_BINARY, args({"--display", "sdl"}),
                                   {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"},
                                   (dir / "out.log").string());
    EXPECT_EQ(tevo.wait(std::chrono::seconds(20)), 1);
    EXPECT_NE(log().find("SDL window"), std::string::npos) << log();
}

} // namespace
