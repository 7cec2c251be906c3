// The service tool as the panel starts it: options, the wait for the panel, the board link on a
// pseudo-terminal, the automation socket and the way back to the panel.
#include "runtime/Slip.h"
#include "settings/SettingsCatalogue.h"
#include "support/ChildProcess.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "ui/SocketClient.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Returns an empty text for a file that can't be opened. It reads to the end instead of asking for
// the size, so it also works for files under /proc, which report a size of 0.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays the power board on the master side of a pseudo-terminal.
class FakeBoard {
public:
    explicit FakeBoard(testsupport::PtyPair& pty) : m_pty(pty) {}

    void sendFrame() {
        // The variant is stored low byte first: bytes 0x00, 0x11 are 0x1100. All other fields stay
        // 0.
        std::vector<std::uint8_t> frame(25, 0);
        frame[1] = 0x11; // variant 0x1100
        // SLIP at worst doubles each byte and adds an end mark on both sides: 2 * 25 + 2 = 52
        // bytes, which fits into 64.
        std::array<std::uint8_t, 64> wire{};
        const auto n = runtime::slip::encode(frame, wire);
        m_pty.writeMaster(wire.data(), n);
    }

    // Command frames received within the time, while the board keeps sending its own every 100 ms.
    std::vector<std::vector<std::uint8_t>> exchange(std::chrono::milliseconds time) {
        // Frames come back in the order of arrival, so callers take back() for the newest state;
        // the first ones may have been waiting in the terminal since before the call. The last
        // poll can stretch the call by up to 100 ms beyond the given time.
        std::vector<std::vector<std::uint8_t>> frames;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            sendFrame();
            pollfd p{m_pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
                std::uint8_t buf[512];
                const ssize_t n = ::read(m_pty.master(), buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i)
                    if (auto f = m_decoder.feed(buf[i]))
                        frames.emplace_back(f->begin(), f->end());
            }
        }
        return frames;
    }

private:
    // Not owned: the pseudo-terminal must outlive the board.
    testsupport::PtyPair& m_pty;
    // Kept between calls, so a frame cut off at the end of one exchange is completed in the next.
    runtime::SlipDecoder m_decoder;
};

// Taps on the tool's screen by the texts it shows.
class Screen {
public:
    explicit Screen(uitest::SocketClient& c) : m_client(c) {}

    // The centre of the first text equal to text, when it lies on the screen.
    std::optional<std::pair<int, int>> find(const std::string& text) {
        // An answer line reads "x y w h text". For "250 4 100 20 Выход" the centre is 300, 14. The
        // closing "ok" line has no numbers and leaves rest empty, so it can't match a text that is
        // looked for.
        for (const auto& line : m_client.command("texts")) {
            std::istringstream in(line);
            int x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            // Texts scrolled out sideways are still listed, so the centre must lie within the 320
            // columns. With x = 300 and w = 80 it would be 340, where a tap can't hit it.
            if (rest == text && x + w / 2 >= 0 && x + w / 2 < 320)
                return std::make_pair(x + w / 2, y + h / 2);
        }
        return std::nullopt;
    }

    // True means the text was found and the tap was answered with "ok"; whether the tap had the
    // wanted effect is for the caller to check. The comparison is with the whole text, so part of
    // a label is not enough.
    bool tap(const std::string& text) {
        // The tab row scrolls: tabs further right come into view by dragging it.
        for (int attempt = 0; attempt < 6; ++attempt) {
            // Looked up anew on each attempt, because the drag below moves the texts. A text
            // already in view is tapped without dragging, so outside the tab row the drags happen
            // only when the text is missing.
            if (auto at = find(text)) {
                return m_client.command("tap " + std::to_string(at->first) + " " + std::to_string(at->second))
                           .back() == "ok";
            }
            m_client.command("press 300 12");
            m_client.command("drag 160 12");
            m_client.command("drag 20 12");
            m_client.command("release 20 12");
        }
        return false;
    }

private:
    uitest::SocketClient& m_client;
};

