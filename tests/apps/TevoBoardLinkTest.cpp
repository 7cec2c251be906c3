// The real tevo binary against a board played by the test on a pseudo-terminal.
#include "runtime/Slip.h"
#include "support/PtyPair.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class TevoBoardLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        dir = fs::temp_directory_path() / ("tevo-board-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }

    void spawn(const std::string& speed) {
        std::vector<std::string> args{TEVO_BINARY,
                                      "--config-dir",
                                      (dir / "cfg").string(),
                                      "--device-dir",
                                      (dir / "dev").string(),
                                      "--board-port",
                                      pty.slavePath(),
                                      "--expansion-port",
                                      (dir / "no-module").string(),
                                      "--speed",
                                      speed};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&pid, TEVO_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The next command frame from tevo within the time-out.
    std::optional<Bytes> nextFrame(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{pty.master(), POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN))
                continue;
            std::uint8_t b = 0;
            if (::read(pty.master(), &b, 1) != 1)
                continue;
            if (auto frame = decoder.feed(b))
                return Bytes(frame->begin(), frame->end());
        }
        return std::nullopt;
    }

    bool sendBoardFrame(const Bytes& data) {
        Bytes wire(runtime::slip::encodedCapacity(data.size()));
        wire.resize(runtime::slip::encode(data, wire));
        return pty.writeMaster(wire.data(), wire.size());
    }

    int waitExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    testsupport::PtyPair pty;
    runtime::SlipDecoder decoder;
    fs::path dir;
    pid_t pid = -1;
};

TEST_F(TevoBoardLinkTest, AnswersTheBoardInItsShapeAndEndsCleanly) {
    spawn("10"); // 500 ms of program time last 50 ms
    const auto first = nextFrame(5000ms);
    ASSERT_TRUE(first) << "tevo sends command frames on --board-port";
    EXPECT_EQ(first->size(), 7u);
    pty.closeSlave();

    Bytes board(27, 0);
    board[0] = 0x00;
    board[1] = 0x22;
    board[18] = 0x08; // boiler water 264 quarter degrees
    board[19] = 0x01;
    ASSERT_TRUE(sendBoardFrame(board));
    std::optional<Bytes> frame;
    for (int i = 0; i < 40 && !(frame && frame->size() == 8); ++i)
        frame = nextFrame(1000ms);
    ASSERT_TRUE(frame && frame->size() == 8) << "a 0x2200 board gets the 8-byte frame";

    // About twenty frames a second at this speed: the period is program time.
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1000ms)
        if (nextFrame(100ms))
            ++frames;
    EXPECT_GE(frames, 12);
    EXPECT_LE(frames, 24);

    kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(5000ms), 0);
}

} // namespace
