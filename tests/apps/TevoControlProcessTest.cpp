// The whole panel program against a board on a pseudo-terminal: what the control cycle decides reaches the
// board in the command frames.
#include "support/TevoHarness.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::TevoHarness;

class TevoControlProcessTest : public ::testing::Test {
protected:
    void saveState(std::uint8_t code) {
        std::vector<char> image(256, static_cast<char>(0xFF));
        image[0] = static_cast<char>(code);
        std::ofstream(tevo.dir / "dev" / "eeprom-a0.bin", std::ios::binary).write(image.data(), image.size());
    }
    // Plays the board for up to `limit`, one frame every 20 ms, until a command frame satisfies pred.
    bool boardUntil(const TevoHarness::Bytes& board,
                    const std::function<bool(const TevoHarness::Bytes&)>& pred,
                    std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            tevo.sendBoardFrame(board);
            if (auto frame = tevo.nextFrame(20ms); frame && frame->size() == 7 && pred(*frame)) {
                last = *frame;
                return true;
            }
        }
        return false;
    }

    TevoHarness tevo{TEVO_BINARY, "tevo-control"};
    TevoHarness::Bytes last;
};

TEST_F(TevoControlProcessTest, RestoredBurningFeedsTheAugerAndRunsTheFanOnTheCurve) {
    saveState(2); // burning when the panel went down
    ASSERT_TRUE(tevo.spawn("50"));
    tevo.pty.closeSlave();
    // Water 60 and flue gas 150: every regulator asks for full power, so the fan runs at FAN_MAX (90) and the
    // auger pattern (5.2 s on, 114.8 s off, starting with the pause) feeds within two minutes of program
    // time.
    const auto board = testsupport::boardFrame1000(60, 150);
    ASSERT_TRUE(boardUntil(
        board, [](const auto& f) { return f[2] == 90; }, 10s));
    EXPECT_TRUE(boardUntil(
        board, [](const auto& f) { return (f[0] & 0x80) != 0; }, 20s))
        << "the auger runs";
    EXPECT_EQ(last[2], 90);
    EXPECT_EQ(last[3], 0); // no exhaust fan configured
    EXPECT_EQ(tevo.terminate(5000ms), 0);
}

TEST_F(TevoControlProcessTest, HotWaterSwitchesEveryPumpOn) {
    ASSERT_TRUE(tevo.spawn("20"));
    tevo.pty.closeSlave();
    const auto board = testsupport::boardFrame1000(95, 40);
    ASSERT_TRUE(boardUntil(
        board, [](const auto& f) { return (f[0] & 0x07) == 0x07; }, 10s))
        << "heating, hot-water and circulation pumps on at 95 °C";
    EXPECT_EQ(last[2], 0); // stopped boiler: no fan
    EXPECT_EQ(tevo.terminate(5000ms), 0);
}

} // namespace