// Tells which program a process is running now. The tool returns to the panel by executing it in
// its own place: the process id stays and this link changes, so tests wait for the name to become
// "tevo". A process that is gone gives an empty path, not an exception.
std::filesystem::path exeOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
}

TEST(TunerOptions, HelpVersionAndBadOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 0},     {{"--version"}, 0},    {{"--no-such-option"}, 2}, {{"--wait-pid", "abc"}, 2},
        {{"--wait-pid"}, 2}, {{"--speed", "0"}, 2}, {{"--display", "vga"}, 2},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        ChildProcess tuner(TUNER_BINARY, c.args, {}, (dir.path() / "out").string());
        EXPECT_EQ(tuner.wait(10s), c.status) << c.args[0];
        if (c.status == 2) {
            const std::string out = readFile(dir.path() / "out");
            // A bad command line yields one line of output, not the whole usage text.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        }
    }
}

// What a run of the tool needs: a directory, a board port and a socket path. The order of the
// members matters, since socket is built from dir. Tests declare it before their processes, so it
// is destroyed after them.
struct TunerRun {
    testsupport::TempDir dir;
    testsupport::PtyPair pty;
    std::filesystem::path socket = dir.path() / "ctl";

    // The arguments the panel and the tool share. The tool gets them with its own options added
    // and hands them back when it starts the panel, which is why the panel can be reached on the
    // same socket afterwards.
    std::vector<std::string> panelArgs() {
        return {"--config-dir",     (dir.path() / "cfg").string(),
                "--device-dir",     (dir.path() / "dev").string(),
                "--board-port",     pty.slavePath(),
                "--display",        "headless",
                "--control-socket", socket.string(),
                "--expansion-port", (dir.path() / "none").string()};
    }
};

TEST(TunerProcess, TakesTheBoardOnlyAfterThePanelEndsTestsOutputsAndReturnsToThePanel) {
    TunerRun run;
    ASSERT_TRUE(run.pty.ok());
    // Any living process will do as the panel here: the tool is told its process id and waits for
    // it to end.
    ChildProcess panel("/bin/sleep", {"30"});
    std::vector<std::string> args{"--wait-pid", std::to_string(panel.pid())};
    const auto panelArgs = run.panelArgs();
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    ChildProcess tuner(TUNER_BINARY, args, {}, (run.dir.path() / "tuner.log").string());
    run.pty.closeSlave();

    FakeBoard board(run.pty);
    // The board keeps talking for 700 ms and must get no answer. The socket mustn't exist yet
    // either, since the real panel would still be using that path.
    EXPECT_TRUE(board.exchange(700ms).empty()) << "the port is the panel's while it runs";
    EXPECT_FALSE(std::filesystem::exists(run.socket));

    // Ended by the signal itself, as sleep doesn't handle it: 128 + 15 = 143.
    ASSERT_EQ(panel.terminate(5s), 128 + SIGTERM);
    auto frames = board.exchange(1500ms);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), (std::vector<std::uint8_t>(7, 0))) << "every output off, drive bytes 0";

    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(run.socket));
    Screen screen(client);
    // Opens the "Diagnostics" tab; the next tap presses "Switch on", which starts the output test.
    ASSERT_TRUE(screen.tap("Диагностика"));
    ASSERT_TRUE(screen.tap("Включить"));
    frames = board.exchange(600ms);
    ASSERT_FALSE(frames.empty());
    // Byte 2 is the fan power and byte 0 holds the switched outputs as bits, so 0xFF means all
    // eight are on. The last frame counts, as earlier ones may date from before the tap.
    EXPECT_EQ(frames.back()[2], 50) << "the fan runs in the output test";
    EXPECT_EQ(frames.back()[0], 0xFF);

    // "Exit", then "Leave without saving".
    ASSERT_TRUE(screen.tap("Выход"));
    ASSERT_TRUE(screen.tap("Выйти не сохраняя"));
    // The last frame of the tool switches everything off again; then the panel is back in its place.
    bool offAgain = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The board must go on reading while the tool leaves, or its last frame would be missed. The
    // result is remembered in offAgain because later frames may replace it, and exchange() also
    // paces the loop at about 100 ms a round.
    while (std::chrono::steady_clock::now() < deadline && exeOf(tuner.pid()).filename() != "tevo") {
        for (const auto& f : board.exchange(100ms))
            offAgain = offAgain || (f.size() == 7 && f[0] == 0 && f[2] == 0 && f[3] == 0);
    }
    EXPECT_TRUE(offAgain);
    EXPECT_EQ(exeOf(tuner.pid()), std::filesystem::path(TEVO_BINARY));
    EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "cfg" / "service.cfg")) << "nothing saved";

    // The tool's connection ended with the tool. This one goes to the socket the panel has opened
    // at the same path, which shows that it got its arguments back.
    uitest::SocketClient panelClient;
    ASSERT_TRUE(panelClient.connect(run.socket));
    EXPECT_EQ(panelClient.command("texts").back(), "ok");
    // This process id now belongs to the panel, so it is the panel that ends with 0 here.
    EXPECT_EQ(tuner.terminate(10s), 0);
}

