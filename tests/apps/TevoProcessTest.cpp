// Runs the real tevo binary: exit codes and the orderly shutdown on signals.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t spawnTevo(const std::vector<std::string>& args) {
    std::vector<std::string> all{TEVO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, TEVO_BINARY, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class TevoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tevo-proc-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> dirs() const {
        return {"--config-dir", (dir / "cfg").string(), "--device-dir", (dir / "dev").string(), "--board-port",
                (dir / "no-board").string(), "--expansion-port", (dir / "no-module").string()};
    }
    fs::path dir;
};

TEST_F(TevoProcessTest, BadOptionsExitWithStatus2) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--nonsense"},
                                                 std::vector<std::string>{"--speed", "zero"}})
        EXPECT_EQ(waitExit(spawnTevo(args), std::chrono::seconds(10)), 2) << args[0];
}

TEST_F(TevoProcessTest, HelpAndVersionExit0) {
    EXPECT_EQ(waitExit(spawnTevo({"--help"}), std::chrono::seconds(10)), 0);
    EXPECT_EQ(waitExit(spawnTevo({"--version"}), std::chrono::seconds(10)), 0);
}

TEST_F(TevoProcessTest, RunsWithoutItsDevicesAndEndsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        fs::remove_all(dir / "dev");
        const pid_t pid = spawnTevo(dirs());
        ASSERT_GT(pid, 0);
        // The driver settings file appears once tevo handles its signals itself.
        for (int i = 0; i < 1000 && !fs::exists(dir / "dev" / "registry.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "tevo ended on its own";
        kill(pid, sig);
        EXPECT_EQ(waitExit(pid, std::chrono::seconds(10)), 0) << "signal " << sig;
    }
    EXPECT_TRUE(fs::is_directory(dir / "dev"));
}

} // namespace
