#include "runtime/BoardLink.h"

#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/LinuxSerialPort.h"
#include "platform/LinuxTimerService.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/SystemClock.h"
#include "runtime/Slip.h"
#include "support/PtyPair.h"
#include "support/TestContext.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <thread>
#include <vector>

namespace runtime {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Steady = std::chrono::steady_clock;

struct CountingUi final : UiNotifier {
    std::atomic<int> refreshes{0};
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
};

// Board frames as the board sends them, little-endian fields at the given offsets.
Bytes boardFrame(std::uint16_t variant, std::size_t size,
                 std::initializer_list<std::pair<std::size_t, int>> fields, std::size_t statusOffset = 0,
                 std::uint8_t status = 0) {
    Bytes f(size, 0);
    f[0] = variant & 0xFF;
    f[1] = variant >> 8;
    for (const auto& [offset, value] : fields) {
        f[offset] = static_cast<std::uint8_t>(value & 0xFF);
        f[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    if (statusOffset != 0)
        f[statusOffset] = status;
    return f;
}

Bytes wire(const Bytes& data) {
    Bytes out(slip::encodedCapacity(data.size()));
    out.resize(slip::encode(data, out));
    return out;
}

// ---- The receive thread's handling of one frame, without threads --------------------------------------

TEST(ReceiveBoardFrameTest, KnownUnknownAndShortFrames) {
    struct Case {
        const char* name;
        Bytes frame;
        std::int32_t linkOkBefore;
        std::uint16_t variantAfter;
        std::int32_t linkOkAfter;
        std::int32_t waterAfter;
        int refreshes;
    };
    const Case cases[] = {
        {"0x1000", boardFrame(0x1000, 25, {{5, 66}}), 0, 0x1000, 1, 66, 1},
        {"0x1100", boardFrame(0x1100, 25, {{5, 266}}), 0, 0x1100, 1, 67, 1},
        {"0x2200", boardFrame(0x2200, 27, {{18, 258}}), 0, 0x2200, 1, 65, 1},
        // Another variant replaces boardVariant (the next command frame is the short one) and nothing else.
        {"unknown variant, link up", boardFrame(0x3300, 27, {{18, 258}}), 1, 0x3300, 1, kTempNotReceived, 1},
        {"unknown variant, link down", boardFrame(0x0001, 27, {}), 0, 0x0001, 0, kTempNotReceived, 1},
        {"short frame of a known variant", boardFrame(0x1000, 20, {{5, 66}}), 0, 0x2200, 0, kTempNotReceived,
         0},
        {"no room for a variant", Bytes{0x22}, 0, 0x2200, 0, kTempNotReceived, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestContext t;
        CountingUi ui;
        t.ctx.setUiNotifier(&ui);
        resetPlantReadings(t.ctx.plant);
        t.ctx.plant.boardVariant = 0x2200;
        t.ctx.plant.linkOk = c.linkOkBefore;
        receiveBoardFrame(t.ctx, c.frame);
        EXPECT_EQ(t.ctx.plant.boardVariant, c.variantAfter);
        EXPECT_EQ(t.ctx.plant.linkOk, c.linkOkAfter);
        EXPECT_EQ(t.ctx.plant.waterTemp, c.waterAfter);
        EXPECT_EQ(ui.refreshes, c.refreshes);
        t.ctx.setUiNotifier(nullptr);
    }
}

// ---- The link and receive threads over a pseudo-terminal ----------------------------------------------

// Counts what the link does with its port, so a test can see that a vanished device is not read in a loop.
class CountingPort final : public platform::SerialPort {
public:
    explicit CountingPort(const platform::Clock& clock) : m_port(clock) {}
    platform::OpenResult open(const std::string& path, int baud) override {
        ++opens;
        return m_port.open(path, baud);
    }
    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }
    platform::ReadResult read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) override {
        ++reads;
        return m_port.read(buffer, timeoutMs);
    }
    bool write(std::span<const std::uint8_t> data) override { return m_port.write(data); }

    std::atomic<int> opens{0};
    std::atomic<int> reads{0};

private:
    platform::LinuxSerialPort m_port;
};

// Plays the power board on a pseudo-terminal master: collects the panel's command frames and sends frames.
class FakeBoard {
public:
    explicit FakeBoard(int masterFd) : m_fd(masterFd) {}

    // The next command frame and the time it was complete, or nothing within the time-out.
    std::optional<std::pair<Bytes, Steady::time_point>> next(std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        while (m_frames.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (left <= 0ms)
                return std::nullopt;
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0 || !(pfd.revents & POLLIN))
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            const auto now = Steady::now();
            for (ssize_t i = 0; i < n; ++i)
                if (auto f = m_decoder.feed(buf[i]))
                    m_frames.push_back({Bytes(f->begin(), f->end()), now});
        }
        auto f = m_frames.front();
        m_frames.pop_front();
        return f;
    }
    // Skips what has queued up and returns the first frame that satisfies pred.
    std::optional<Bytes> nextWhere(const std::function<bool(const Bytes&)>& pred,
                                   std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        while (Steady::now() < deadline) {
            auto f = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()));
            if (f && pred(f->first))
                return f->first;
        }
        return std::nullopt;
    }
    void drain() {
        while (next(0ms)) {
        }
    }
    bool sendRaw(const Bytes& bytes) {
        return ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    bool send(const Bytes& frame) { return sendRaw(wire(frame)); }

private:
    int m_fd;
    SlipDecoder m_decoder;
    std::deque<std::pair<Bytes, Steady::time_point>> m_frames;
};

