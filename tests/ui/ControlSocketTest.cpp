// The automation socket in process: every command against a window whose loop runs on its own thread.
#include "Probes.h"
#include "SocketClient.h"
#include "ui/automation/ControlSocketServer.h"
#include "ui/graphics/Png.h"
#include "ui/widgets/Button.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using uitest::EventLog;
using uitest::ProbeScreen;
using uitest::ProbeWidget;
using uitest::SocketClient;
using Lines = std::vector<std::string>;

// The loop thread is the UI thread, while the test body plays the client on its own thread. Once
// the loop runs, tests reach widgets and the log through callOnUiThread, since direct access would
// race with it.
class ControlSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side from sharing a
        // socket path.
        dir = std::filesystem::temp_directory_path() / ("ctl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        screen = new ProbeScreen(log, "screen", &h.app);
        screen->setBackground(193);
        button = new ProbeWidget(log, "button", &h.app, 100, 100, 50, 40);
        screen->addChild(button);
        // Ownership of the screen passes to the app here; the two raw pointers are only borrowed
        // and must not be used after shutdown.
        h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
        std::string error;
        server = ui::ControlSocketServer::open(h.app, dir / "panel.sock", error);
        ASSERT_TRUE(server) << error;
        // The thread starts last, once the widgets are in place and the server is open, so the
        // setup above needs no locking.
        loop = std::thread([this] { result = h.app.run(); });
        ASSERT_TRUE(client.connect(dir / "panel.sock"));
    }
    void TearDown() override {
        // Not joinable when SetUp stopped before starting the thread, or when a test has already
        // joined it. Destroying a thread that is still joinable would end the process.
        if (loop.joinable()) {
            h.app.postQuit(0);
            loop.join();
        }
        // The server works on h.app, so it is closed before the app shuts down.
        server.reset();
        h.app.shutdown();
        std::filesystem::remove_all(dir);
    }
    // The log as the UI thread sees it, read on the UI thread.
    std::vector<std::string> events() {
        std::vector<std::string> copy;
        h.app.callOnUiThread([&] { copy = log.events; }, std::chrono::seconds(5));
        return copy;
    }

    // A real clock: the loop runs for real here.
    uitest::UiHarness h;
    EventLog log;
    ProbeScreen* screen = nullptr;
    ProbeWidget* button = nullptr;
    std::filesystem::path dir;
    std::unique_ptr<ui::ControlSocketServer> server;
    std::thread loop;
    // Starts at a value other than the 0 of a normal quit, so a loop that never returned cannot
    // pass for one that did.
    int result = -1;
    SocketClient client;
};

TEST_F(ControlSocketTest, TouchCommandsReachTheWidgetUnderThePoint) {
    EXPECT_EQ(client.command("tap 110 120"), Lines{"ok"});
    EXPECT_EQ(client.command("press 101 101"), Lines{"ok"});
    EXPECT_EQ(client.command("drag 5 6"), Lines{"ok"});
    EXPECT_EQ(client.command("release 7 8"), Lines{"ok"});
    EXPECT_EQ(client.command("  tap\t0 0  "), Lines{"ok"}) << "spaces and tabs between words";
    // Points arrive relative to the widget: with the button at (100, 100), tap 110 120 becomes
    // 10,20. After the press at 101 101 the drag to 5 6 still goes to the button, as -95,-94, and
    // the release outside it gives a cancel. The tap at 0 0 misses the button and reaches the
    // screen.
    EXPECT_EQ(events(),
              (std::vector<std::string>{"screen show", "button show", "button press 10,20",
                                        "button release 10,20", "button press 1,1", "button drag -95,-94",
                                        "button cancel", "screen press 0,0", "screen release 0,0"}));
}

// Counts handler calls; touched on the UI thread only.
int g_buttonFired = 0;

TEST_F(ControlSocketTest, APressAndAReleaseOnAButtonFireItsHandlerOnce) {
    ui::Button* ok = nullptr;
    // The loop is already running, so the button is built and attached on the UI thread.
    ASSERT_TRUE(h.app.callOnUiThread(
        [&] {
            g_buttonFired = 0;
            ok = new ui::Button(screen);
            screen->addChild(ok); // the screen deletes it
            ok->setBitmaps(200, 150, 173, 172);
            ok->setText("ОК");
            ok->onClick([] { ++g_buttonFired; });
        },
        std::chrono::seconds(5)));
    // The point lies 40 right and 20 down of the button's corner at (200, 150). Separate press and
    // release commands let the state in between be checked.
    EXPECT_EQ(client.command("press 240 170"), Lines{"ok"});
    // Starts at -1 so that a call that never ran fails the check for 0 below.
    int fired = -1;
    bool pressed = false;
    h.app.callOnUiThread([&] { fired = g_buttonFired, pressed = ok->pressed(); }, std::chrono::seconds(5));
    EXPECT_EQ(fired, 0) << "nothing fires on the press";
    EXPECT_TRUE(pressed);
    EXPECT_EQ(client.command("release 240 170"), Lines{"ok"});
    h.app.callOnUiThread([&] { fired = g_buttonFired; }, std::chrono::seconds(5));
    EXPECT_EQ(fired, 1);
}