// Whether the process holds path open.
bool holdsOpen(pid_t pid, const std::string& path) {
    // Errors are swallowed: a process that has ended, or a descriptor closed during the walk,
    // counts as not holding the path.
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == path)
            return true;
    return false;
}

TEST(TunerProcess, WithoutWaitPidFindsTheRunningPanelAndWaitsForIt) {
    TunerRun run;
    ASSERT_TRUE(run.pty.ok());
    auto panelArgs = run.panelArgs();
    ChildProcess panel(TEVO_BINARY, panelArgs, {}, (run.dir.path() / "tevo.log").string());
    FakeBoard board(run.pty);
    // The panel is up once it answers on its board port; a loaded machine may take a while to start it.
    bool up = false;
    // Up to ten attempts of a second each. This also makes sure the panel can be found as a
    // running process before the tool looks for it.
    for (int i = 0; i < 10 && !up; ++i)
        up = !board.exchange(1000ms).empty();
    ASSERT_TRUE(up);
    run.pty.closeSlave();

    ChildProcess tuner(TUNER_BINARY, panelArgs, {}, (run.dir.path() / "tuner.log").string());
    // The frames are ignored here. The panel is still answering on the port, and a frame doesn't
    // tell who sent it, so the next line looks at the tool's open descriptors instead.
    board.exchange(700ms);
    EXPECT_FALSE(holdsOpen(tuner.pid(), run.pty.slavePath())) << "the port is the panel's while it runs";

    ASSERT_EQ(panel.terminate(10s), 0);
    // Takes out what the panel had sent before it ended, so those frames aren't credited to the
    // tool.
    board.exchange(100ms);
    bool opened = false;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Asks for both signs at once: command frames arrive, and the tool is the one holding the
    // port.
    while (!opened && std::chrono::steady_clock::now() < deadline)
        opened = !board.exchange(100ms).empty() && holdsOpen(tuner.pid(), run.pty.slavePath());
    EXPECT_TRUE(opened);
    ::kill(tuner.pid(), SIGTERM);
    const auto back = std::chrono::steady_clock::now() + 5s;
    // The tool answers SIGTERM by turning into the panel. Waiting for that makes the terminate()
    // below reach the panel and not a tool still on its way out.
    while (std::chrono::steady_clock::now() < back && exeOf(tuner.pid()).filename() != "tevo")
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(tuner.terminate(10s), 0);
}