// The lines a link says about its port.
class LogLines {
public:
    void add(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A panel context on a real clock (sped up as asked) with the link running on its own thread.
class LinkFixture {
public:
    LinkFixture(double speed, std::string path)
        : clock(speed), timers(clock), ctx({clock, timers, savedState, keyValues, sound, device}, AppPaths{}),
          port(clock), link(ctx, port, std::move(path), [this](const std::string& l) { log.add(l); }) {
        ctx.setUiNotifier(&ui);
        resetPlantReadings(ctx.plant);
    }
    ~LinkFixture() {
        stop();
        ctx.setUiNotifier(nullptr);
    }

    void start() {
        thread = std::thread([this] { link.run(); });
    }
    void stop() {
        ctx.stop.requestStop();
        ctx.wakeLink();
        if (thread.joinable())
            thread.join();
    }
    // Waits (really) until pred holds for the plant state under plantLock.
    bool waitFor(const std::function<bool(const PlantState&)>& pred, std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        for (;;) {
            {
                PlantLockGuard lock(ctx);
                if (pred(ctx.plant))
                    return true;
            }
            if (Steady::now() >= deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    int linkOk() {
        PlantLockGuard lock(ctx);
        return ctx.plant.linkOk;
    }

    platform::SystemClock clock;
    platform::LinuxTimerService timers;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    AppContext ctx;
    CountingUi ui;
    LogLines log;
    CountingPort port;
    BoardLink link;
    std::thread thread;
};

std::uint16_t outputWord(const Bytes& f) {
    return static_cast<std::uint16_t>(f[0] | (f[1] << 8));
}

TEST(BoardLinkTest, SendsAFrameAtOnceThenEveryPeriodOfProgramTime) {
    struct Case {
        double speed;
        std::chrono::milliseconds listen;
        int minFrames, maxFrames;
    };
    // 500 ms of program time: 500 ms real at speed 1, 25 ms real at speed 20.
    for (const Case c : {Case{1.0, 700ms, 2, 2}, Case{20.0, 500ms, 12, 22}}) {
        SCOPED_TRACE(c.speed);
        testsupport::PtyPair pty;
        ASSERT_TRUE(pty.ok());
        LinkFixture f(c.speed, pty.slavePath());
        FakeBoard board(pty.master());
        const auto started = Steady::now();
        f.start();
        const auto first = board.next(2000ms);
        ASSERT_TRUE(first);
        EXPECT_LT(first->second - started, 250ms) << "the wake-up event starts signalled";
        EXPECT_EQ(first->first.size(), 7u) << "no board frame yet: the short shape";
        int frames = 1;
        while (board.next(
            std::chrono::duration_cast<std::chrono::milliseconds>(started + c.listen - Steady::now())))
            ++frames;
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
    }
}

TEST(BoardLinkTest, AugerChangeReachesTheBoardAtOnce) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(1.0, pty.slavePath());
    f.ctx.settings.service.WORM_SPEED = 2;
    f.ctx.settings.service.WORM_OVC_CUR = 55;
    f.ctx.settings.service.WORM_OVC_TOUT = 20;
    FakeBoard board(pty.master());
    f.start();
    ASSERT_TRUE(board.next(2000ms));
    pty.closeSlave();

    {
        PlantLockGuard lock(f.ctx);
        f.ctx.plant.fanPower = 40;
        f.ctx.plant.dhwPumpOn = 1;
    }
    const auto woken = Steady::now();
    f.ctx.auger.startAuger(20, 0, 1);
    const auto frame = board.next(2000ms);
    ASSERT_TRUE(frame);
    EXPECT_LT(frame->second - woken, 200ms) << "not the periodic frame 500 ms later";
    EXPECT_EQ(frame->first, (Bytes{0x82, 0x00, 40, 0, 2, 55, 20}));
}

TEST(BoardLinkTest, DecodesBoardFramesAndAnswersInTheBoardsShape) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(1.0, pty.slavePath());
    f.ctx.settings.user.VLV2_MODE = 2;
    f.ctx.settings.user.TAIR_CORR = -1;
    FakeBoard board(pty.master());
    f.start();
    ASSERT_TRUE(board.next(2000ms));
    pty.closeSlave();

    // Noise, broken frames and a frame with a bad checksum come first; the good frame still gets through.
    std::mt19937 rng(5);
    Bytes noise(4096);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(board.sendRaw(noise));
    Bytes bad = wire(boardFrame(0x2200, 27, {{18, 400}}));
    bad[bad.size() - 3] ^= 0x01;
    ASSERT_TRUE(board.sendRaw(bad));
    ASSERT_TRUE(board.send(boardFrame(0x2200, 27, {{2, 86}, {18, 262}, {24, 190}}, 26, 0x10)));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 1; }, 2000ms));
    {
        PlantLockGuard lock(f.ctx);
        EXPECT_EQ(f.ctx.plant.boardVariant, 0x2200);
        EXPECT_EQ(f.ctx.plant.waterTemp, 66);
        EXPECT_EQ(f.ctx.plant.roomTemp, 21);
        EXPECT_EQ(f.ctx.plant.roomTempQ, 82);
        EXPECT_EQ(f.ctx.plant.fluegasTemp, 190);
        EXPECT_EQ(f.ctx.plant.boardStatus, 0x10);
        EXPECT_EQ(f.ctx.settings.user.VLV2_MODE, 0);
        f.ctx.plant.heatingPumpOn = 1;
        f.ctx.plant.valveOutputs = kValve1Close | kValve2Open;
    }
    EXPECT_GE(f.ui.refreshes, 1);
    f.ctx.wakeLink();
    const auto longFrame = board.nextWhere([](const Bytes& b) { return b.size() == 8; }, 2000ms);
    ASSERT_TRUE(longFrame);
    EXPECT_EQ(outputWord(*longFrame), (1u << 0) | (1u << 5)) << "valve 2 never reaches this board";
    EXPECT_EQ((*longFrame)[3], 100);

