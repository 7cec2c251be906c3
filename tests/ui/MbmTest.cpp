// The .mbm animation format: colour tables, strides, bottom-up rows, the key colour, damaged files.
#include "ui/graphics/Mbm.h"

#include "protocol/Bytes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ui::MbmFrame;
using ui::rgb;

// A frame whose pixel (x, y) has palette index (x + y) % colours.
MbmFrame frame(int w, int h, int colours, bool writeColoursUsed = true) {
    // The blue byte equals the index, so up to 256 palette entries stay distinct even though i * 7
    // wraps from i = 37 on. A wrong index therefore always shows as a wrong colour.
    MbmFrame f;
    f.width = w;
    f.height = h;
    for (int i = 0; i < colours; ++i)
        f.palette.push_back(rgb(std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.pixels.push_back(std::uint8_t((x + y) % colours));
    // When false, the header's colour count is written as 0 and the table is stored with all 256
    // entries.
    f.writeColoursUsed = writeColoursUsed;
    return f;
}

// An ASSERT in here leaves only this helper: the calling test is marked failed but runs on.
void expectPixels(const ui::Bitmap& b, const MbmFrame& f) {
    ASSERT_EQ(b.width(), f.width);
    ASSERT_EQ(b.height(), f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            ASSERT_EQ(b.colourAt(x, y), f.palette[f.pixels[std::size_t(y * f.width + x)]]) << x << "," << y;
}

TEST(MbmTest, ColourTableHasColoursUsedEntriesOr256WhenZero) {
    const auto sixteen = ui::encodeMbm(100, {frame(8, 2, 16)});
    const auto full = ui::encodeMbm(100, {frame(8, 2, 16, false)});
    // Header 4, bitmap header 40, table 16 × 4 = 64 (or 1024), rows 2 × 8.
    EXPECT_EQ(sixteen.size(), 4u + 40 + 64 + 16);
    EXPECT_EQ(full.size(), 4u + 40 + 1024 + 16);
    // Offset 32 of the bitmap header holds the number of colours used. Zero means a full table of
    // 256 × 4 = 1024 bytes, and both forms must read back to the same pixels.
    EXPECT_EQ(protocol::getU32(full, 4 + 32), 0u);
    for (const auto& bytes : {sixteen, full}) {
        const auto anim = ui::parseMbm(bytes);
        ASSERT_EQ(anim.frameCount, 1);
        EXPECT_EQ(anim.periodMs, 100);
        ASSERT_TRUE(anim.frames[0]);
        expectPixels(*anim.frames[0], frame(8, 2, 16));
    }
    // The pixel data of the 16-colour frame starts 64 bytes after the bitmap header.
    EXPECT_EQ(sixteen[4 + 40 + 64], 1) << "the first stored row is the bottom one: index (0 + 1) % 16";
}

TEST(MbmTest, RowsArePaddedToFourBytesAndStoredBottomUp) {
    const MbmFrame f = frame(13, 3, 200);
    const auto bytes = ui::encodeMbm(50, {f});
    EXPECT_EQ(bytes.size(), 4u + 40 + 200 * 4 + 3 * 16); // stride 16 for width 13
    const auto anim = ui::parseMbm(bytes);
    ASSERT_TRUE(anim.frames[0]);
    // Reading back proves that the three padding bytes are skipped: with a stride of 13 the second
    // stored row would start three bytes too early.
    expectPixels(*anim.frames[0], f);
}

TEST(MbmTest, KeyColourComesFromTheTopLeftPixelOfFrameZero) {
    MbmFrame first = frame(4, 3, 4);
    first.palette[0] = ui::kMagenta; // (0, 0) has index 0, stored at the start of the last row
    MbmFrame second = frame(4, 3, 4);
    // Gives the second frame a different corner colour, so a key taken from it instead of from
    // frame zero would not be magenta.
    second.palette[0] = rgb(1, 2, 3);
    const auto anim = ui::parseMbm(ui::encodeMbm(80, {first, second}));
    EXPECT_EQ(anim.keyColour, ui::kMagenta);
}

TEST(MbmTest, TheLargestWidthAndHeightOfAllFramesCount) {
    // The widest frame is the first and the tallest the second, so the two maxima are found
    // separately: no frame is 10×9.
    const auto anim = ui::parseMbm(ui::encodeMbm(80, {frame(10, 4, 8), frame(6, 9, 8), frame(3, 3, 8)}));
    EXPECT_EQ(anim.frameCount, 3);
    EXPECT_EQ(anim.maxWidth, 10);
    EXPECT_EQ(anim.maxHeight, 9);
}

TEST(MbmTest, TopDownFramesAreReadTheRightWayUp) {
    const MbmFrame f = frame(4, 3, 8);
    auto bytes = ui::encodeMbm(80, {f});
    // Flip the stored rows and mark the height negative: rows are then stored top-down.
    const std::size_t data = 4 + 40 + 32;
    // Width 4 needs no padding, so row y starts at y * 4 and the rows can be copied in the order f
    // holds them.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bytes[data + std::size_t(y * 4 + x)] = f.pixels[std::size_t(y * 4 + x)];
    const std::int32_t negative = -3;
    // Writes the height, at offset 8 of the bitmap header, low byte first: -3 becomes FD FF FF FF.
    // The bitmap read back must still have height 3.
    for (int i = 0; i < 4; ++i)
        bytes[4 + 8 + std::size_t(i)] = std::uint8_t(std::uint32_t(negative) >> (8 * i));
    const auto anim = ui::parseMbm(bytes);
    ASSERT_TRUE(anim.frames[0]);
    expectPixels(*anim.frames[0], f);
}

TEST(MbmTest, ReadingStopsAtTheFirstBadFrameAndKeepsTheOnesBefore) {
    const auto good = ui::encodeMbm(60, {frame(4, 4, 4), frame(4, 4, 4), frame(4, 4, 4)});
    // One 4×4 frame with four colours takes a 40-byte header, 4 × 4 table bytes and 4 × 4 pixel
    // bytes, 72 in all.
    const std::size_t frameSize = 40 + 16 + 16;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int framesRead;
    };
    auto withBpp = [&](std::size_t frameIndex, std::uint16_t bpp) {
        auto b = good;
        // Offset 14 of the bitmap header is the bits per pixel; for frame 1 that is byte 4 + 72 +
        // 14 = 90. Writing the low byte is enough, as the values used are below 256.
        b[4 + frameIndex * frameSize + 14] = std::uint8_t(bpp);
        return b;
    };
    // One missing byte costs the whole last frame, not just its end. A bad second frame also hides
    // the intact third, since reading does not resume after it.
    const Case cases[] = {
        {"whole", good, 3},
        {"last frame cut short", {good.begin(), good.end() - 1}, 2},
        {"second frame not 8-bit", withBpp(1, 24), 1},
        {"first frame not 8-bit", withBpp(0, 4), 0},
        {"only the counts", {good.begin(), good.begin() + 4}, 0},
    };
    for (const auto& c : cases) {
        const auto anim = ui::parseMbm(c.bytes);
        EXPECT_EQ(anim.frameCount, 3) << c.name << ": the count stays as read";
        // There is a slot for each announced frame, and those not read stay null, so callers must
        // check a frame before using it.
        ASSERT_EQ(anim.frames.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(anim.frames[std::size_t(i)] != nullptr, i < c.framesRead) << c.name << " frame " << i;
    }
    // The counts take four bytes; with only three, even the leading 1 is not taken as a frame
    // count.
    EXPECT_EQ(ui::parseMbm(std::vector<std::uint8_t>{1, 0, 100}).frameCount, 0) << "too short for the counts";
}

TEST(MbmTest, FilesAreMappedAndMissingOnesGiveNothing) {
    const auto dir = std::filesystem::temp_directory_path() / ("mbm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto bytes = ui::encodeMbm(120, {frame(5, 5, 3)});
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(dir / "a.mbm", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Creates a file of length zero, which mmap refuses, so it is a different case from a missing
    // file.
    std::ofstream(dir / "empty.mbm", std::ios::binary).flush();

    const auto anim = ui::loadMbm(dir / "a.mbm");
    EXPECT_EQ(anim.frameCount, 1);
    EXPECT_EQ(anim.periodMs, 120);
    EXPECT_EQ(ui::loadMbm(dir / "missing.mbm").frameCount, 0);
    EXPECT_EQ(ui::loadMbm(dir / "empty.mbm").frameCount, 0);
    EXPECT_EQ(ui::loadMbm(dir).frameCount, 0) << "a directory";
    std::filesystem::remove_all(dir);
}

} // namespace
