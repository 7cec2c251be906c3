// tevo in a real X server (Xvfb): the window shows the main background, and the mouse is the touch point.
#include "SocketClient.h"
#include "XServer.h"
#include "support/ChildProcess.h"
#include "ui/graphics/Png.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(SdlSmokeTest, TheWindowShowsWhatTevoPaintedNotBlack) {
    uitest::XServer x;
    if (!x.running())
        GTEST_SKIP() << "Xvfb is not available";
    const fs::path dir = fs::temp_directory_path() / ("tevo-sdl-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto sock = dir / "panel.sock";
    testsupport::ChildProcess tevo(TEVO_BINARY,
                                   {"--display", "sdl", "--control-socket", sock.string(), "--config-dir",
                                    (dir / "cfg").string(), "--device-dir", (dir / "dev").string(),
                                    "--board-port", (dir / "nb").string(), "--expansion-port",
                                    (dir / "ne").string()},
                                   // SDL 2.26 leaves libdbus's global state allocated at exit (it never calls
                                   // dbus_shutdown); leaks of our own are the business of every other test.
                                   {"DISPLAY=" + x.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
                                    "ASAN_OPTIONS=detect_leaks=0"},
                                   (dir / "out.log").string());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(sock));
    // What tevo painted (the main screen, still without a board) must be what the X server shows.
    ASSERT_EQ(client.command("snapshot " + (dir / "frame.png").string()), std::vector<std::string>{"ok"});
    const auto frame = ui::readPng(dir / "frame.png");
    ASSERT_TRUE(frame);
    EXPECT_NE(frame->pixels(), std::vector<ui::Pixel>(frame->pixels().size(), 0)) << "not black";
    // Without a window manager the window sits where SDL centred it.
    double share = 0;
    for (int i = 0; i < 100 && share < 0.99; ++i) {
        share = x.matching((640 - 320) / 2, (480 - 240) / 2, *frame);
        if (share < 0.99)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(share, 0.99);
    EXPECT_EQ(client.command("quit"), std::vector<std::string>{"ok"});
    const int status = tevo.wait(std::chrono::seconds(20));
    std::ifstream in(dir / "out.log");
    EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(in), {});
    fs::remove_all(dir);
}

} // namespace