    // A board that announces a variant of its own gets the short shape; the link stays up.
    ASSERT_TRUE(board.send(boardFrame(0x3300, 27, {})));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.boardVariant == 0x3300; }, 2000ms));
    f.ctx.wakeLink();
    EXPECT_TRUE(board.nextWhere([](const Bytes& b) { return b.size() == 7; }, 2000ms));
    EXPECT_EQ(f.linkOk(), 1);
}

// The resident memory of this process in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// A bad line at full speed for a second: random bytes, frames with a flipped bit, frames cut short, runs of
// delimiters and escapes, with good frames between them. Every good frame is still decoded, the bad ones
// change nothing, and the link takes no memory for any of it.
TEST(BoardLinkTest, ABadLineAtFullSpeedLeavesTheGoodFramesDecoded) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(1.0, pty.slavePath());
    FakeBoard board(pty.master());
    f.start();
    ASSERT_TRUE(board.next(2000ms));
    pty.closeSlave();

    // Everything is prepared first, so the test's own allocations do not count as the link's.
    std::mt19937 rng(23);
    const Bytes good = wire(boardFrame(0x2200, 27, {{18, 4 * 55}}));
    Bytes flipped = good, cut(good.begin(), good.begin() + 12), noise(512), storm(512);
    for (std::size_t i = 0; i < storm.size(); ++i)
        storm[i] = i % 3 ? slip::kEnd : slip::kEsc;
    const long before = residentKiB();
    const int refreshesBefore = f.ui.refreshes;
    int goodFrames = 0;
    std::size_t bytes = 0;
    const auto until = Steady::now() + 1s;
    while (Steady::now() < until) {
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(rng());
        flipped = good;
        flipped[2 + rng() % (flipped.size() - 4)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        const Bytes* burst[] = {&noise, &flipped, &cut, &storm};
        const Bytes& bad = *burst[rng() % 4];
        ASSERT_TRUE(board.sendRaw(bad));
        ASSERT_TRUE(board.sendRaw(good));
        bytes += bad.size() + good.size();
        ++goodFrames;
        board.drain(); // the panel's own frames must not fill the line back
    }
    // A last good frame with a value of its own marks the end of the flood.
    ASSERT_TRUE(board.send(boardFrame(0x2200, 27, {{18, 4 * 77}})));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.waterTemp == 77; }, 5000ms))
        << "the link stopped decoding after " << bytes << " bytes";
    EXPECT_GE(f.ui.refreshes - refreshesBefore, goodFrames + 1) << "a good frame between bad ones was lost";
    EXPECT_EQ(f.linkOk(), 1);
    EXPECT_LT(residentKiB() - before, 4096) << "the bad line grew the memory";
    std::printf("board line: %zu bytes, %d good frames in one second, all decoded\n", bytes, goodFrames);
}

