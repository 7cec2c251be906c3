/*
 * Checks how board frames decode into temperature readings and which frames the output test makes
 * for the board. Two helpers build the input: one makes a zero-filled frame of a variant's length,
 * the other writes a word into it. The reading tests decode such a frame directly, while the state
 * test stores it first, because the variant of the stored frame decides the shape of the frame to
 * send. The functions that set the output bits are also run on bare arrays, so that what they keep
 * can be told from what they set.
 */
#include "tool/ToolState.h"

#include "runtime/PlantState.h"
#include "tool/DiagnosticsPage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using tool::Reading;

// The variant goes in low byte first. A value other than kVariant2200 gets 25 bytes, so 0x3300 is
// refused below although its length is that of a known board.
std::vector<std::uint8_t> boardFrame(std::uint16_t variant) {
    std::vector<std::uint8_t> f(variant == runtime::kVariant2200 ? 27 : 25, 0);
    f[0] = variant & 0xFF;
    f[1] = variant >> 8;
    return f;
}

// Low byte first, with no bounds check: at + 1 must still lie inside the frame.
void put(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) {
    f[at] = v & 0xFF;
    f[at + 1] = v >> 8;
}

TEST(ToolReadings, QuarterDegreesRoundedWithoutCorrectionsAndFailuresKept) {
    auto f = boardFrame(runtime::kVariant2200);
    // 250 quarters are 62.5 degrees, expected as 63: halves round away from zero, as -1.5 does
    // below.
    put(f, 18, 250);   // water, quarter degrees
    // A failure code must come through unscaled; divided by four it would pass for a number of
    // degrees.
    put(f, 2, 0x4001); // room: open sensor
    put(f, 8, 0xFFFA); // outdoor -6 quarters = -1.5 → -2
    put(f, 24, 180);   // flue gas: whole degrees on every variant
    f[26] = 0x81;
    const auto r = tool::decodeBoardReadings(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->temps[static_cast<std::size_t>(Reading::Water)], 63);
    EXPECT_EQ(r->temps[static_cast<std::size_t>(Reading::Room)], 0x4001);
    EXPECT_EQ(r->temps[static_cast<std::size_t>(Reading::Outdoor)], -2);
    EXPECT_EQ(r->temps[static_cast<std::size_t>(Reading::FlueGas)], 180);
    EXPECT_EQ(r->status, 0x81);

    EXPECT_EQ(tool::readingText(Reading::Water, 63), "Вода 63");
    EXPECT_EQ(tool::readingText(Reading::Room, 0x4001), "Воздух --");
    EXPECT_EQ(tool::readingText(Reading::Outdoor, -2), "Улица -2");
    EXPECT_EQ(tool::readingText(Reading::FlueGas, std::nullopt), "Газы --");
}

TEST(ToolReadings, WholeDegreeBoardTakenAsSentAndOtherFramesRefused) {
    auto f = boardFrame(runtime::kVariant1000);
    put(f, 5, 250);
    const auto r = tool::decodeBoardReadings(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->temps[static_cast<std::size_t>(Reading::Water)], 250);

    auto unknown = boardFrame(0x3300);
    EXPECT_FALSE(tool::decodeBoardReadings(unknown));
    auto shortFrame = boardFrame(runtime::kVariant1100);
    shortFrame.pop_back();
    EXPECT_FALSE(tool::decodeBoardReadings(shortFrame));
}

TEST(OutputTest, FrameBitsOnAndOffForBothShapes) {
    std::array<std::uint8_t, 7> s{0x12, 0xF1, 7, 7, 1, 2, 3}; // bits 1, 4, 8, 12..15 set beforehand
    tool::setShortFrameTest(s, true);
    // Switching on sets 0x0EFF: 0xF112 | 0x0EFF = 0xFFFF. Switching off clears the same bits and
    // leaves 0xF100.
    EXPECT_EQ(s[0] | (s[1] << 8), 0xFFFF);
    EXPECT_EQ(s[2], 50);
    EXPECT_EQ(s[3], 50);
    tool::setShortFrameTest(s, false);
    EXPECT_EQ(s[0] | (s[1] << 8), 0xF100); // only bit 8 and 12..15 stay
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[4], 1); // the drive bytes are not outputs

    std::array<std::uint8_t, 8> l{0xFF, 0xFF, 0x85, 9, 9, 1, 2, 3};
    tool::setLongFrameTest(l, true);
    // This gives 0xFDFF: bit 9 was set beforehand and switching on clears it.
    EXPECT_EQ(l[0] | (l[1] << 8), (0xFFFF & 0xCCC0) | 0x313F);
    EXPECT_EQ(l[2], 0x80 | 50);
    EXPECT_EQ(l[3], 50);
    EXPECT_EQ(l[4], 50);
    tool::setLongFrameTest(l, false);
    EXPECT_EQ(l[0] | (l[1] << 8), 0);
    EXPECT_EQ(l[2], 0x80);
    EXPECT_EQ(l[3], 0);
    EXPECT_EQ(l[4], 0);
}

TEST(OutputTest, FrameFollowsBoardVariantCarriesDriveAndGoesAllOff) {
    tool::ToolState state;
    EXPECT_FALSE(state.frameToSend()) << "nothing before the board's first frame";
    // Three different values, so that a swapped order at the end of the frame would show.
    state.service.WORM_SPEED = 2;
    state.service.WORM_OVC_CUR = 40;
    state.service.WORM_OVC_TOUT = 12;
    state.setOutputTest(true);
    EXPECT_FALSE(state.frameToSend());

    ASSERT_TRUE(state.storeFrame(boardFrame(runtime::kVariant1100)));
    auto f = state.frameToSend();
    ASSERT_TRUE(f);
    EXPECT_EQ(std::vector<std::uint8_t>(f->data().begin(), f->data().end()),
              (std::vector<std::uint8_t>{0xFF, 0x0E, 50, 50, 2, 40, 12}));

    ASSERT_TRUE(state.storeFrame(boardFrame(runtime::kVariant2200)));
    f = state.frameToSend();
    ASSERT_TRUE(f);
    EXPECT_EQ(std::vector<std::uint8_t>(f->data().begin(), f->data().end()),
              (std::vector<std::uint8_t>{0x3F, 0x31, 50, 50, 50, 2, 40, 12}));

    // Ending the test still yields a frame, with outputs at zero and the drive bytes kept.
    state.allOff();
    EXPECT_FALSE(state.outputTest());
    f = state.frameToSend();
    EXPECT_EQ(std::vector<std::uint8_t>(f->data().begin(), f->data().end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 2, 40, 12}));
    EXPECT_FALSE(state.storeFrame(boardFrame(0x3300)));
}

} // namespace
