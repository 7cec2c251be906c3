// Value tiles: the value kinds, and a new value repainting only the value box.
#include "ui/widgets/ValueTile.h"

#include "KitFixture.h"

namespace {

TEST(TileValueFormat, EveryKindAsTheTilesShowIt) {
    struct Case {
        int kind;
        std::int32_t value;
        const char* text;
    };
    // Kinds 4 and 5 put a plus sign on positive values only, and kind 6 counts in tenths: 7 gives
    // 0.7 and 100 gives 10.0. The kinds outside 0 to 7 give an empty text.
    const Case cases[] = {
        {0, 21, "21°C"},  {0, -5, "-5°C"}, {1, 30, "30с"},    {2, 5, "5м"},  {3, 40, "40%"},  {4, 5, "+5%"},
        {4, 0, "0%"},     {4, -5, "-5%"},  {5, 3, "+3°C"},    {5, 0, "0°C"}, {5, -3, "-3°C"}, {6, 15, "1.5"},
        {6, 100, "10.0"}, {6, 7, "0.7"},   {7, 1234, "1234"}, {8, 1, ""},    {-1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::formatTileValue(c.kind, c.value), c.text) << "kind " << c.kind << " value " << c.value;
}

class ValueTileTest : public uitest::KitTest {
protected:
    // Ends with a full paint of the 320×240 window, so each test starts from a drawn frame; that
    // is why the value is set without a redraw of its own.
    void SetUp() override {
        KitTest::SetUp();
        tile = make<ui::ValueTile>();
        tile->setup(10, 40, 229, 228);
        tile->setKind(3);
        tile->setText("УРОВЕНЬ ЯРКОСТИ");
        tile->setValue(40, ui::Redraw::No);
        screen->listen(tile);
        h.app.invalidate({0, 0, 320, 240});
        h.app.dispatchPending();
    }
    ui::ValueTile* tile = nullptr;
};

TEST_F(ValueTileTest, RectanglesComeFromTheTilesSize) {
    EXPECT_EQ(tile->rect(), (ui::Rect{10, 40, 243, 76}));
    // Both boxes are in the tile's own coordinates. The value box stays 6 pixels clear of the top,
    // bottom and right edges of the 233×36 tile: 233 - 227 = 6.
    EXPECT_EQ(tile->captionRect(), (ui::Rect{0, 0, 186, 36}));
    EXPECT_EQ(tile->valueRect(), (ui::Rect{186, 6, 227, 30}));
    EXPECT_EQ(tile->valueRect().width(), 41);
    EXPECT_EQ(tile->valueRect().height(), 24);
}

TEST_F(ValueTileTest, ANewValueRepaintsOnlyTheValueBox) {
    const ui::Bitmap before = h.app.windowPixels();
    tile->setValue(100, ui::Redraw::Yes);
    // Moved into window coordinates to match the pixels read below: {186, 6, 227, 30} plus (10,
    // 40) is {196, 46, 237, 70}.
    const ui::Rect box = tile->valueRect().offset(tile->rect().topLeft());
    int changedInside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool changed = h.app.windowPixels().colourAt(x, y) != before.colourAt(x, y);
            if (box.contains({x, y}))
                changedInside += changed;
            else
                ASSERT_FALSE(changed) << "outside the value box at " << x << "," << y;
        }
    // Without this a tile that repainted nothing would pass the loop above.
    EXPECT_GT(changedInside, 0);
    EXPECT_FALSE(h.app.paintPending()) << "no full-frame repaint for a value";
    // The box holds what a full paint of the new value draws.
    const ui::Bitmap partial = h.app.windowPixels();
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            ASSERT_EQ(partial.colourAt(x, y), h.at(x, y)) << x << "," << y;
    tile->setNoValue(ui::Redraw::No);
    EXPECT_EQ(tile->valueText(), "--");
}

TEST_F(ValueTileTest, APressSelectsWithoutTogglingAndTellsTheParent) {
    tap(centre(*tile));
    tap(centre(*tile));
    EXPECT_TRUE(tile->checked()) << "a second press does not deselect";
    // The second press still calls the parent, though the selection does not change.
    EXPECT_EQ(screen->calls.size(), 2u);
    EXPECT_EQ(shows(*tile, 229, 228), 228);
}

} // namespace