TEST(BoardLinkTest, SilenceDropsTheLinkAndThePartialFrame) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(100.0, pty.slavePath()); // 15 s of silence last 150 ms
    FakeBoard board(pty.master());
    f.start();
    ASSERT_TRUE(board.next(2000ms));
    pty.closeSlave();

    ASSERT_TRUE(board.send(boardFrame(0x1000, 25, {{5, 70}})));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 1; }, 2000ms));
    const auto up = Steady::now();
    // Half a frame, then silence: the link falls and the half is forgotten.
    const Bytes frame = wire(boardFrame(0x1000, 25, {{5, 71}}));
    ASSERT_TRUE(board.sendRaw(Bytes(frame.begin(), frame.begin() + 12)));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 0; }, 3000ms));
    EXPECT_GE(Steady::now() - up, 120ms);
    ASSERT_TRUE(board.sendRaw(Bytes(frame.begin() + 12, frame.end())));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.linkOk(), 0);
    {
        PlantLockGuard lock(f.ctx);
        EXPECT_EQ(f.ctx.plant.waterTemp, 70) << "temperatures keep their last values";
    }
    // The link thread keeps sending the last outputs while the board is silent.
    board.drain();
    EXPECT_TRUE(board.next(500ms));
}

// The far end of the board's port goes away and comes back on another device: the link reopens the same
// path (a symlink that the test re-points), once a second, without spinning in between.
TEST(BoardLinkTest, ReopensThePortWhenTheDeviceComesBack) {
    char dirTemplate[] = "/tmp/tevo-link-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    const std::filesystem::path device = dir / "board";
    auto pointTo = [&](const std::string& target) {
        const auto tmp = dir / "board.new";
        std::filesystem::remove(tmp);
        std::filesystem::create_symlink(target, tmp);
        std::filesystem::rename(tmp, device);
    };

    auto pty1 = std::make_unique<testsupport::PtyPair>();
    ASSERT_TRUE(pty1->ok());
    pointTo(pty1->slavePath());
    LinkFixture f(10.0, device.string()); // a second of program time lasts 100 ms
    {
        FakeBoard board1(pty1->master());
        f.start();
        ASSERT_TRUE(board1.next(2000ms));
        pty1->closeSlave();
        ASSERT_TRUE(board1.send(boardFrame(0x1100, 25, {{5, 280}})));
        ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 1; }, 2000ms));
    }

    // The path stops leading anywhere before the device goes: the kernel reuses a closed pseudo-terminal's
    // number, and a link that reopened it would write into some other test's terminal.
    pointTo((dir / "missing").string());
    const auto gone = Steady::now();
    pty1.reset();
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 0; }, 2000ms));
    EXPECT_LT(Steady::now() - gone, 1000ms) << "a failed read, not 15 s (1.5 s here) of silence";

    const int opensBefore = f.port.opens;
    const int readsBefore = f.port.reads;
    std::this_thread::sleep_for(600ms);
    const int opens = f.port.opens - opensBefore;
    EXPECT_GE(opens, 2) << "keeps trying";
    EXPECT_LE(opens, 9) << "about once a second";
    EXPECT_LE(f.port.reads - readsBefore, 20) << "a vanished device is not read in a loop";

    testsupport::PtyPair pty2;
    ASSERT_TRUE(pty2.ok());
    pointTo(pty2.slavePath());
    FakeBoard board2(pty2.master());
    ASSERT_TRUE(board2.next(3000ms)) << "the reopened port gets command frames";
    pty2.closeSlave();
    ASSERT_TRUE(board2.send(boardFrame(0x1100, 25, {{5, 300}})));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 1 && p.waterTemp == 75; }, 2000ms));

    f.stop();
    std::filesystem::remove_all(dir);
}

