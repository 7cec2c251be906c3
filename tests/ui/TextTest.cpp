// Text placed and wrapped inside its rectangle by the format flags, with the UI's own fonts.
#include "ui/graphics/Canvas.h"
#include "ui/graphics/Font.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using ui::Bitmap;
using ui::Canvas;
using ui::Font;
using ui::FontWeight;
using ui::Rect;

// The smallest rectangle holding every pixel that is not white.
std::optional<Rect> ink(const Bitmap& b) {
    // Stays empty while only white is seen. Right and bottom are exclusive: one dark pixel at (3,
    // 4) gives {3, 4, 4, 5}.
    std::optional<Rect> r;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.colourAt(x, y) != ui::kWhite)
                r = r ? r->unite(Rect{x, y, x + 1, y + 1}) : Rect{x, y, x + 1, y + 1};
    return r;
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts.ok()) << "Liberation Sans is not installed"; }
    // Draws on a fresh 200×120 white bitmap and returns the bounds of the ink. Nothing drawn gives
    // a default Rect, so tests that measure ink should check empty() first.
    Rect draw(std::string_view text, const Rect& box, unsigned format, Font font = {14, FontWeight::Bold}) {
        Bitmap b(200, 120, ui::kWhite);
        Canvas dc(b, &fonts);
        dc.drawText(text, box, font, ui::kBlack, format);
        const auto r = ink(b);
        return r.value_or(Rect{});
    }
    ui::FontLibrary fonts;
};

TEST_F(TextTest, FormatFlagsPlaceTheTextInsideItsRectangle) {
    const Rect box{20, 10, 180, 110}; // 160 × 100
    struct Case {
        unsigned format;
        bool centredH;
        bool centredV;
    };
    // These are all the sums of 1, 4 and 32: bit 1 centres across, bit 4 centres down, and 32
    // moves nothing here. So 37 = 32 + 4 + 1 expects both.
    const Case cases[] = {{0, false, false},  {1, true, false},  {4, false, true},  {5, true, true},
                          {32, false, false}, {33, true, false}, {36, false, true}, {37, true, true}};
    for (const auto& c : cases) {
        const Rect r = draw("ОК 25°C", box, c.format);
        ASSERT_FALSE(r.empty()) << c.format;
        EXPECT_EQ(box.intersect(r), r) << c.format;
        // Centred ink leaves nearly equal gaps on both sides. Ink 61 pixels wide in the 160-pixel
        // box leaves 99, so gaps of 49 and 50 pass.
        const int left = r.left - box.left, right = box.right - r.right;
        const int top = r.top - box.top, bottom = box.bottom - r.bottom;
        if (c.centredH)
            EXPECT_LE(std::abs(left - right), 3) << c.format;
        else
            EXPECT_LE(left, 2) << c.format;
        if (c.centredV)
            EXPECT_LE(std::abs(top - bottom), 6) << c.format;
        else
            EXPECT_LE(top, 6) << c.format;
    }
}

TEST_F(TextTest, WordWrapBreaksAtSpacesToFitTheWidth) {
    const Rect narrow{10, 10, 110, 110};
    const std::string_view text = "СНИЖАТЬ ЯРКОСТЬ ПРИ ПРОСТОЕ ПАНЕЛИ";
    const Rect oneLine = draw(text, narrow, 0);
    const Rect wrapped = draw(text, narrow, 16);
    const Rect centred = draw(text, narrow, 17);
    const int lineHeight = fonts.metrics({14, FontWeight::Bold}).lineHeight();
    // Unwrapped, the line runs to the clip; wrapped, it takes several lines, none wider than the box.
    EXPECT_EQ(oneLine.right, narrow.right);
    EXPECT_LT(oneLine.height(), lineHeight + 2);
    // One line of these capitals is shorter than lineHeight, so two lines spaced that far apart
    // would still fall short of twice it; passing takes at least three lines.
    EXPECT_GE(wrapped.height(), 2 * lineHeight);
    EXPECT_LE(wrapped.right, narrow.right);
    EXPECT_EQ(narrow.intersect(centred), centred);
    EXPECT_GT(centred.left, wrapped.left); // the short lines move to the middle
}

TEST_F(TextTest, LineBreaksInTheTextBreakLinesUnlessSingleLine) {
    const Rect box{10, 10, 190, 110};
    const int lineHeight = fonts.metrics({12, FontWeight::Bold}).lineHeight();
    for (std::string_view text : {"8:00\n11:00", "8:00\r11:00", "8:00\r\n11:00"}) {
        const Rect two = draw(text, box, 0, {12, FontWeight::Bold});
        const Rect one = draw(text, box, 32, {12, FontWeight::Bold});
        // A second line puts its digits a full line lower, so the ink grows taller than
        // lineHeight; with 32 both times stay side by side.
        EXPECT_GT(two.height(), lineHeight) << text;
        EXPECT_LT(one.height(), lineHeight) << text;
        EXPECT_GT(one.width(), two.width()) << text;
    }
}