TEST_F(ControlSocketTest, BadCommandsAreAnsweredWithAnErrorAndChangeNothing) {
    // The screen is 320×240, so 320 and 240 are the first coordinates past its edges.
    const std::pair<const char*, const char*> cases[] = {
        {"tap 320 10", "error coordinates outside the screen"},
        {"tap -1 10", "error coordinates outside the screen"},
        {"press 10 240", "error coordinates outside the screen"},
        {"tap 10", "error usage: tap X Y"},
        {"drag 1 2 3", "error usage: drag X Y"},
        {"tap 1x 2", "error coordinates outside the screen"},
        {"snapshot", "error usage: snapshot FILE"},
        {"texts now", "error usage: texts"},
        {"reboot", "error unknown command"},
        {"", "error empty command"},
    };
    for (const auto& [cmd, answer] : cases)
        EXPECT_EQ(client.command(cmd), Lines{answer}) << cmd;
    // The two entries are the show events of the screen and the button; any touch that got through
    // would add more.
    EXPECT_EQ(events().size(), 2u) << "only show events";
}

TEST_F(ControlSocketTest, AnOverlongLineIsRefusedOnceAndTheNextLineWorks) {
    ASSERT_TRUE(client.sendRaw(std::string(ui::ControlSocketServer::kMaxLine + 5000, 'x')));
    // No newline has been sent yet, so the refusal has to come as soon as the limit is passed, not
    // at the end of the line.
    EXPECT_EQ(client.reply(), Lines{"error line too long"});
    // The yyy still belongs to the refused line and gets no second answer; the tap after the
    // newline is a fresh command.
    ASSERT_TRUE(client.sendRaw("yyy\ntap 110 120\r\n"));
    EXPECT_EQ(client.reply(), Lines{"ok"}) << "the rest of the long line is skipped; CR LF is accepted";
    EXPECT_EQ(events().back(), "button release 10,20");
}

TEST_F(ControlSocketTest, SnapshotWritesWhatTheWindowShows) {
    const auto file = dir / "shot one.png";
    EXPECT_EQ(client.command("snapshot " + file.string()), Lines{"ok"});
    const auto png = ui::readPng(file);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width(), 320);
    ASSERT_EQ(png->height(), 240);
    const ui::Bitmap* bg = h.resources.bitmap(193);
    // The whole picture must equal the background bitmap, so this also relies on the probe button
    // drawing nothing.
    EXPECT_EQ(png->pixels(), bg->pixels());
    EXPECT_EQ(client.command("snapshot " + (dir / "no-such-dir" / "x.png").string()),
              Lines{"error cannot write " + (dir / "no-such-dir" / "x.png").string()});
}

TEST_F(ControlSocketTest, TextsListsTheTopScreensTextsThenOk) {
    class Title : public ui::Widget {
    public:
        using Widget::Widget;
        void paint(ui::Canvas& dc) override {
            // A text's rect is left, top, right, bottom here, but the reply lists x, y, width,
            // height: {44, 175, 138, 227} becomes 44 175 94 52. The line break inside the text is
            // sent as a backslash and an n, so each text stays on one reply line.
            dc.drawText("ЗВУК НАЖАТИЯ\nНА ЭКРАН", {0, 0, 320, 25}, {14, ui::FontWeight::Bold}, ui::kBlack, 5);
            dc.drawText("ОК", {44, 175, 138, 227}, {20, ui::FontWeight::Bold}, 0xC37C00, 5);
        }
    };
    h.app.callOnUiThread([&] { screen->addChild(new Title(&h.app, 0, 0, 320, 240)); },
                         std::chrono::seconds(5));
    EXPECT_EQ(client.command("texts"),
              (Lines{"0 0 320 25 ЗВУК НАЖАТИЯ\\nНА ЭКРАН", "44 175 94 52 ОК", "ok"}));
}

TEST_F(ControlSocketTest, QuitEndsTheLoopAfterAnsweringAndTheSocketIsPrivate) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "panel.sock").c_str(), &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(client.command("quit"), Lines{"ok"});
    // The join makes the loop thread's write to result visible here, and TearDown then skips its
    // own quit and join.
    loop.join();
    EXPECT_EQ(result, 0);
    // With the loop gone, commands that need it fail instead of hanging.
    EXPECT_EQ(client.command("tap 1 1"), Lines{"error the panel did not answer"});
}

TEST(ControlSocketOpen, ReplacesAStaleSocketButNeverAnotherFile) {
    uitest::UiHarness h;
    const auto dir = std::filesystem::temp_directory_path() / ("ctl-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    {
        auto first = ui::ControlSocketServer::open(h.app, dir / "s", error);
        ASSERT_TRUE(first);
        // A second server over a socket file (as left by a crashed run) takes its place.
        auto second = ui::ControlSocketServer::open(h.app, dir / "s", error);
        EXPECT_TRUE(second) << error;
    }
    // Both servers end with the scope above, the second one first, and no socket file may be left
    // over.
    EXPECT_FALSE(std::filesystem::exists(dir / "s")) << "removed when the server closes";
    std::ofstream(dir / "precious") << "data";
    // An ordinary file at the path is refused and must survive, as the check after the error text
    // confirms.
    EXPECT_FALSE(ui::ControlSocketServer::open(h.app, dir / "precious", error));
    EXPECT_EQ(error, "the path exists and is not a socket");
    EXPECT_TRUE(std::filesystem::exists(dir / "precious"));
    EXPECT_FALSE(ui::ControlSocketServer::open(h.app, dir / "missing-dir" / "s", error));
    // A Unix socket address has room for a path of only about a hundred bytes (108 on Linux), so
    // 200 characters cannot be bound.
    EXPECT_FALSE(ui::ControlSocketServer::open(h.app, std::string(200, 'a'), error));
    h.app.shutdown();
    std::filesystem::remove_all(dir);
}

} // namespace