// A temporary folder for a device path that the test makes appear, vanish and point elsewhere.
class DevicePath {
public:
    DevicePath() {
        char dirTemplate[] = "/tmp/tevo-link-XXXXXX";
        if (::mkdtemp(dirTemplate))
            m_dir = dirTemplate;
    }
    ~DevicePath() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string path() const { return (m_dir / "board").string(); }
    void pointTo(const std::string& target) {
        const auto tmp = m_dir / "board.new";
        std::filesystem::remove(tmp);
        std::filesystem::create_symlink(target, tmp);
        std::filesystem::rename(tmp, m_dir / "board");
    }

private:
    std::filesystem::path m_dir;
};

// An adapter that enumerates late, a simulator started second: the link waits for the port, says so once,
// and serves it as soon as it is there.
TEST(BoardLinkTest, APortMissingAtStartIsOpenedWhenItAppears) {
    DevicePath device;
    LinkFixture f(10.0, device.path()); // a second of program time lasts 100 ms
    f.start();
    std::this_thread::sleep_for(500ms);
    EXPECT_GE(f.port.opens, 3) << "tried once a second";
    const std::string waiting =
        "waiting for board port " + device.path() + ": No such file or directory; trying once a second";
    EXPECT_EQ(f.log.lines(), std::vector<std::string>{waiting});
    EXPECT_EQ(f.linkOk(), 0);

    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    device.pointTo(pty.slavePath());
    FakeBoard board(pty.master());
    ASSERT_TRUE(board.next(3000ms)) << "command frames once the port exists";
    pty.closeSlave();
    ASSERT_TRUE(board.send(boardFrame(0x1100, 25, {{5, 300}})));
    ASSERT_TRUE(f.waitFor([](const PlantState& p) { return p.linkOk == 1 && p.waterTemp == 75; }, 2000ms));
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{waiting, "board port " + device.path() + " opened"}));
}

// Another program has the port: the link sends nothing into it, names the holder once and takes the port
// when it is released.
TEST(BoardLinkTest, AHeldPortIsWaitedForAndTakenWhenReleased) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::SystemClock clock;
    platform::LinuxSerialPort holder(clock);
    ASSERT_TRUE(holder.open(pty.slavePath(), BoardLink::kBaud));
    LinkFixture f(10.0, pty.slavePath());
    FakeBoard board(pty.master());
    f.start();
    EXPECT_FALSE(board.next(600ms)) << "not a frame into a port another program holds";
    const auto lines = f.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(pty.slavePath() + " is in use by process " + std::to_string(::getpid())),
              std::string::npos)
        << lines[0];

    holder.close();
    ASSERT_TRUE(board.next(3000ms)) << "taken once released";
    EXPECT_EQ(f.log.lines().back(), "board port " + pty.slavePath() + " opened");
}

TEST(BoardLinkTest, StopsPromptlyWithAndWithoutItsPort) {
    {
        LinkFixture f(1.0, "/nonexistent/ttyS0");
        f.start();
        std::this_thread::sleep_for(50ms);
        const auto stopping = Steady::now();
        f.stop(); // in the middle of the second between two attempts
        EXPECT_LT(Steady::now() - stopping, 500ms);
        EXPECT_EQ(f.linkOk(), 0);
    }
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(1.0, pty.slavePath());
    FakeBoard board(pty.master());
    f.start();
    ASSERT_TRUE(board.next(2000ms));
    const auto stopping = Steady::now();
    f.stop();
    EXPECT_LT(Steady::now() - stopping, 900ms) << "the receive thread's waits are sliced";
    EXPECT_FALSE(f.port.isOpen());
    EXPECT_TRUE(f.log.lines().empty()) << "a port opened at the first attempt is no news";
}

} // namespace
} // namespace runtime
