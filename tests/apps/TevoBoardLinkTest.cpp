// The real tevo binary against a board played by the test on a pseudo-terminal.
#include "support/TevoHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Bytes = testsupport::TevoHarness::Bytes;

TEST(TevoBoardLinkTest, AnswersTheBoardInItsShapeAndEndsCleanly) {
    testsupport::TevoHarness tevo(TEVO_BINARY, "tevo-board");
    ASSERT_TRUE(tevo.pty.ok());
    ASSERT_TRUE(tevo.spawn("10")); // 500 ms of program time last 50 ms
    const auto first = tevo.nextFrame(5000ms);
    ASSERT_TRUE(first) << "tevo sends command frames on --board-port";
    EXPECT_EQ(first->size(), 7u);
    tevo.pty.closeSlave();

    Bytes board(27, 0);
    board[0] = 0x00;
    board[1] = 0x22;
    board[18] = 0x08; // boiler water 264 quarter degrees
    board[19] = 0x01;
    ASSERT_TRUE(tevo.sendBoardFrame(board));
    std::optional<Bytes> frame;
    for (int i = 0; i < 40 && !(frame && frame->size() == 8); ++i)
        frame = tevo.nextFrame(1000ms);
    ASSERT_TRUE(frame && frame->size() == 8) << "a 0x2200 board gets the 8-byte frame";

    // About twenty frames a second at this speed: the period is program time.
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1000ms)
        if (tevo.nextFrame(100ms))
            ++frames;
    EXPECT_GE(frames, 12);
    EXPECT_LE(frames, 24);

    EXPECT_EQ(tevo.terminate(5000ms), 0);
}

} // namespace
