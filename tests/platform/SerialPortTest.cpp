#include "platform/LinuxSerialPort.h"
#include "platform/PortOpenLog.h"
#include "platform/ReadFile.h"
#include "platform/SystemClock.h"
#include "support/PtyPair.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using testsupport::PtyPair;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(port.open(pty.slavePath(), 57600));
        pty.closeSlave();
    }
    SystemClock clock;
    PtyPair pty;
    LinuxSerialPort port{clock};
};

TEST_F(SerialPortTest, ReturnsWaitingBytesAtOnce) {
    const std::uint8_t frame[] = {0xC0, 0x01, 0xDB, 0xC0};
    ASSERT_TRUE(pty.writeMaster(frame, sizeof frame));
    std::array<std::uint8_t, 64> buf{};
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    while (got < sizeof frame) {
        const auto r = port.read(std::span(buf).subspan(got), 15'000);
        ASSERT_EQ(r.status, ReadStatus::Data);
        got += r.count;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 4),
              std::vector<std::uint8_t>(frame, frame + 4));
}

TEST_F(SerialPortTest, TimesOutWhenNothingArrives) {
    std::array<std::uint8_t, 8> buf{};
    const auto start = std::chrono::steady_clock::now();
    const auto r = port.read(buf, 50);
    EXPECT_EQ(r.status, ReadStatus::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST_F(SerialPortTest, WritesReachTheFarEnd) {
    const std::uint8_t cmd[] = {1, 2, 3, 0xC0};
    ASSERT_TRUE(port.write(cmd));
    std::array<std::uint8_t, 8> buf{};
    pollfd pfd{pty.master(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    EXPECT_EQ(::read(pty.master(), buf.data(), buf.size()), 4);
    EXPECT_EQ(buf[3], 0xC0);
}

TEST_F(SerialPortTest, FailsAtOnceWhenTheFarEndIsGone) {
    pty.closeMaster();
    std::array<std::uint8_t, 8> buf{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buf, 15'000).status, ReadStatus::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(SerialPortOpen, RefusesWhatIsNotASerialDevice) {
    SystemClock clock;
    LinuxSerialPort port(clock);
    EXPECT_EQ(port.open("/nonexistent/ttyS9", 57600).status, OpenStatus::Missing);
    const OpenResult notATty = port.open("/dev/null", 57600);
    EXPECT_EQ(notATty.status, OpenStatus::Failed);
    EXPECT_EQ(notATty.error, ENOTTY);
    EXPECT_FALSE(port.isOpen());
    std::array<std::uint8_t, 4> buf{};
    EXPECT_EQ(port.read(buf, 10).status, ReadStatus::Failed);
    EXPECT_FALSE(port.write(buf));
}

// The advisory lock refuses our own second opener even as root; the refused attempt leaves the holder's line
// as it was (no new settings, no flushed bytes), and the port is free once the holder closes it.
TEST(SerialPortOpen, ASecondOpenerIsRefusedUntilTheFirstClosesAndDisturbsNothing) {
    SystemClock clock;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinuxSerialPort first(clock), second(clock);
    ASSERT_TRUE(first.open(pty.slavePath(), 57600));
    const std::uint8_t waiting[] = {1, 2, 3};
    ASSERT_TRUE(pty.writeMaster(waiting, sizeof waiting));

    const OpenResult refused = second.open(pty.slavePath(), 9600);
    EXPECT_EQ(refused.status, OpenStatus::Busy);
    EXPECT_EQ(refused.holder, ::getpid()) << "found through /proc/locks";
    EXPECT_EQ(refused.holderName, readFirstLine("/proc/self/comm"));
    EXPECT_FALSE(second.isOpen());

    std::array<std::uint8_t, 8> buf{};
    const auto r = first.read(buf, 2000);
    ASSERT_EQ(r.status, ReadStatus::Data);
    EXPECT_EQ(r.count, 3u) << "the refused opener flushed the holder's bytes";
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B57600) << "the refused opener changed the line";

    first.close();
    EXPECT_TRUE(second.open(pty.slavePath(), 57600));
}

// The result of an open() of path by a child that runs as nobody (or as this user when it is not root):
// 0 when it opened, else its errno; -1 when the child could not become unprivileged.
int unprivilegedOpen(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// The exclusive mode refuses every opener that is not root, even one that knows nothing of the lock; it is
// cleared on close, so an unprivileged program gets the port back while the far end stays open.
TEST(SerialPortOpen, TheExclusiveModeRefusesUnprivilegedOpenersUntilClosed) {
    SystemClock clock;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(pty.slavePath().c_str(), 65534, 65534), 0);
    }
    if (unprivilegedOpen(pty.slavePath()) != 0)
        GTEST_SKIP() << "no unprivileged user can open a pseudo-terminal here";

    LinuxSerialPort holder(clock), refused(clock);
    ASSERT_TRUE(holder.open(pty.slavePath(), 57600));
    EXPECT_EQ(unprivilegedOpen(pty.slavePath()), EBUSY);
    // A refused opener of our own (root passes the exclusive mode, then meets the lock) must not clear it.
    EXPECT_FALSE(refused.open(pty.slavePath(), 57600));
    EXPECT_EQ(unprivilegedOpen(pty.slavePath()), EBUSY);

    holder.close();
    EXPECT_EQ(unprivilegedOpen(pty.slavePath()), 0) << "the exclusive mode outlived its holder";
}

TEST(SerialPortOpen, FindsTheHolderOfALockInProcLocks) {
    const std::string locks = "1: POSIX  ADVISORY  WRITE 812 08:02:1311 0 EOF\n"
                              "2: FLOCK  ADVISORY  WRITE 4242 00:19:7 0 EOF\n"
                              "2: -> FLOCK  ADVISORY  WRITE 4343 00:19:7 0 EOF\n"
                              "3: OFDLCK ADVISORY  READ  -1 00:19:9 0 EOF\n"
                              "4: FLOCK  ADVISORY  WRITE 77 0a:1f:7 0 EOF\n";
    struct Case {
        unsigned major, minor;
        unsigned long inode;
        pid_t holder;
    };
    for (const Case c : {Case{0, 0x19, 7, 4242}, Case{8, 2, 1311, 812}, Case{0, 0x19, 9, 0},
                         Case{0, 0x19, 8, 0}, Case{10, 31, 7, 77}, Case{0, 0x19, 70, 0}})
        EXPECT_EQ(findLockHolder(locks, c.major, c.minor, c.inode), c.holder) << c.minor << ":" << c.inode;
    EXPECT_EQ(findLockHolder("", 0, 0x19, 7), 0);
}

TEST(PortOpenLog, SaysEachTroubleOnceAndTheOpeningAfterIt) {
    const OpenResult opened{OpenStatus::Opened}, missing{OpenStatus::Missing, ENOENT},
        denied{OpenStatus::Failed, EACCES}, busyKnown{OpenStatus::Busy, EBUSY, 812, "tuner"},
        busyUnknown{OpenStatus::Busy, EBUSY};
    struct Case {
        const char* name;
        bool reportMissing;
        std::vector<OpenResult> attempts;
        std::vector<std::string> lines;
    };
    const std::string wait = "; waiting for it, trying once a second";
    const Case cases[] = {
        {"opened at once", true, {opened, opened}, {}},
        {"missing, then there",
         true,
         {missing, missing, missing, opened},
         {"waiting for board port /dev/x: No such file or directory; trying once a second",
          "board port /dev/x opened"}},
        {"held, another holder, released",
         true,
         {busyKnown, busyKnown, busyUnknown, opened},
         {"board port /dev/x is in use by process 812 (tuner)" + wait,
          "board port /dev/x is in use by another program" + wait, "board port /dev/x opened"}},
        {"refused",
         true,
         {denied, denied},
         {"cannot open board port /dev/x: Permission denied; trying once a second"}},
        {"missing is no news for an optional port", false, {missing, missing, opened}, {}},
        {"but being held is",
         false,
         {missing, busyKnown, opened},
         {"board port /dev/x is in use by process 812 (tuner)" + wait, "board port /dev/x opened"}},
        {"vanished later, back again",
         true,
         {opened, missing, opened},
         {"waiting for board port /dev/x: No such file or directory; trying once a second",
          "board port /dev/x opened"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> said;
        PortOpenLog log(
            "board port", "/dev/x", [&](const std::string& l) { said.push_back(l); }, c.reportMissing);
        for (const auto& a : c.attempts)
            log.attempt(a);
        EXPECT_EQ(said, c.lines) << c.name;
    }
}

} // namespace
} // namespace platform