TEST(TunerProcess, SaveWritesTheWholeServiceFileAndSignalEndsWithThePanelBack) {
    TunerRun run;
    ASSERT_TRUE(run.pty.ok());
    // A panel that has already ended.
    pid_t gone = 0;
    {
        // The wait collects the ended process, so its id no longer names a running one and the
        // tool can take the board straight away.
        ChildProcess panel("/bin/true", {});
        gone = panel.pid();
        ASSERT_EQ(panel.wait(5s), 0);
    }
    std::vector<std::string> args{"--wait-pid", std::to_string(gone)};
    const auto panelArgs = run.panelArgs();
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());

    {
        // The block ends this process before the second tool below is started on the same port and
        // socket.
        ChildProcess tuner(TUNER_BINARY, args, {}, (run.dir.path() / "tuner.log").string());
        uitest::SocketClient client;
        ASSERT_TRUE(client.connect(run.socket));
        // First digit of the serial number: 000002 becomes 100002.
        EXPECT_EQ(client.command("tap 42 88").back(), "ok");
        Screen screen(client);
        // "Exit", then "Save and leave".
        ASSERT_TRUE(screen.tap("Выход"));
        ASSERT_TRUE(screen.tap("Сохранить и выйти"));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline && exeOf(tuner.pid()).filename() != "tevo")
            std::this_thread::sleep_for(20ms);
        // Defaults apart from the serial number. Comparing the complete text shows that the file
        // holds all settings, not just the changed one, and that a single tap changed nothing
        // else.
        settings::ServiceSettings expected;
        expected.SERIAL = 100002;
        EXPECT_EQ(readFile(run.dir.path() / "cfg" / "service.cfg"), settings::formatServiceFile(expected));
        EXPECT_EQ(tuner.terminate(10s), 0);
    }

    // SIGTERM: no save, and the panel comes back all the same.
    std::filesystem::remove(run.dir.path() / "cfg" / "service.cfg");
    ChildProcess tuner(TUNER_BINARY, args, {}, (run.dir.path() / "tuner2.log").string());
    uitest::SocketClient client;
    // A connection shows that the tool is up, so the signal meets a running tool and not one that
    // is still starting.
    ASSERT_TRUE(client.connect(run.socket));
    ::kill(tuner.pid(), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline && exeOf(tuner.pid()).filename() != "tevo")
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(exeOf(tuner.pid()), std::filesystem::path(TEVO_BINARY));
    // The file of the first run was removed before this tool started, so its absence means that
    // the signal caused no save.
    EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "cfg" / "service.cfg"));
    EXPECT_EQ(tuner.terminate(10s), 0);
}

// A configuration folder that cannot be written (here a file stands where the folder should be, which
// holds for root too): the installer is told, and the tool stays open instead of handing back a panel that
// still has the old settings.
TEST(TunerProcess, AFailedSaveIsShownAndTheToolStaysOpen) {
    TunerRun run;
    ASSERT_TRUE(run.pty.ok());
    { std::ofstream(run.dir.path() / "cfg") << "not a folder\n"; }
    pid_t gone = 0;
    {
        ChildProcess panel("/bin/true", {});
        gone = panel.pid();
        ASSERT_EQ(panel.wait(5s), 0);
    }
    std::vector<std::string> args{"--wait-pid", std::to_string(gone)};
    const auto panelArgs = run.panelArgs();
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    ChildProcess tuner(TUNER_BINARY, args, {}, (run.dir.path() / "tuner.log").string());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(run.socket));
    Screen screen(client);
    ASSERT_TRUE(screen.tap("Выход"));
    ASSERT_TRUE(screen.tap("Сохранить и выйти"));
    // "Save error". The text must be on the screen by the time the tap has been answered; there is
    // no wait for it.
    EXPECT_TRUE(screen.find("Ошибка сохранения"));
    // Time for a wrong return to the panel to happen. Without the pause the next check could pass
    // merely because it came too early.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(exeOf(tuner.pid()), std::filesystem::path(TUNER_BINARY)) << "the tool is still running";
    ::kill(tuner.pid(), SIGKILL);
    // Collects the killed process. Its exit status says nothing here, as SIGKILL leaves the tool
    // no chance to end by itself.
    tuner.wait(5s);
}

// Run as tevo-tuner.service the tool only ends: the unit starts tevo.service, so a panel executed in the
// tool's place would be a second one, outside its service.
TEST(TunerProcess, HandedOverBySystemdItEndsWithoutStartingThePanel) {
    TunerRun run;
    ASSERT_TRUE(run.pty.ok());
    pid_t gone = 0;
    {
        ChildProcess panel("/bin/true", {});
        gone = panel.pid();
        ASSERT_EQ(panel.wait(5s), 0);
    }
    // The same start as in the tests above with one option added, so a different ending can only
    // come from the hand-over.
    std::vector<std::string> args{"--wait-pid", std::to_string(gone), "--hand-over", "systemd"};
    const auto panelArgs = run.panelArgs();
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    ChildProcess tuner(TUNER_BINARY, args, {}, (run.dir.path() / "tuner.log").string());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(run.socket)) << "the panel has ended: the tool takes over";
    ::kill(tuner.pid(), SIGTERM);
    // Waits for the process to end by itself after the signal. Had it turned into the panel, the
    // panel would go on running and the wait would run out.
    EXPECT_EQ(tuner.wait(10s), 0);
    EXPECT_EQ(readFile(run.dir.path() / "tuner.log"), "");
}

