// Runs the real tevo binary: the configuration it loads at start-up, and --dump-config, which only reads.
#include "apps/tevo/ConfigDump.h"
#include "apps/tevo/TevoOptions.h"
#include "runtime/BoardFrames.h"
#include "runtime/Slip.h"
#include "settings/TempDir.h"
#include "support/PtyPair.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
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

pid_t spawnQuiet(const std::vector<std::string>& args) {
    std::vector<std::string> all{TEVO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, TEVO_BINARY, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int terminate(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs tevo with args, collecting its standard output; gives up (and kills it) after ten seconds.
RunResult runTevo(const std::vector<std::string>& args) {
    std::vector<std::string> all{TEVO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, TEVO_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    RunResult result;
    if (rc != 0) {
        ::close(fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        lines.push_back(text.substr(pos, lf - pos));
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
    return lines;
}

TEST(DumpConfig, PrintsTheLoadedFilesInTheirOwnFormatsAndWritesNothing) {
    testsupport::TempDir dir;
    const fs::path cfg = dir / "cfg";
    fs::create_directories(cfg);
    testsupport::writeText(cfg / "service.cfg", "POWER=63\nFAN_MIN=7\nWORM100=1500\n");
    testsupport::writeText(cfg / "user.cfg", "TWAT_UST=80\nFAN_MIN=7,9,12\nLAN_PWD=123456\ngarbage\n");
    testsupport::writeText(cfg / "tmstat.cfg",
                           "TMSTAT_BEGIN\n\tENABLE=1\n\tMON=0\n\tPROG_BEGIN=0\n\t\tPERIOD_BEGIN\n"
                           "\t\t\tTIME_BEGIN=6\n\t\t\tTIME_END=9\n\t\t\tTAIR=20\n"
                           "\t\t\tTWATER=70\n\t\tPERIOD_END\n\tPROG_END\nTMSTAT_END\n");
    const auto before = fs::last_write_time(cfg / "user.cfg");

    const RunResult r =
        runTevo({"--dump-config", "--config-dir", cfg.string(), "--device-dir", (dir / "dev").string()});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, tevo::dumpConfiguration(cfg));
    const auto lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 45u + 79u + 2u);
    EXPECT_EQ(lines[0], "POWER=63");
    EXPECT_EQ(lines[9], "WORM_PERIOD=120,120,90"); // choosing a model is the service tool's job
    EXPECT_EQ(lines[10], "WORM100=1190,44,47");
    EXPECT_EQ(lines[12], "FAN_MIN=7");
    EXPECT_EQ(lines[44], "POWER_MIN=15");
    EXPECT_EQ(lines[45], "POW_UST=100");
    EXPECT_EQ(lines[47], "TWAT_UST=80");
    EXPECT_EQ(lines[45 + 69], "FAN_MIN=7,9,12");
    EXPECT_EQ(lines[45 + 78], "LAN_PWD=123456");
    EXPECT_EQ(lines[124], "TMSTAT_BEGIN");
    EXPECT_EQ(lines[125], "\tENABLE=1");
    EXPECT_EQ(lines.back(), "TMSTAT_END");

    // Nothing was written or created.
    EXPECT_EQ(fs::last_write_time(cfg / "user.cfg"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(cfg), fs::directory_iterator()), 3);
    EXPECT_FALSE(fs::exists(dir / "dev"));
}

TEST(DumpConfig, IsAFlagOfTheOptionTable) {
    const auto r = tevo::parseTevoOptions({"--dump-config"});
    ASSERT_TRUE(r.options);
    EXPECT_TRUE(r.options->dumpConfig);
    EXPECT_FALSE(tevo::parseTevoOptions({"--dump-config=1"}).options);
    EXPECT_NE(tevo::tevoUsage().find("--dump-config"), std::string::npos);
}

TEST(DumpConfig, AMissingConfigDirGivesTheDefaultsAndIsNotCreated) {
    testsupport::TempDir dir;
    const RunResult r = runTevo(
        {"--dump-config", "--config-dir", (dir / "none").string(), "--device-dir", (dir / "dev").string()});
    ASSERT_EQ(r.exitCode, 0);
    const auto lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 45u + 79u + 18u);
    EXPECT_EQ(lines[0], "POWER=15");
    EXPECT_EQ(lines[45 + 78], "LAN_PWD=0");
    EXPECT_EQ(lines[45 + 79], "TMSTAT_BEGIN");
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_FALSE(fs::exists(dir / "dev"));
}

// The service settings loaded at start-up reach the board: the auger drive's three values go out in every
// command frame.
TEST(ConfigStartup, TheLoadedServiceSettingsReachTheBoard) {
    testsupport::TempDir dir;
    const fs::path cfg = dir / "cfg";
    fs::create_directories(cfg);
    testsupport::writeText(cfg / "service.cfg", "WORM_SPEED=2\nWORM_OVC_CUR=77\nWORM_OVC_TOUT=21\n");
    testsupport::PtyPair board;
    ASSERT_TRUE(board.ok());
    const pid_t pid =
        spawnQuiet({"--config-dir", cfg.string(), "--device-dir", (dir / "dev").string(), "--board-port",
                    board.slavePath(), "--expansion-port", (dir / "none").string()});
    ASSERT_GT(pid, 0);

    const auto expected =
        runtime::buildCommandFrame(0, runtime::BoardOutputs{}, runtime::AugerDrive{2, 77, 21});
    runtime::SlipDecoder decoder;
    std::vector<std::uint8_t> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frame.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{board.master(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        std::uint8_t buf[256];
        const ssize_t n = ::read(board.master(), buf, sizeof buf);
        for (ssize_t i = 0; i < n && frame.empty(); ++i)
            if (const auto f = decoder.feed(buf[i]))
                frame.assign(f->begin(), f->end());
    }
    EXPECT_EQ(terminate(pid), 0);
    ASSERT_FALSE(frame.empty()) << "no command frame";
    EXPECT_EQ(frame, std::vector<std::uint8_t>(expected.data().begin(), expected.data().end()));
    // Start-up reads; it writes no configuration file.
    EXPECT_EQ(std::distance(fs::directory_iterator(cfg), fs::directory_iterator()), 1);
}

TEST(ConfigStartup, CreatesAMissingConfigDirectory) {
    testsupport::TempDir dir;
    const fs::path cfg = dir / "a" / "CFG";
    const pid_t pid =
        spawnQuiet({"--config-dir", cfg.string(), "--device-dir", (dir / "dev").string(), "--board-port",
                    (dir / "none").string(), "--expansion-port", (dir / "none").string()});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::is_directory(cfg) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::is_directory(cfg));
    EXPECT_EQ(terminate(pid), 0);
}

} // namespace
