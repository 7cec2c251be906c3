// Who may reach the boiler, seen from outside the real programs: one program at a time on the board's port
// whatever order they come in (a port that appears late, vanishes and comes back, or is held by another
// program), the hand-over to the service tool and back as an unprivileged user, and a LAN server told to
// serve on loopback reachable there alone.
#include "runtime/Slip.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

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

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// How the programs of a test run: as this user, or dropped to nobody (the exclusive mode of a tty refuses
// only openers that are not root, and CI runs as root).
struct RunAs {
    bool nobody = false;

    // The program with its arguments as ChildProcess takes them.
    std::pair<std::string, std::vector<std::string>> command(const std::string& program,
                                                             std::vector<std::string> args) const {
        if (!nobody)
            return {program, std::move(args)};
        std::vector<std::string> all{"--reuid=" + std::to_string(kNobody),
                                     "--regid=" + std::to_string(kNobody), "--clear-groups", "--", program};
        all.insert(all.end(), args.begin(), args.end());
        return {kSetpriv, all};
    }
    // Gives what the programs must write (their folders, the port) to the user they run as.
    void own(const fs::path& path) const {
        if (!nobody)
            return;
        if (::chown(path.c_str(), kNobody, kNobody) != 0)
            ADD_FAILURE() << "cannot give " << path << " to nobody";
        std::error_code ec;
        if (fs::is_directory(path, ec))
            for (const auto& e : fs::recursive_directory_iterator(path, ec))
                if (::lchown(e.path().c_str(), kNobody, kNobody) != 0)
                    ADD_FAILURE() << "cannot give " << e.path() << " to nobody";
    }
};

// Whether nobody can run the programs at all (the build may lie in a folder only its owner can enter).
bool nobodyCanRunThePrograms() {
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0)
        return false;
    for (const char* program : {TEVO_BINARY, TUNER_BINARY}) {
        const auto [setpriv, args] = RunAs{true}.command(program, {"--version"});
        if (ChildProcess(setpriv, args).wait(10s) != 0)
            return false;
    }
    return true;
}

// The unprivileged user the programs of a test run as: nobody where the test runs as root and can drop to
// it, the test's own user where that is not root; nothing where neither can be had.
std::optional<RunAs> unprivileged() {
    if (::geteuid() != 0)
        return RunAs{false};
    if (nobodyCanRunThePrograms())
        return RunAs{true};
    return std::nullopt;
}

// The power board's end of a pseudo-terminal: counts the command frames and answers with board frames, as a
// board does, so that the service tool sends its own.
class BoardEnd {
public:
    explicit BoardEnd(testsupport::PtyPair& pty) : m_pty(pty) {}

    // Command frames received within the time.
    int frames(std::chrono::milliseconds time) { return static_cast<int>(collect(time).size()); }
    // Those of them that switch every output off with drive bytes 0: the service tool's, never tevo's (whose
    // drive bytes come from service.cfg, where the overcurrent limit is at least 5).
    int toolFrames(std::chrono::milliseconds time) {
        int n = 0;
        for (const auto& f : collect(time))
            n += f == Bytes(7, 0);
        return n;
    }
    std::vector<Bytes> collect(std::chrono::milliseconds time) {
        std::vector<Bytes> frames;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            sendBoardFrame();
            pollfd p{m_pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t buf[512];
            const ssize_t got = ::read(m_pty.master(), buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i)
                if (auto f = m_decoder.feed(buf[i]))
                    frames.emplace_back(f->begin(), f->end());
        }
        return frames;
    }
    // Whether a command frame comes within the limit.
    bool frameWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
            if (frames(100ms) > 0)
                return true;
        return false;
    }

private:
    void sendBoardFrame() {
        Bytes frame(25, 0);
        frame[1] = 0x11; // variant 0x1100
        std::uint8_t wire[64];
        const auto n = runtime::slip::encode(frame, wire);
        m_pty.writeMaster(wire, n);
    }

    testsupport::PtyPair& m_pty;
    runtime::SlipDecoder m_decoder;
};

// A pseudo-terminal that the programs the test starts do not inherit: a program holding a copy of the far end
// would keep the line up after the test closes it.
class PrivatePty : public testsupport::PtyPair {
public:
    PrivatePty() {
        ::fcntl(master(), F_SETFD, FD_CLOEXEC);
        ::fcntl(slave(), F_SETFD, FD_CLOEXEC);
    }
};