// The fan power of the last command frame the simulated board reported, or -1 before any.
int lastSimulatedFan(const std::filesystem::path& simLog) {
    std::ifstream in(simLog);
    std::string line;
    // Keeps "no command yet" apart from a fan that is off, which is reported as 0.
    int fan = -1;
    // Reads the log from its start on every call and lets later lines overwrite earlier ones, so
    // the newest command wins.
    while (std::getline(in, line)) {
        const auto command = line.find("\"command\":{");
        if (command == std::string::npos)
            continue;
        // The search starts at the command object, so a "fan" earlier in the line isn't taken for
        // the commanded one. The 6 added below is the length of "fan": with its quotes and colon,
        // and atoi stops at the first character after the number: 50, gives 50.
        const auto at = line.find("\"fan\":", command);
        if (at != std::string::npos)
            fan = std::atoi(line.c_str() + at + 6);
    }
    return fan;
}

// Polls p about every 50 ms. The extra call at the end catches a condition that came true during
// the last sleep, so p may run once after the limit and must tolerate being called repeatedly.
template <class Pred>
bool within(std::chrono::milliseconds limit, Pred p) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (p())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return p();
}

TEST(TunerProcess, EndToEndFromABurningPanelThroughTheToolAndBackAgainstTheSimulatedBoiler) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "dev");
    {
        // The panel resumes burning, so its fan runs before the tool takes over.
        std::ofstream eeprom(dir.path() / "dev" / "eeprom-a0.bin", std::ios::binary);
        // Code 2 in the first byte is the saved burning state; the other 255 bytes are 0xFF,
        // making a full image of 256.
        eeprom.put(2);
        for (int i = 1; i < 256; ++i)
            eeprom.put(char(0xFF));
    }
    const auto board = dir.path() / "board";
    const auto simLog = dir.path() / "sim.log";
    // The simulator runs at speed 4, like the panel below, so that boiler and control share one
    // pace. Its standard output is the log that lastSimulatedFan() reads.
    ChildProcess sim(BOILER_SIM_BINARY, {"serve", "--port", board.string(), "--fire", "lit", "--speed", "4"},
                     {}, simLog.string(), ChildProcess::Stderr::Discard);
    // The simulator creates the port under this path, and the panel is started only after it is
    // there.
    ASSERT_TRUE(within(5s, [&] { return std::filesystem::exists(board); }));
    const auto socket = dir.path() / "ctl";
    const std::vector<std::string> panelArgs{"--config-dir",     (dir.path() / "cfg").string(),
                                             "--device-dir",     (dir.path() / "dev").string(),
                                             "--board-port",     board.string(),
                                             "--display",        "headless",
                                             "--control-socket", socket.string(),
                                             "--speed",          "4",
                                             "--expansion-port", (dir.path() / "none").string()};
    // The dummy audio driver lets the panel run on a machine without sound hardware.
    ChildProcess panel(TEVO_BINARY, panelArgs, {"SDL_AUDIODRIVER=dummy"}, (dir.path() / "tevo.log").string());
    // Greater than 0 rules out both the -1 of an empty log and a fan that is off.
    ASSERT_TRUE(within(20s, [&] { return lastSimulatedFan(simLog) > 0; })) << "the panel fires the boiler";

    // What the panel does when the installer enters the service menu: start the tool, then end.
    std::vector<std::string> args{"--wait-pid", std::to_string(panel.pid())};
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    // Started while the panel is still running, so the tool really has to wait for the board and
    // the socket to become free.
    ChildProcess tuner(TUNER_BINARY, args, {}, (dir.path() / "tuner.log").string());
    {
        // The block closes this connection before the test connects to the tool at the same path.
        uitest::SocketClient panelClient;
        ASSERT_TRUE(panelClient.connect(socket));
        panelClient.command("quit");
    }
    ASSERT_EQ(panel.wait(20s), 0);
    EXPECT_TRUE(within(10s, [&] { return lastSimulatedFan(simLog) == 0; }))
        << "the tool keeps every output off";

    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(socket));
    Screen screen(client);
    // The "Power" tab, where 25 kW is chosen; then the output test as above.
    ASSERT_TRUE(screen.tap("Мощность"));
    ASSERT_TRUE(screen.tap("25 кВт"));
    ASSERT_TRUE(screen.tap("Диагностика"));
    ASSERT_TRUE(screen.tap("Включить"));
    EXPECT_TRUE(within(10s, [&] { return lastSimulatedFan(simLog) == 50; }))
        << "the output test runs the fan";
    ASSERT_TRUE(screen.tap("Выход"));
    ASSERT_TRUE(screen.tap("Сохранить и выйти"));

    // The tool saves before it turns into the panel, so once the program has changed the file can
    // be read.
    ASSERT_TRUE(within(10s, [&] { return exeOf(tuner.pid()) == std::filesystem::path(TEVO_BINARY); }));
    const std::string saved = readFile(dir.path() / "cfg" / "service.cfg");
    EXPECT_EQ(saved.substr(0, 9), "POWER=25\n");
    // Choosing a power in the tool sets the auger values that go with it too. A POWER line edited
    // by hand doesn't: the dump test with POWER=63 still shows WORM_PERIOD=120,120,90.
    EXPECT_NE(saved.find("WORM_PERIOD=60,90,90\n"), std::string::npos) << saved;
    uitest::SocketClient back;
    ASSERT_TRUE(back.connect(socket));
    EXPECT_EQ(back.command("texts").back(), "ok") << "the panel runs again";
    EXPECT_EQ(tuner.terminate(20s), 0);
}

