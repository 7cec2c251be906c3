// The program's linked-in resources: every bitmap id with its size and stored format, the key convention, the
// sounds; and the bitmap and pack formats they are stored in.
#include "protocol/Bytes.h"
#include "resources/Artwork.h"
#include "resources/EmbeddedResources.h"
#include "ui/graphics/Dib.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/graphics/Wave.h"

#include <gtest/gtest.h>

namespace {

using ui::PixelFormat;

// One bitmap's expected header; rows stored as Rgb565 have their colour masks checked as well.
struct Expected {
    int id;
    int width;
    int height;
    PixelFormat format;
};

// Sizes and formats the screens rely on.
const Expected kFixed[] = {
    {167, 320, 240, PixelFormat::Indexed8}, {189, 320, 240, PixelFormat::Rgb565},
    {193, 320, 240, PixelFormat::Rgb565},   {170, 80, 40, PixelFormat::Indexed8},
    {171, 80, 40, PixelFormat::Indexed8},   {172, 94, 52, PixelFormat::Indexed8},
    {173, 94, 52, PixelFormat::Indexed8},   {228, 233, 36, PixelFormat::Rgb565},
    {229, 233, 36, PixelFormat::Rgb565},    {230, 50, 50, PixelFormat::Rgb565},
    {231, 50, 50, PixelFormat::Rgb565},     {232, 50, 50, PixelFormat::Rgb565},
    {233, 50, 50, PixelFormat::Rgb565},     {218, 36, 36, PixelFormat::Rgb565},
    {219, 36, 36, PixelFormat::Rgb565},     {247, 36, 36, PixelFormat::Rgb24},
    {248, 36, 36, PixelFormat::Rgb24},      {249, 36, 36, PixelFormat::Rgb24},
    {250, 36, 36, PixelFormat::Rgb24},      {251, 36, 36, PixelFormat::Rgb24},
    {252, 36, 36, PixelFormat::Rgb24},      {254, 36, 36, PixelFormat::Rgb24},
    {163, 233, 36, PixelFormat::Rgb565},    {277, 233, 36, PixelFormat::Rgb565},
    {268, 187, 36, PixelFormat::Rgb565},    {276, 137, 33, PixelFormat::Rgb565},
    {271, 190, 36, PixelFormat::Rgb565},    {272, 190, 36, PixelFormat::Rgb565},
    {279, 190, 36, PixelFormat::Rgb565},    {280, 190, 36, PixelFormat::Rgb565},
    {281, 110, 36, PixelFormat::Rgb565},    {282, 110, 36, PixelFormat::Rgb565},
    {182, 181, 36, PixelFormat::Rgb565},    {183, 181, 36, PixelFormat::Rgb565},
    {184, 92, 50, PixelFormat::Rgb565},     {185, 92, 50, PixelFormat::Rgb565},
    {186, 92, 50, PixelFormat::Rgb565},     {187, 92, 50, PixelFormat::Rgb565},
    {210, 50, 27, PixelFormat::Rgb565},     {211, 50, 27, PixelFormat::Rgb565},
    {212, 50, 27, PixelFormat::Rgb565},     {213, 50, 27, PixelFormat::Rgb565},
    {243, 80, 40, PixelFormat::Rgb565},     {244, 80, 40, PixelFormat::Rgb565},
    {226, 173, 186, PixelFormat::Rgb565},   {225, 111, 130, PixelFormat::Rgb565},
    {217, 42, 16, PixelFormat::Rgb565},     {283, 47, 12, PixelFormat::Rgb565},
    {284, 47, 12, PixelFormat::Rgb565},     {285, 24, 24, PixelFormat::Rgb565},
    {286, 24, 24, PixelFormat::Rgb565},     {287, 24, 24, PixelFormat::Rgb565},
    {239, 25, 25, PixelFormat::Rgb565},     {241, 25, 25, PixelFormat::Rgb565},
    {202, 25, 25, PixelFormat::Rgb565},     {203, 25, 25, PixelFormat::Rgb565},
    {242, 148, 50, PixelFormat::Rgb565},    {201, 41, 15, PixelFormat::Rgb565},
    {207, 268, 25, PixelFormat::Rgb565},    {209, 268, 25, PixelFormat::Rgb565},
};

// Ids whose size follows from the screens that use them.
const int kOthers[] = {194, 195, 196, 197, 198, 199, 200, 204, 205, 214, 215, 216, 224, 234, 235, 236,
                       237, 255, 256, 257, 258, 259, 260, 261, 262, 265, 266, 267, 273, 274, 275};

class EmbeddedResources : public ::testing::Test {
protected:
    ui::ResourceStore store{resources::embeddedPack()};
};

// Checks the stored header first and then the decoded bitmap, since a header can be readable while
// the pixels are not. The ASSERTs come before the dereferences they protect.
TEST_F(EmbeddedResources, EveryBitmapHasItsSizeAndStoredFormat) {
    ASSERT_TRUE(store.valid());
    for (const auto& e : kFixed) {
        const auto info = store.bitmapInfo(e.id);
        ASSERT_TRUE(info) << e.id;
        EXPECT_EQ(info->width, e.width) << e.id;
        EXPECT_EQ(info->height, e.height) << e.id;
        EXPECT_EQ(info->format(), e.format) << e.id;
        if (e.format == PixelFormat::Rgb565) {
            // 5 bits of red, 6 of green and 5 of blue. A 16-bit DIB may also use 5-5-5 masks,
            // which parseDib() refuses (see RejectsWhatCannotBeDrawn).
            EXPECT_EQ(info->masks, (std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F})) << e.id;
        }
        const ui::Bitmap* b = store.bitmap(e.id);
        ASSERT_NE(b, nullptr) << e.id;
        EXPECT_EQ(b->width(), e.width) << e.id;
    }
    // For these ids the test fixes the format and asks just for a width above zero.
    for (int id : kOthers) {
        const auto info = store.bitmapInfo(id);
        ASSERT_TRUE(info) << id;
        EXPECT_EQ(info->format(), PixelFormat::Rgb565) << id;
        EXPECT_GT(info->width, 0);
    }
}