// One panel's folders inside the test's directory.
std::vector<std::string> panelArgs(const fs::path& dir, const std::string& name, const std::string& board,
                                   const std::string& speed) {
    fs::create_directories(dir / name / "cfg");
    fs::create_directories(dir / name / "dev");
    return {"--config-dir",     (dir / name / "cfg").string(),
            "--device-dir",     (dir / name / "dev").string(),
            "--board-port",     board,
            "--expansion-port", (dir / "no-module").string(),
            "--display",        "headless",
            "--speed",          speed};
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The number of command frames the simulator reports having received, from its last status line.
long simulatorCommands(const fs::path& log) {
    const std::string text = testsupport::readText(log);
    const auto at = text.rfind("\"commands\":");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 11);
}

// An adapter that enumerates late, a simulator started second: tevo waits for its port, says so once, and
// drives the board as soon as it is there.
TEST(BoardPortProcess, TevoStartedBeforeItsPortExistsDrivesTheSimulatorWhenItComes) {
    testsupport::TempDir dir;
    const std::string board = (dir / "board").string();
    const auto tevoLog = dir / "tevo.log";
    ChildProcess tevo(TEVO_BINARY, panelArgs(dir.path(), "panel", board, "4"), {"SDL_AUDIODRIVER=dummy"},
                      tevoLog.string());
    ASSERT_TRUE(tevo.started());
    ASSERT_TRUE(within(10s, [&] {
        return occurrences(testsupport::readText(tevoLog), "waiting for board port") > 0;
    })) << testsupport::readText(tevoLog);
    std::this_thread::sleep_for(800ms); // a few more attempts, none of them said again

    const auto simLog = dir / "sim.log";
    ChildProcess sim(BOILER_SIM_BINARY, {"serve", "--port", board, "--fire", "lit", "--speed", "4"}, {},
                     simLog.string(), ChildProcess::Stderr::Discard);
    EXPECT_TRUE(within(10s, [&] { return simulatorCommands(simLog) > 0; }))
        << "command frames reach the board";
    EXPECT_EQ(tevo.terminate(10s), 0);
    const std::string log = testsupport::readText(tevoLog);
    EXPECT_EQ(occurrences(log, "tevo: waiting for board port " + board + ": No such file or directory"), 1u)
        << log;
    EXPECT_EQ(occurrences(log, "tevo: board port " + board + " opened"), 1u) << log;
}

// The port goes away (the simulator's end closed, the path gone) and comes back as another terminal: tevo
// reopens the same path and drives the new one.
TEST(BoardPortProcess, APortRemovedAndCreatedAgainGetsCommandFramesAgain) {
    testsupport::TempDir dir;
    const fs::path board = dir / "board";
    auto pointTo = [&](const std::string& target) {
        fs::remove(dir / "board.new");
        fs::create_symlink(target, dir / "board.new");
        fs::rename(dir / "board.new", board);
    };
    auto first = std::make_unique<PrivatePty>();
    ASSERT_TRUE(first->ok());
    pointTo(first->slavePath());
    const auto tevoLog = dir / "tevo.log";
    ChildProcess tevo(TEVO_BINARY, panelArgs(dir.path(), "panel", board.string(), "4"),
                      {"SDL_AUDIODRIVER=dummy"}, tevoLog.string());
    {
        BoardEnd end(*first);
        ASSERT_TRUE(end.frameWithin(10s));
        first->closeSlave();
    }
    // The path leads nowhere before the terminal goes, so that its number, reused, is not reopened.
    fs::remove(board);
    first.reset();
    std::this_thread::sleep_for(1500ms);

    PrivatePty second;
    ASSERT_TRUE(second.ok());
    pointTo(second.slavePath());
    BoardEnd end(second);
    EXPECT_TRUE(end.frameWithin(5s)) << testsupport::readText(tevoLog);
    EXPECT_EQ(tevo.terminate(10s), 0);
    const std::string log = testsupport::readText(tevoLog);
    EXPECT_EQ(occurrences(log, "tevo: waiting for board port"), 1u) << log;
    EXPECT_EQ(occurrences(log, "tevo: board port " + board.string() + " opened"), 1u) << log;
}

