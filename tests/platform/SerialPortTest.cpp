#include "platform/LinuxSerialPort.h"
#include "platform/SystemClock.h"
#include "support/PtyPair.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>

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
    EXPECT_FALSE(port.open("/nonexistent/ttyS9", 57600));
    EXPECT_FALSE(port.open("/dev/null", 57600));
    EXPECT_FALSE(port.isOpen());
    std::array<std::uint8_t, 4> buf{};
    EXPECT_EQ(port.read(buf, 10).status, ReadStatus::Failed);
    EXPECT_FALSE(port.write(buf));
}

} // namespace
} // namespace platform