TEST_F(TextTest, TextNeverSpillsOutOfItsRectangle) {
    const Rect tiny{50, 50, 70, 58};
    for (unsigned format : {0u, 1u, 5u, 16u, 17u, 21u, 37u}) {
        const Rect r = draw("ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", tiny, format, {20, FontWeight::Bold});
        EXPECT_EQ(tiny.intersect(r), r) << format;
    }
    // Drawing nothing would also leave no ink outside the box, so this makes sure some of the text
    // shows.
    EXPECT_FALSE(draw("ТЕМПЕРАТУРА", tiny, 5, {20, FontWeight::Bold}).empty());
}

TEST_F(TextTest, CyrillicAndSizesRender) {
    Rect previous{};
    // Sizes go up so that each height can be compared with the one before. For size 13 the ink has
    // to be 7 to 15 pixels high: 13 * 6 / 10 rounds down to 7.
    for (int size : {10, 11, 12, 13, 14, 16, 20, 26, 32, 36, 50, 60}) {
        const Rect r = draw("Ж", {0, 0, 200, 120}, 0, {size, FontWeight::Bold});
        ASSERT_FALSE(r.empty()) << size;
        EXPECT_GE(r.height(), previous.height()) << size;
        EXPECT_LE(r.height(), size + 2) << "the size is the character height: " << size;
        EXPECT_GE(r.height(), size * 6 / 10) << size;
        previous = r;
    }
    // Bold is heavier than normal weight at the same size.
    auto inkCount = [&](FontWeight w) {
        Bitmap b(100, 40, ui::kWhite);
        Canvas dc(b, &fonts);
        dc.drawText("ДАННЫЕ", {0, 0, 100, 40}, {10, w}, ui::kBlack, 0);
        int n = 0;
        for (auto p : b.pixels())
            n += p != ui::pixelFromColour(ui::kWhite);
        return n;
    };
    EXPECT_GT(inkCount(FontWeight::Bold), inkCount(FontWeight::Normal));
}

TEST_F(TextTest, TheGlyphCacheStaysWithinItsBound) {
    // Asks for 300 more distinct code points than the cache holds, all in one font, so it has to
    // evict.
    for (char32_t cp = 0x20; cp < 0x20 + ui::FontLibrary::kGlyphCacheCapacity + 300; ++cp)
        fonts.glyph({12, FontWeight::Bold}, cp);
    EXPECT_EQ(fonts.cachedGlyphs(), ui::FontLibrary::kGlyphCacheCapacity);
    // Evicted glyphs come back on demand.
    ASSERT_NE(fonts.glyph({12, FontWeight::Bold}, U'A'), nullptr);
    EXPECT_GT(fonts.glyph({12, FontWeight::Bold}, U'A')->advance, 0);
}

TEST_F(TextTest, TheTextSinkSeesEachTextWithItsWindowRectangle) {
    struct Sink : ui::TextSink {
        std::vector<std::pair<Rect, std::string>> seen;
        void textDrawn(const Rect& r, std::string_view t) override { seen.push_back({r, std::string(t)}); }
    } sink;
    Bitmap b(100, 100, ui::kWhite);
    Canvas dc(b, &fonts);
    dc.setTextSink(&sink);
    // The sink gets window coordinates: {1, 2, 51, 22} moved by (30, 40) is {31, 42, 81, 62}. The
    // second text lands at x = 230, beyond the 100-pixel bitmap.
    dc.translate(30, 40);
    dc.drawText("МЕНЮ", {1, 2, 51, 22}, {12, FontWeight::Bold}, ui::kBlack, 5);
    dc.drawText("hidden", {200, 200, 260, 220}, {12, FontWeight::Bold}, ui::kBlack, 5); // fully clipped
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].first, (Rect{31, 42, 81, 62}));
    EXPECT_EQ(sink.seen[0].second, "МЕНЮ");
}

TEST(Utf8Test, MalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(ui::decodeUtf8("Ж°C"), std::u32string(U"Ж°C"));
    // 0xFF cannot start a sequence and becomes one U+FFFD. The literal is split because \xFFb
    // would be read as a single hex escape.
    EXPECT_EQ(ui::decodeUtf8("a\xFF"
                             "b"),
              std::u32string(U"a\uFFFDb"));
    EXPECT_EQ(ui::decodeUtf8("\xD0"), std::u32string(U"\uFFFD"));           // cut short
    // Decoded loosely these two bytes would give '/' (0x2F); instead each of them is replaced on
    // its own.
    EXPECT_EQ(ui::decodeUtf8("\xC0\xAF"), std::u32string(U"\uFFFD\uFFFD")); // overlong
}

} // namespace