// A second tevo on a port the first holds sends nothing while the first runs (its frames carry an
// overcurrent time of its own, so they are told apart), names the holder once, and takes the port soon
// after the first ends. As this user (root in CI: the lock refuses it) and as nobody (the exclusive mode
// does).
void secondTevoWaitsForTheFirst(const RunAs& user) {
    testsupport::TempDir dir;
    PrivatePty pty;
    ASSERT_TRUE(pty.ok());
    const auto firstArgs = panelArgs(dir.path(), "first", pty.slavePath(), "1");
    const auto secondArgs = panelArgs(dir.path(), "second", pty.slavePath(), "20");
    testsupport::writeText(dir / "second" / "cfg" / "service.cfg", "WORM_OVC_TOUT=21\n");
    user.own(dir.path());
    user.own(pty.slavePath());
    BoardEnd end(pty);
    // Frames of the second tevo among those received within the time, and whether any came at all.
    const auto secondFrames = [&](std::chrono::milliseconds time, bool* any = nullptr) {
        const auto frames = end.collect(time);
        if (any)
            *any = !frames.empty();
        return std::count_if(frames.begin(), frames.end(),
                             [](const Bytes& f) { return f.size() >= 7 && f[6] == 21; });
    };

    auto [program, args] = user.command(TEVO_BINARY, firstArgs);
    std::optional<ChildProcess> first;
    first.emplace(program, args, std::vector<std::string>{"SDL_AUDIODRIVER=dummy"},
                  (dir / "first.log").string());
    ASSERT_TRUE(end.frameWithin(10s)) << testsupport::readText(dir / "first.log");
    pty.closeSlave();

    std::tie(program, args) = user.command(TEVO_BINARY, secondArgs);
    const auto secondLog = dir / "second.log";
    ChildProcess second(program, args, {"SDL_AUDIODRIVER=dummy"}, secondLog.string());
    const std::string held = "tevo: board port " + pty.slavePath() + " is in use by process " +
                             std::to_string(first->pid()) + " (tevo)";
    ASSERT_TRUE(within(10s, [&] { return occurrences(testsupport::readText(secondLog), held) > 0; }))
        << held << "\n"
        << testsupport::readText(secondLog);
    bool any = false;
    EXPECT_EQ(secondFrames(1000ms, &any), 0) << "the second sends nothing into the held port";
    EXPECT_TRUE(any) << "the first still drives the board";

    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(first->terminate(10s), 0);
    first.reset();
    EXPECT_TRUE(within(5s, [&] { return secondFrames(200ms) >= 4; })) << testsupport::readText(secondLog);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 6s);
    EXPECT_EQ(second.terminate(10s), 0);
    const std::string log = testsupport::readText(secondLog);
    EXPECT_EQ(occurrences(log, held), 1u) << log;
    EXPECT_EQ(occurrences(log, "tevo: board port " + pty.slavePath() + " opened"), 1u) << log;
}

TEST(BoardPortProcess, ASecondTevoOnAHeldPortWaitsForTheFirstToEnd) {
    secondTevoWaitsForTheFirst(RunAs{false});
}

TEST(BoardPortProcess, ASecondTevoOnAHeldPortWaitsForTheFirstToEndAsAnUnprivilegedUser) {
    const auto user = unprivileged();
    if (!user)
        GTEST_SKIP() << "cannot run the programs as nobody here";
    secondTevoWaitsForTheFirst(*user);
}