// The catalogue's keyed flag decides which rule a bitmap must meet. Art without a key may not
// contain magenta anywhere, not just in its corner.
TEST_F(EmbeddedResources, KeyedArtHasMagentaAtTheTopLeftAndBackgroundsHaveNone) {
    for (const auto& spec : resources::bitmapCatalogue()) {
        const ui::Bitmap* b = store.bitmap(spec.id);
        ASSERT_NE(b, nullptr) << spec.id;
        if (spec.keyed) {
            EXPECT_EQ(b->keyColour(), ui::kMagenta) << spec.id;
            // Something is drawn, not just the key.
            int drawn = 0;
            for (auto p : b->pixels())
                drawn += p != ui::pixelFromColour(ui::kMagenta);
            // More than a sixth of the area must differ from the key: for a 36 by 36 icon that is
            // 1296 / 6 = 216, so at least 217 pixels.
            EXPECT_GT(drawn, b->width() * b->height() / 6) << spec.id;
        } else {
            // ASSERT stops at the first bad pixel; EXPECT could report up to 76800 failures for
            // one 320 by 240 background.
            for (auto p : b->pixels())
                ASSERT_NE(p, ui::pixelFromColour(ui::kMagenta)) << spec.id;
        }
    }
    // The level bars are keyed magenta as the power bar's drawing expects.
    EXPECT_EQ(store.bitmap(283)->keyColour(), ui::kMagenta);
}

