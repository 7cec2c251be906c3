/*
 * Runs the board link on a thread of its own against a scripted serial port, and the wait for the
 * panel against a real child process. A callback holds the link back until the test lets the panel
 * end; then the test feeds an encoded board frame and decodes what the link wrote. The port is
 * shared by both threads, so its byte queues are guarded by a mutex and its open flag is atomic.
 * Results that depend on the other thread are polled with a time limit.
 */
#include "tool/ToolBoardLink.h"

#include "platform/SystemClock.h"
#include "runtime/PlantState.h"
#include "runtime/Slip.h"
#include "tool/PanelWait.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A port that hands out scripted bytes and records what is written.
class ScriptedPort final : public platform::SerialPort {
public:
    platform::OpenResult open(const std::string&, int) override {
        opened = true;
        return {platform::OpenStatus::Opened};
    }
    void close() override {}
    bool isOpen() const override { return opened; }
    platform::ReadResult read(std::span<std::uint8_t> buffer, std::int64_t) override {
        std::unique_lock lock(m);
        if (incoming.empty()) {
            // The lock is given up before the sleep so that feed() and sent() can get in. The
            // short sleep stands in for the caller's time-out and keeps the link's loop from
            // spinning.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return {platform::ReadStatus::Timeout, 0};
        }
        std::size_t n = 0;
        while (n < buffer.size() && !incoming.empty()) {
            buffer[n++] = incoming.front();
            incoming.pop_front();
        }
        return {platform::ReadStatus::Data, n};
    }
    bool write(std::span<const std::uint8_t> data) override {
        std::lock_guard lock(m);
        // Each write() call stays a separate entry, so sent().back() is the newest write as a
        // whole.
        written.emplace_back(data.begin(), data.end());
        return true;
    }
    void feed(std::span<const std::uint8_t> frame) {
        // The encoded frame has to fit these 80 bytes; encode() returns the length used, and just
        // that part is queued.
        std::array<std::uint8_t, 80> wire{};
        const auto n = runtime::slip::encode(frame, wire);
        std::lock_guard lock(m);
        incoming.insert(incoming.end(), wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<std::vector<std::uint8_t>> sent() {
        std::lock_guard lock(m);
        return written;
    }

    std::atomic<bool> opened{false};
    std::mutex m;
    std::deque<std::uint8_t> incoming;
    std::vector<std::vector<std::uint8_t>> written;
};

// Returns the first complete frame in the bytes, or an empty vector when there is none. A new
// decoder for each call keeps earlier bytes out of the result.
std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& wire) {
    runtime::SlipDecoder d;
    for (auto b : wire)
        if (auto f = d.feed(b))
            return {f->begin(), f->end()};
    return {};
}

template <class Pred>
bool eventually(Pred p) {
    // 400 tries with 5 ms between them give the other thread at least two seconds.
    for (int i = 0; i < 400; ++i) {
        if (p())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ToolBoardLink, OpensOnlyAfterPanelEndsSendsNothingBeforeBoardAndEndsAllOff) {
    platform::SystemClock clock(50.0); // 10-ms send period
    tool::ToolState state;
    ScriptedPort port;
    std::atomic<bool> panelRunning{true};
    std::atomic<int> frames{0};
    tool::ToolBoardLink link(state, port, clock, "board",
                             {[&](platform::StopFlag& stop) {
                                  // True tells the link that the panel has ended and the port may
                                  // be opened; false tells it that stop() cut the wait short.
                                  while (panelRunning.load())
                                      if (!stop.sleepFor(std::chrono::milliseconds(2)))
                                          return false;
                                  return true;
                              },
                              nullptr, [&] { ++frames; }});
    std::thread t([&] { link.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(port.opened.load());
    panelRunning = false;
    ASSERT_TRUE(eventually([&] { return port.opened.load(); }));
    // Four send periods of 10 ms pass here, enough for a link that did not wait for the board to
    // give itself away.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_TRUE(port.sent().empty()) << "nothing goes out before the board has spoken";

    std::vector<std::uint8_t> board(25, 0);
    // The variant stands low byte first, so 0x00 0x11 is 0x1100; the command for this board has 7
    // data bytes.
    board[1] = 0x11;
    port.feed(board);
    ASSERT_TRUE(eventually([&] { return frames.load() > 0 && !port.sent().empty(); }));
    EXPECT_EQ(decoded(port.sent().back()).size(), 7u);

    state.setOutputTest(true);
    // Polled, because a frame built before the switch may still be the newest. Byte 2 is 50 while
    // the output test is on.
    ASSERT_TRUE(eventually([&] { return decoded(port.sent().back())[2] == 50; }));
    link.stop();
    t.join();
    // Read after join(), when no further write can come. The output test is still switched on in
    // the state, so the zeros come from the link's own ending.
    const auto last = decoded(port.sent().back());
    ASSERT_EQ(last.size(), 7u);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[2], 0);
    EXPECT_EQ(last[3], 0);
}

TEST(ToolBoardLink, StopWhileWaitingForPanelNeverOpensPort) {
    platform::SystemClock clock;
    tool::ToolState state;
    ScriptedPort port;
    tool::ToolBoardLink link(state, port, clock, "board",
                             {[](platform::StopFlag& stop) {
                                  while (stop.sleepFor(std::chrono::milliseconds(5))) {
                                  }
                                  return false;
                              },
                              nullptr, nullptr});
    std::thread t([&] { link.run(); });
    // stop() may come before run() has even begun on the new thread; the request has to last until
    // then, or join() would hang.
    link.stop();
    t.join();
    EXPECT_FALSE(port.opened.load());
}

TEST(PanelWait, WaitsForARealProcessToEnd) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Between fork and exec the child still runs the test's own program, so its new executable has
    // to be waited for.
    ASSERT_TRUE(eventually([&] { return !tool::findProcessesByExecutable("/usr/bin/sleep").empty(); }));
    const auto found = tool::findProcessesByExecutable("/usr/bin/sleep");
    // Other sleep processes may be running on the machine, so the child is searched for among the
    // results.
    EXPECT_NE(std::find(found.begin(), found.end(), child), found.end());

    platform::StopFlag stop;
    std::atomic<bool> ended{false};
    std::thread waiter([&] { ended = tool::waitForProcessEnd(child, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended.load());
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    // The child was reaped first: a killed process keeps its pid as a zombie until its parent has
    // waited for it.
    waiter.join();
    EXPECT_TRUE(ended.load());
    // A process that is gone returns at once.
    EXPECT_TRUE(tool::waitForProcessEnd(child, stop));
}

} // namespace