// The service tool started while tevo still holds the port (it was told to wait for a process that has
// already ended) sends nothing until tevo is gone, then drives the board; when it ends it hands the port
// back to tevo, executed in its place. Every program runs as nobody where the test can drop to it, so each
// of them must clear the exclusive mode before it lets go of the port.
TEST(BoardPortProcess, TevoToTunerToTevoAsAnUnprivilegedUser) {
    const auto unprivilegedUser = unprivileged();
    if (!unprivilegedUser)
        GTEST_SKIP() << "cannot run the programs as nobody here";
    const RunAs user = *unprivilegedUser;
    testsupport::TempDir dir;
    PrivatePty pty;
    ASSERT_TRUE(pty.ok());
    const auto args = panelArgs(dir.path(), "panel", pty.slavePath(), "4");
    user.own(dir.path());
    user.own(pty.slavePath());
    BoardEnd end(pty);

    auto [program, tevoArgs] = user.command(TEVO_BINARY, args);
    std::optional<ChildProcess> tevo;
    tevo.emplace(program, tevoArgs, std::vector<std::string>{"SDL_AUDIODRIVER=dummy"},
                 (dir / "tevo.log").string());
    ASSERT_TRUE(end.frameWithin(10s)) << testsupport::readText(dir / "tevo.log");
    pty.closeSlave();

    pid_t gone = 0;
    {
        ChildProcess done("/bin/true", {});
        gone = done.pid();
        ASSERT_EQ(done.wait(5s), 0);
    }
    const auto [tunerProgram, tunerArgs] =
        user.command(TUNER_BINARY, with({"--wait-pid", std::to_string(gone)}, args));
    const auto tunerLog = dir / "tuner.log";
    ChildProcess tuner(tunerProgram, tunerArgs, {"SDL_AUDIODRIVER=dummy"}, tunerLog.string());
    const std::string held = "tuner: board port " + pty.slavePath() + " is in use by process " +
                             std::to_string(tevo->pid()) + " (tevo)";
    ASSERT_TRUE(within(10s, [&] { return occurrences(testsupport::readText(tunerLog), held) > 0; }))
        << testsupport::readText(tunerLog);
    EXPECT_EQ(end.toolFrames(1000ms), 0) << "the tool sends nothing into a port tevo holds";

    EXPECT_EQ(tevo->terminate(10s), 0);
    tevo.reset();
    EXPECT_TRUE(within(5s, [&] { return occurrences(testsupport::readText(tunerLog), "opened") > 0; }))
        << testsupport::readText(tunerLog);
    EXPECT_TRUE(within(3s, [&] { return end.toolFrames(200ms) > 0; })) << "the tool drives the board";

    // The tool ends and tevo comes back in its place, on the same port.
    ::kill(tuner.pid(), SIGTERM);
    const auto exe = [&] {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(tuner.pid()) + "/exe", ec);
    };
    ASSERT_TRUE(within(10s, [&] { return exe() == fs::path(TEVO_BINARY); }));
    EXPECT_TRUE(within(5s,
                       [&] {
                           const auto frames = end.collect(500ms);
                           return std::count_if(frames.begin(), frames.end(),
                                                [](const Bytes& f) { return f != Bytes(7, 0); }) >= 2;
                       }))
        << "tevo drives the board again: " << testsupport::readText(tunerLog);
    EXPECT_EQ(tuner.terminate(10s), 0);
    const std::string log = testsupport::readText(tunerLog);
    EXPECT_EQ(occurrences(log, held), 1u) << log;
    EXPECT_EQ(occurrences(log, "cannot open"), 0u) << log;
    EXPECT_EQ(occurrences(log, "tevo: board port"), 0u) << "tevo found its port free at once: " << log;
}

using testsupport::freePort;

// 0 when a TCP connection to address:port is accepted, else the errno of the attempt.
int connectTo(const char* address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(port);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Told to serve on lo, the panel listens on 127.0.0.1 alone: the rest of 127.0.0.0/8 (which every other
// address of the machine stands in for here) is refused, and discovery still answers on lo.
TEST(LanProcess, ANamedInterfaceIsTheOnlyPlaceThePanelServes) {
    testsupport::TempDir dir;
    auto args = panelArgs(dir.path(), "panel", (dir / "no-board").string(), "1");
    testsupport::writeText(dir / "panel" / "cfg" / "user.cfg", "LAN_EN_LOC=1\nLAN_PWD=123456\n");
    const std::uint16_t lanPort = freePort(SOCK_STREAM);
    const std::uint16_t discoveryPort = freePort(SOCK_DGRAM);
    ChildProcess tevo(TEVO_BINARY,
                      with(args, {"--net-interface", "lo", "--lan-port", std::to_string(lanPort),
                                  "--discovery-port", std::to_string(discoveryPort)}),
                      {"SDL_AUDIODRIVER=dummy"}, (dir / "tevo.log").string());
    ASSERT_TRUE(within(15s, [&] { return connectTo("127.0.0.1", lanPort) == 0; }))
        << testsupport::readText(dir / "tevo.log");
    EXPECT_EQ(connectTo("127.0.0.2", lanPort), ECONNREFUSED);

    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(discoveryPort);
    const std::uint8_t request[7] = {1, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t answer[16] = {};
    ssize_t got = -1;
    for (int i = 0; i < 20 && got < 0; ++i) {
        ::sendto(udp, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{udp, POLLIN, 0};
        if (::poll(&p, 1, 250) > 0)
            got = ::recv(udp, answer, sizeof answer, 0);
    }
    ::close(udp);
    EXPECT_EQ(got, 7) << "discovery answers what arrives on lo";
    EXPECT_EQ(answer[0], 2);
    EXPECT_EQ(tevo.terminate(10s), 0);
}

} // namespace
