// Pixel tests of the drawing context: keyed blits, clipping, origins, lines.
#include "ui/graphics/Canvas.h"

#include "ui/graphics/Dib.h"

#include <gtest/gtest.h>

namespace {

using ui::Bitmap;
using ui::Canvas;
using ui::Colour;
using ui::Point;
using ui::Rect;
using ui::rgb;

// Pure primaries and a mid grey differ widely from one another, so an exact compare tells which
// drawing step wrote a pixel.
constexpr Colour kRed = rgb(255, 0, 0);
constexpr Colour kGreen = rgb(0, 255, 0);
constexpr Colour kBlue = rgb(0, 0, 255);
constexpr Colour kGrey = rgb(128, 128, 128);

// A 4×3 sprite: magenta outline corners, a red body, one green pixel.
Bitmap sprite(Colour key = ui::kMagenta) {
    // Only three corners get the key; (3, 2) stays red. That leaves 12 - 3 - 1 = 8 red pixels, a
    // total the tests below build on.
    Bitmap b(4, 3, kRed);
    b.setColourAt(0, 0, key);
    b.setColourAt(3, 0, key);
    b.setColourAt(0, 2, key);
    b.setColourAt(2, 1, kGreen);
    return b;
}

// Matches exactly over the whole bitmap, so a blended or slightly shifted colour falls out of the
// total, and a stray pixel anywhere adds to it.
int count(const Bitmap& b, Colour c) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += b.colourAt(x, y) == c;
    return n;
}

TEST(CanvasKeyedBlit, KeyColourPixelsLeaveTheDestinationUntouched) {
    Bitmap target(8, 8, kGrey);
    Canvas dc(target);
    dc.blitKeyed(sprite(), {2, 3});
    EXPECT_EQ(target.colourAt(2, 3), kGrey); // keyed corner
    EXPECT_EQ(target.colourAt(5, 3), kGrey);
    EXPECT_EQ(target.colourAt(2, 5), kGrey);
    EXPECT_EQ(target.colourAt(3, 3), kRed);
    EXPECT_EQ(target.colourAt(4, 4), kGreen);
    // Eight reds and one green land, so nine of the 64 grey pixels are replaced and 55 remain.
    EXPECT_EQ(count(target, kRed), 8);
    EXPECT_EQ(count(target, kGrey), 64 - 9);
}

TEST(CanvasKeyedBlit, TheKeyIsTheTopLeftPixelOfTheSourceWhateverItsColour) {
    // A sprite whose top-left is red: every red pixel is transparent, magenta is drawn.
    Bitmap s = sprite(kRed);
    Bitmap target(4, 3, kBlue);
    Canvas dc(target);
    dc.blitKeyed(s, {0, 0});
    // With red as the key the sprite holds eleven reds and one green, so a single pixel is drawn
    // and eleven blues stay.
    EXPECT_EQ(count(target, kBlue), 12 - 1);
    EXPECT_EQ(target.colourAt(2, 1), kGreen);
}

TEST(CanvasKeyedBlit, APartOfTheSourceKeysByTheBitmapsTopLeftNotThePartsOwn) {
    Bitmap s = sprite();               // M R R M / R R G R / M R R R
    s.setColourAt(1, 1, kGreen);       // the part's own top-left: green, which must stay visible
    s.setColourAt(3, 2, ui::kMagenta); // a keyed pixel inside the part
    Bitmap target(3, 2, kBlue);
    Canvas dc(target);
    // The part is given as left, top, right, bottom: columns 1 to 3 and rows 1 to 2. Source (3, 2)
    // therefore lands on target (2, 1), which stays blue. If the part's own corner were the key,
    // green would be transparent and the first two pixels would stay blue too.
    dc.blitKeyed(s, {1, 1, 4, 3}, {0, 0});
    EXPECT_EQ(target.colourAt(0, 0), kGreen);
    EXPECT_EQ(target.colourAt(1, 0), kGreen);
    EXPECT_EQ(target.colourAt(2, 0), kRed);
    EXPECT_EQ(target.colourAt(2, 1), kBlue);
}

TEST(CanvasKeyedBlit, MagentaSurvivesEveryStoredFormatExactly) {
    for (auto format : {ui::PixelFormat::Rgb565, ui::PixelFormat::Indexed8, ui::PixelFormat::Rgb24}) {
        Bitmap decoded;
        ASSERT_TRUE(ui::decodeDib(ui::encodeDib(sprite(), format), decoded));
        Bitmap target(4, 3, kBlue);
        Canvas dc(target);
        dc.blitKeyed(decoded, {0, 0});
        // Exactly three blues remain only if the three corners decode to one colour and no body
        // pixel decodes to that same colour.
        EXPECT_EQ(count(target, kBlue), 3) << int(format);
    }
}