// Compares two points of the same column, near the top and near the bottom, so a flat fill fails;
// the middle must not be black.
TEST_F(EmbeddedResources, TheBackgroundsAreGreyGradientsNotFlat) {
    for (int id : {167, 189, 193}) {
        const ui::Bitmap* b = store.bitmap(id);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->colourAt(160, 5), b->colourAt(160, 230)) << id;
        EXPECT_NE(b->colourAt(160, 120), ui::kBlack) << id;
    }
}

TEST_F(EmbeddedResources, TheFourSoundsHaveTheirFormats) {
    struct Sound {
        int id;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    for (const auto& s :
         {Sound{132, 22050, 16}, Sound{238, 44100, 16}, Sound{240, 44100, 16}, Sound{245, 11025, 8}}) {
        const auto wave = ui::parseWave(store.sound(s.id));
        ASSERT_TRUE(wave) << s.id;
        EXPECT_EQ(wave->sampleRate, s.rate) << s.id;
        EXPECT_EQ(wave->bitsPerSample, s.bits) << s.id;
        EXPECT_EQ(wave->channels, 1) << s.id;
        // samples holds bytes, so the rate is multiplied by the bytes per sample: 22050 * 16 / 8 /
        // 100 = 441 bytes are 10 ms of sound 132.
        EXPECT_GT(wave->samples.size(), s.rate * s.bits / 8 / 100) << "at least 10 ms: " << s.id;
    }
    // The click is short enough not to hide the next touch.
    EXPECT_LT(ui::parseWave(store.sound(132))->samples.size(), 22050u * 2 / 10);
    EXPECT_TRUE(store.sound(999).empty());
}

TEST_F(EmbeddedResources, TheAlarmLoopsWithoutAJump) {
    const auto wave = ui::parseWave(store.sound(245));
    ASSERT_TRUE(wave);
    // With a tolerance of 6 the first and last sample must lie between 122 and 134, so the step
    // where the loop joins is at most 12.
    const auto& s = wave->samples;
    // 8-bit PCM is unsigned around 128; both ends sit near silence, so the loop joins without a click.
    EXPECT_NEAR(int(s.front()), 128, 6);
    EXPECT_NEAR(int(s.back()), 128, 6);
}

// Two levels of failure: a broken pack makes the whole store invalid, while a broken entry in a
// sound pack costs that one bitmap. Either way the caller gets a null pointer.
TEST(ResourceStoreTest, UnknownIdsAndMalformedPacksYieldNothing) {
    const std::vector<std::uint8_t> garbage{'T', 'V', 'R', 'S', 1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    ui::ResourceStore bad(garbage);
    EXPECT_FALSE(bad.valid());
    EXPECT_EQ(bad.bitmap(167), nullptr);

    // An entry pointing past the end of the pack.
    auto pack = ui::buildResourcePack({{ui::ResourceKind::Bitmap, 7, {}}});
    // Entry 0 starts after the 12-byte header and has its size 12 bytes in. The entry was built
    // without data, so a size with 0xFF in it reaches past the end.
    pack[12 + 12] = 0xFF; // size of entry 0
    EXPECT_FALSE(ui::parseResourcePack(pack));

    // A bitmap entry that is not a drawable DIB: present, but no bitmap.
    const std::vector<std::uint8_t> notDib(10, 0);
    const auto odd = ui::buildResourcePack({{ui::ResourceKind::Bitmap, 5, notDib}});
    ui::ResourceStore store(odd);
    EXPECT_TRUE(store.valid());
    EXPECT_EQ(store.bitmap(5), nullptr);
    EXPECT_EQ(store.bitmap(6), nullptr);
}

// The width of 13 makes row padding matter: rows of 13, 26 and 39 bytes must grow to 16, 28 and
// 40, while 52 bytes at 32 bits already fit. The coloured pixels sit at places that a flipped or
// skewed image would move.
TEST(DibTest, RoundTripsInEveryStoredFormat) {
    ui::Bitmap src(13, 3, ui::kWhite);
    // The colours have channels at full or zero strength, which 5 or 6 bits hold without loss, so
    // even Rgb565 must give back equal pixels.
    src.setColourAt(0, 0, ui::kMagenta);
    src.setColourAt(12, 2, ui::rgb(255, 0, 0));
    src.setColourAt(5, 1, ui::rgb(0, 0, 255));
    for (auto f : {PixelFormat::Indexed8, PixelFormat::Rgb565, PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        const auto bytes = ui::encodeDib(src, f);
        const auto info = ui::parseDib(bytes);
        ASSERT_TRUE(info) << int(f);
        // In a DIB a positive height means that the bottom row comes first.
        EXPECT_EQ(info->height, 3) << "stored bottom-up";
        EXPECT_EQ(info->stride % 4, 0u);
        ui::Bitmap back;
        ASSERT_TRUE(ui::decodeDib(bytes, back));
        EXPECT_EQ(back.pixels(), src.pixels()) << int(f);
        EXPECT_EQ(back.sourceFormat(), f);
    }
}

// The gradient has about 1600 distinct colours for a palette of at most 256, so encoding to
// Indexed8 has to merge some. The key must come through unchanged, and no other pixel may turn
// into it, or it would be treated as the key when drawn.
TEST(DibTest, MoreThan256ColoursAreReducedAroundAnExactKey) {
    ui::Bitmap src(40, 40);
    // The largest channel value is 39 * 6 = 234, so the casts to a byte lose nothing.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            src.setColourAt(x, y, ui::rgb(std::uint8_t(x * 6), std::uint8_t(y * 6), 90));
    src.setColourAt(0, 0, ui::kMagenta);
    ui::Bitmap back;
    ASSERT_TRUE(ui::decodeDib(ui::encodeDib(src, PixelFormat::Indexed8), back));
    EXPECT_EQ(back.keyColour(), ui::kMagenta);
    // Starts at x = 1 in the first row, since (0, 0) holds the key itself.
    for (int y = 0; y < 40; ++y)
        for (int x = (y == 0 ? 1 : 0); x < 40; ++x) {
            const ui::Colour a = src.colourAt(x, y), b = back.colourAt(x, y);
            ASSERT_NE(b, ui::kMagenta);
            // Red and green may be off by 30 together, five steps of the gradient; blue is the
            // same everywhere in the source and is not compared.
            EXPECT_LE(std::abs(int(ui::redOf(a)) - int(ui::redOf(b))) +
                          std::abs(int(ui::greenOf(a)) - int(ui::greenOf(b))),
                      30);
        }
}

TEST(DibTest, RejectsWhatCannotBeDrawn) {
    const auto good = ui::encodeDib(ui::Bitmap(4, 4), PixelFormat::Rgb565);
    // Returns a copy of the good DIB with one little-endian field overwritten, so each such case
    // differs from it in a single field: 100000 at offset 4 is written as A0 86 01 00.
    auto with = [&](std::size_t at, std::uint32_t value, int bytes) {
        auto d = good;
        for (int i = 0; i < bytes; ++i)
            d[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return d;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // Offsets 4, 14 and 16 are the width, bit count and compression fields of the 40-byte header,
    // and the masks follow at 40. Thus 39 bytes are one short of a header, 0x7C00 is the red mask
    // of 5-5-5, and compression 0 means that no masks are stored.
    const Case cases[] = {
        {"truncated pixels", {good.begin(), good.end() - 1}},
        {"shorter than a header", {good.begin(), good.begin() + 39}},
        {"4 bits per pixel", with(14, 4, 2)},
        {"zero width", with(4, 0, 4)},
        {"huge width", with(4, 100000, 4)},
        {"other colour masks", with(40, 0x7C00, 4)},
        {"compressed 16-bit without masks", with(16, 0, 4)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ui::parseDib(c.data)) << c.name;
    // The unchanged DIB must parse, which shows that the cases above fail because of their change
    // and not because of the base image.
    EXPECT_TRUE(ui::parseDib(good));
}

} // namespace