// The processes whose command line names path: the panel and the tool it starts, found by their socket.
std::vector<pid_t> processesNaming(const std::string& path) {
    // Walks /proc, where the directories with purely numeric names are the processes. Arguments in
    // cmdline are separated by zero bytes, which the search passes over. The path searched for
    // lies in a temporary directory of the test, so other programs don't match.
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (readFile(entry.path() / "cmdline").find(path) != std::string::npos)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// The panel starts the tool detached and ends, and the tool turns into the panel again: none of them is a
// child the test started. The test takes the orphans in and, whatever the outcome, ends every one left.
class OrphanReaper {
public:
    // As a subreaper this process becomes the parent of descendants whose own parent has ended.
    // Without that, waitpid() in the destructor couldn't collect them.
    explicit OrphanReaper(std::string mark) : m_mark(std::move(mark)) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~OrphanReaper() {
        // Skips the test itself in case its own command line contains the mark. The waitpid()
        // makes sure a process is really gone before its files are removed, and the setting is
        // switched back last, when the orphans have been collected.
        for (const pid_t pid : processesNaming(m_mark))
            if (pid != ::getpid() && ::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

private:
    std::string m_mark;
};

TEST(TunerProcess, ServiceEntryOnThePanelSavesAPowerChangeInTheToolAndThePanelComesBack) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "dev");
    {
        std::ofstream(dir.path() / "dev" / "service-code") << "0100\n";
        ::chmod((dir.path() / "dev" / "service-code").c_str(), 0600);
    }
    const auto board = dir.path() / "board";
    ChildProcess sim(BOILER_SIM_BINARY, {"serve", "--port", board.string(), "--fire", "cold", "--speed", "5"},
                     {}, (dir.path() / "sim.log").string(), ChildProcess::Stderr::Discard);
    ASSERT_TRUE(within(5s, [&] { return std::filesystem::is_symlink(board); }));

    const auto socket = dir.path() / "ctl";
    // Declared before the panel, so it is destroyed after it and catches what the panel left
    // behind. The mark is the socket path, which the simulator's command line doesn't contain, so
    // the simulator is left alone.
    OrphanReaper reaper(socket.string());
    const auto tevoLog = dir.path() / "tevo.log";
    ChildProcess panel(TEVO_BINARY,
                       {"--config-dir", (dir.path() / "cfg").string(), "--device-dir",
                        (dir.path() / "dev").string(), "--board-port", board.string(), "--expansion-port",
                        (dir.path() / "none").string(), "--speed", "5", "--display", "headless",
                        "--control-socket", socket.string()},
                       {"SDL_AUDIODRIVER=dummy"}, tevoLog.string());
    uitest::SocketClient client;
    ASSERT_TRUE(client.connect(socket)) << readFile(tevoLog);

    // The settings menu, dragged to its end, and "СЕРВИСНОЕ МЕНЮ" held 7.5 s of panel time.
    ASSERT_EQ(client.command("tap 47 214").back(), "ok");
    // Each round drags the menu up by 190 pixels. Three rounds are meant to reach the end; the
    // press that follows uses a fixed position, which fits only there.
    for (int i = 0; i < 3; ++i)
        for (const char* step : {"press 102 210", "drag 102 120", "drag 102 20", "release 102 20"})
            ASSERT_EQ(client.command(step).back(), "ok");
    ASSERT_EQ(client.command("press 102 207").back(), "ok");
    // Real time: 1.5 s at --speed 5 are the 7.5 s of panel time. Whoever changes the speed above
    // has to change this too.
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(client.command("release 102 207").back(), "ok");
    Screen panelScreen(client);
    // "Enter the password": the long press has opened the code entry. On a failure the message
    // lists the texts that were on the screen.
    ASSERT_TRUE(panelScreen.find("ВВЕДИТЕ ПАРОЛЬ")) << testing::PrintToString(client.command("texts"));
    ASSERT_EQ(client.command("tap 130 56").back(), "ok"); // 0 1 0 0
    ASSERT_EQ(client.command("tap 91 201").back(), "ok"); // "ОК"
    // The panel ends by itself, after it has started the tool. No signal is sent.
    ASSERT_EQ(panel.wait(20s), 0) << readFile(tevoLog);

    // The tool the panel left behind, on the same automation socket once it has the board.
    pid_t tool = -1;
    // The test didn't start the tool, so its id has to be looked up. The panel and the tool name
    // the same socket; the executable tells them apart. Up to five seconds are allowed for the
    // tool to appear.
    ASSERT_TRUE(within(5s, [&] {
        for (const pid_t pid : processesNaming(socket.string()))
            if (exeOf(pid) == std::filesystem::path(TUNER_BINARY))
                tool = pid;
        return tool > 0;
    }));
    uitest::SocketClient toolClient;
    // The tool opens this socket once it has taken over the board, so a connection also means that
    // the wait for the panel is over.
    ASSERT_TRUE(toolClient.connect(socket));
    Screen screen(toolClient);
    ASSERT_TRUE(screen.tap("Мощность"));
    ASSERT_TRUE(screen.tap("25 кВт"));
    ASSERT_TRUE(screen.tap("Выход"));
    ASSERT_TRUE(screen.tap("Сохранить и выйти"));

    // The tool becomes the panel again, with the options the panel was started with.
    ASSERT_TRUE(within(10s, [&] { return exeOf(tool) == std::filesystem::path(TEVO_BINARY); }));
    EXPECT_EQ(readFile(dir.path() / "cfg" / "service.cfg").substr(0, 9), "POWER=25\n");
    // Connecting to the original path shows that the socket option survived the way from the panel
    // to the tool and back.
    uitest::SocketClient back;
    ASSERT_TRUE(back.connect(socket));
    Screen mainScreen(back);
    // "Stopped" and "Menu" are texts of the main screen. Both must be found in the same round, and
    // the texts are fetched anew each time, since the panel needs a while to draw them after its
    // start.
    EXPECT_TRUE(within(10s, [&] {
        return mainScreen.find("ОСТАНОВ").has_value() && mainScreen.find("МЕНЮ").has_value();
    })) << testing::PrintToString(back.command("texts"));
}

} // namespace