TEST(CanvasClipping, DrawingStopsAtTheClipAndTheBufferEdges) {
    struct Case {
        const char* name;
        Rect clip;
        Point at;
        int expectedRed;
    };
    // The expected reds are the visible columns times rows of a 4×3 block. At (-2, -1) two columns
    // and two rows are left, so 4; at (8, 9) two columns and one row, so 2; a clip ending at x = 4
    // leaves columns 2 and 3 of a block at x = 2, so 2 × 3 = 6.
    const Case cases[] = {
        {"inside", {0, 0, 10, 10}, {2, 2}, 12},
        {"off the left and top edge", {0, 0, 10, 10}, {-2, -1}, 4},
        {"off the right and bottom edge", {0, 0, 10, 10}, {8, 9}, 2},
        {"clip cuts a column", {0, 0, 4, 10}, {2, 2}, 6},
        {"clip outside", {20, 20, 30, 30}, {2, 2}, 0},
        {"clip larger than the buffer", {-50, -50, 50, 50}, {9, 9}, 1},
    };
    for (const auto& c : cases) {
        Bitmap target(10, 10, kGrey);
        Canvas dc(target);
        dc.setClip(c.clip);
        dc.copy(Bitmap(4, 3, kRed), c.at);
        EXPECT_EQ(count(target, kRed), c.expectedRed) << c.name;
        // The oversized fill paints over everything the clip allows, the red included, so the grey
        // that is left measures the clip alone. A clip of 4×10 leaves 100 - 40 = 60.
        dc.fillRect({-100, -100, 100, 100}, kBlue);
        EXPECT_EQ(count(target, kGrey), 100 - c.clip.intersect(target.bounds()).width() *
                                                  c.clip.intersect(target.bounds()).height())
            << c.name;
    }
}

TEST(CanvasOrigin, LogicalCoordinatesShiftAndRestore) {
    Bitmap target(10, 10, kGrey);
    Canvas dc(target);
    {
        // The inner scope matters: its end destroys the saver, which puts back the origin and clip
        // checked below.
        ui::CanvasSaver saved(dc);
        dc.translate(3, 4);
        dc.intersectClip({0, 0, 2, 2}); // logical: device (3,4)-(5,6)
        // The fill reaches past the 2×2 clip on each side, so exactly four pixels may turn red.
        dc.fillRect({-1, -1, 5, 5}, kRed);
        EXPECT_EQ(dc.pixel({0, 0}), kRed);
    }
    EXPECT_EQ(count(target, kRed), 4);
    EXPECT_EQ(target.colourAt(3, 4), kRed);
    EXPECT_EQ(target.colourAt(4, 5), kRed);
    EXPECT_EQ(dc.origin(), (Point{0, 0}));
    EXPECT_EQ(dc.clip(), target.bounds());
}

TEST(CanvasLines, PenWidthAndBothEndsAreDrawn) {
    Bitmap target(20, 20, ui::kWhite);
    Canvas dc(target);
    dc.drawLine({2, 5}, {12, 5}, ui::kBlack, 2);
    // Columns 2 to 12 count both ends, so 11, and a pen of 2 covers rows 5 and 6.
    EXPECT_EQ(count(target, ui::kBlack), 11 * 2);
    EXPECT_EQ(target.colourAt(2, 5), ui::kBlack);
    EXPECT_EQ(target.colourAt(12, 6), ui::kBlack);
    EXPECT_EQ(target.colourAt(13, 5), ui::kWhite);

    Bitmap diag(10, 10, ui::kWhite);
    Canvas d2(diag);
    d2.drawLine({0, 0}, {9, 9}, kRed);
    EXPECT_EQ(count(diag, kRed), 10);
    d2.drawLine({1, 8}, {8, 1}, kBlue, 3); // 3-pixel pen: a band three pixels across
    // The line runs along x + y = 9, so (4, 5) is on it and the next two points are its neighbours
    // left and right. (1, 1) is far from the band and must keep the red of the first line.
    EXPECT_EQ(diag.colourAt(4, 5), kBlue);
    EXPECT_EQ(diag.colourAt(3, 5), kBlue);
    EXPECT_EQ(diag.colourAt(5, 5), kBlue);
    EXPECT_EQ(diag.colourAt(1, 1), kRed);
}

} // namespace
