// Runs the real tevo binary: the configuration it loads at start-up, and --dump-config, which only reads.
#include "apps/tevo/ConfigDump.h"
#include "apps/tevo/TevoOptions.h"
#include "runtime/BoardFrames.h"
#include "runtime/Slip.h"
#include "support/ChildProcess.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The outcome of one finished run of the binary. out holds standard output alone, byte for byte,
// so it can be compared with text built in the test.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs tevo with args, collecting its standard output; gives up (and kills it) after ten seconds.
RunResult runTevo(const std::vector<std::string>& args) {
    // The capture file lives in its own directory, apart from the one a test passes to tevo, so it
    // can't upset the checks on which files and folders tevo leaves behind.
    testsupport::TempDir outDir;
    const fs::path outFile = outDir / "stdout";
    RunResult result;
    {
        // The inner block ends the child's lifetime before the file is opened for reading.
        // Standard error is dropped, so a log message can't get mixed into the text that is
        // compared.
        testsupport::ChildProcess tevo(TEVO_BINARY, args, {}, outFile.string(),
                                       testsupport::ChildProcess::Stderr::Discard);
        result.exitCode = tevo.wait(std::chrono::seconds(10));
    }
    std::ifstream in(outFile, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

// Splits at '\n' and drops the separator. A final newline adds no empty entry, while a blank line
// in the middle does: "a\n\nb\n" gives "a", "", "b", and an empty text gives no lines. Without a
// last newline lf is npos, and substr cuts the huge length down to what is left.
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
    // The two odd entries are checked below: POWER=63 is printed back without changing the WORM_
    // lines, and WORM100 with one value instead of three is printed as 1190,44,47, not as 1500.
    testsupport::writeText(cfg / "service.cfg", "POWER=63\nFAN_MIN=7\nWORM100=1500\n");
    testsupport::writeText(cfg / "user.cfg", "TWAT_UST=80\nFAN_MIN=7,9,12\nLAN_PWD=123456\ngarbage\n");
    testsupport::writeText(cfg / "tmstat.cfg",
                           "TMSTAT_BEGIN\n\tENABLE=1\n\tMON=0\n\tPROG_BEGIN=0\n\t\tPERIOD_BEGIN\n"
                           "\t\t\tTIME_BEGIN=6\n\t\t\tTIME_END=9\n\t\t\tTAIR=20\n"
                           "\t\t\tTWATER=70\n\t\tPERIOD_END\n\tPROG_END\nTMSTAT_END\n");
    // Taken before the run, so that rewriting the file with the same content would be noticed too.
    const auto before = fs::last_write_time(cfg / "user.cfg");

    const RunResult r =
        runTevo({"--dump-config", "--config-dir", cfg.string(), "--device-dir", (dir / "dev").string()});
    ASSERT_EQ(r.exitCode, 0);
    // The process must print exactly what the function returns for the same folder. The fixed
    // lines below are needed as well: this comparison alone would still pass if the function
    // itself put out wrong text.
    EXPECT_EQ(r.out, tevo::dumpConfiguration(cfg));
    const auto lines = linesOf(r.out);
    // 45 service lines, 79 user lines and at least two of the schedule make 126, which covers the
    // highest fixed index used below, 125. It has to be an ASSERT, because a shorter dump would be
    // read past its end.
    ASSERT_GE(lines.size(), 45u + 79u + 2u);
    EXPECT_EQ(lines[0], "POWER=63");
    EXPECT_EQ(lines[9], "WORM_PERIOD=120,120,90"); // choosing a model is the service tool's job
    EXPECT_EQ(lines[10], "WORM100=1190,44,47");
    EXPECT_EQ(lines[12], "FAN_MIN=7");
    EXPECT_EQ(lines[44], "POWER_MIN=15");
    // Index 45 is the first line of the user block. The test's user.cfg doesn't set this key, so a
    // default is printed: the dump shows the full set of keys, not just those found in the file.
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
    // The option is a plain flag, so even a harmless-looking value makes the whole parse fail.
    EXPECT_FALSE(tevo::parseTevoOptions({"--dump-config=1"}).options);
    EXPECT_NE(tevo::tevoUsage().find("--dump-config"), std::string::npos);
}

TEST(DumpConfig, AMissingConfigDirGivesTheDefaultsAndIsNotCreated) {
    testsupport::TempDir dir;
    const RunResult r = runTevo(
        {"--dump-config", "--config-dir", (dir / "none").string(), "--device-dir", (dir / "dev").string()});
    ASSERT_EQ(r.exitCode, 0);
    const auto lines = linesOf(r.out);
    // An exact count this time, 45 + 79 + 18 = 142: with no files the schedule block has its
    // default length, whereas the schedule written in the test above is 12 lines long.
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
    // Three different values, so that two of them swapped on their way into the frame would show.
    testsupport::writeText(cfg / "service.cfg", "WORM_SPEED=2\nWORM_OVC_CUR=77\nWORM_OVC_TOUT=21\n");
    testsupport::PtyPair board;
    ASSERT_TRUE(board.ok());
    testsupport::ChildProcess tevo(TEVO_BINARY, {"--config-dir", cfg.string(), "--device-dir",
                                                 (dir / "dev").string(), "--board-port", board.slavePath(),
                                                 "--expansion-port", (dir / "none").string()});
    ASSERT_TRUE(tevo.started());

    // The first frame is expected to have variant 0 and all outputs at their defaults, because the
    // test sends nothing as the board. The drive values are then the one thing taken from
    // service.cfg.
    const auto expected =
        runtime::buildCommandFrame(0, runtime::BoardOutputs{}, runtime::AugerDrive{2, 77, 21});
    runtime::SlipDecoder decoder;
    std::vector<std::uint8_t> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops at the first complete frame or after five seconds. A read may end inside a frame; the
    // decoder lives outside the loop and carries the started frame over to the next read.
    while (frame.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{board.master(), POLLIN, 0};
        // A timeout and an interrupted poll both lead back to the loop condition, so the deadline
        // is looked at about every 100 ms even when tevo stays silent.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        std::uint8_t buf[256];
        const ssize_t n = ::read(board.master(), buf, sizeof buf);
        for (ssize_t i = 0; i < n && frame.empty(); ++i)
            if (const auto f = decoder.feed(buf[i]))
                frame.assign(f->begin(), f->end());
    }
    // Comes before the check for a frame, since that ASSERT leaves the test: this way the exit
    // status is checked even when no frame arrived.
    EXPECT_EQ(tevo.terminate(std::chrono::seconds(10)), 0);
    ASSERT_FALSE(frame.empty()) << "no command frame";
    EXPECT_EQ(frame, std::vector<std::uint8_t>(expected.data().begin(), expected.data().end()));
    // Start-up reads; it writes no configuration file.
    EXPECT_EQ(std::distance(fs::directory_iterator(cfg), fs::directory_iterator()), 1);
}

TEST(ConfigStartup, CreatesAMissingConfigDirectory) {
    testsupport::TempDir dir;
    // Neither "a" nor "CFG" exists, so tevo has to create the parent as well.
    const fs::path cfg = dir / "a" / "CFG";
    // Both port paths lead nowhere. The directory must appear, and the process must end with 0,
    // without a board or an expansion module.
    testsupport::ChildProcess tevo(
        TEVO_BINARY, {"--config-dir", cfg.string(), "--device-dir", (dir / "dev").string(), "--board-port",
                      (dir / "none").string(), "--expansion-port", (dir / "none").string()});
    ASSERT_TRUE(tevo.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::is_directory(cfg) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::is_directory(cfg));
    EXPECT_EQ(tevo.terminate(std::chrono::seconds(10)), 0);
}

} // namespace
