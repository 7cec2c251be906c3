// Labels, value labels, pictures and state images, and restoring what lies behind through keyed ancestors.
#include "ui/widgets/Label.h"

#include "KitFixture.h"
#include "ui/widgets/Picture.h"

namespace {

using uitest::RecordingScreen;

TEST(ValueLabelText, PlainAndTemperatureModes) {
    struct Case {
        ui::ValueLabelMode mode;
        std::optional<std::int32_t> value;
        const char* text;
    };
    // In temperature mode 0x3FFF (16383) is the last value shown as a number; from 0x4000 on the
    // text is dashes, the same as for no value. A missing value in plain mode gives a single dash.
    const Case cases[] = {
        {ui::ValueLabelMode::Plain, 42, "42"},
        {ui::ValueLabelMode::Plain, -7, "-7"},
        {ui::ValueLabelMode::Plain, std::nullopt, "-"},
        {ui::ValueLabelMode::Temperature, 65, "65°C"},
        {ui::ValueLabelMode::Temperature, -12, "-12°C"},
        {ui::ValueLabelMode::Temperature, 0x3FFF, "16383°C"},
        {ui::ValueLabelMode::Temperature, 0x4000, "--°C"},
        {ui::ValueLabelMode::Temperature, 0x7FFF, "--°C"},
        {ui::ValueLabelMode::Temperature, std::nullopt, "--°C"},
    };
    for (const auto& c : cases) {
        // The formatter takes a pointer, with null for no value, so the number needs a variable
        // that lives through the call.
        const std::int32_t v = c.value.value_or(0);
        EXPECT_EQ(ui::formatValueLabel(c.mode, c.value ? &v : nullptr), c.text);
    }
}

class LabelTest : public uitest::KitTest {};

TEST_F(LabelTest, AValueLabelReadsItsSourceOnEveryPaint) {
    std::int32_t water = 55;
    auto* label = make<ui::ValueLabel>();
    label->setup(10, 10, 60, 20, 0, &water);
    label->setMode(ui::ValueLabelMode::Temperature);
    auto texts = h.app.collectTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "55°C");
    // The label was given the address of water, so changing the variable alone must change the
    // next text. 0x5000 is past 0x4000 and reads as dashes.
    water = 0x5000;
    texts = h.app.collectTexts();
    EXPECT_EQ(texts[0].text, "--°C");
}

TEST_F(LabelTest, AClickableLabelFiresOnReleaseUnlessDisabled) {
    auto* label = make<ui::Label>();
    // Width and height are passed as 0, so the 187×36 checked next can come only from bitmap 268.
    label->setup(56, 81, 0, 0, 268, "СНИЖАТЬ ЯРКОСТЬ\nПРИ ПРОСТОЕ");
    EXPECT_EQ(label->width(), 187) << "sized by its bitmap";
    EXPECT_EQ(label->height(), 36);
    h.app.touchDown(centre(*label));
    EXPECT_TRUE(screen->calls.empty());
    // A full press and release without a handler must pass quietly; the same tap counts once the
    // screen listens.
    h.app.touchUp(centre(*label));
    EXPECT_TRUE(screen->calls.empty()) << "no handler set";
    screen->listen(label);
    tap(centre(*label));
    EXPECT_EQ(screen->calls.size(), 1u);
    label->setEnabled(false);
    tap(centre(*label));
    EXPECT_EQ(screen->calls.size(), 1u);
}

// The boiler illustration is keyed over the main background; widgets on it must restore both, never the key.
class KeyedBackgroundTest : public uitest::KitTest {
protected:
    void SetUp() override {
        // The base SetUp creates the screen, so it has to run before the background is changed and
        // the illustration added.
        KitTest::SetUp();
        screen->setBackground(167);
        illustration = add(std::make_unique<ui::Widget>(&h.app, 130, 20, 173, 186));
        illustration->setBackground(226, ui::BackgroundMode::Keyed);
        art = h.resources.bitmap(226);
        bg = h.resources.bitmap(167);
        // A keyed-out pixel of the illustration and one of its own, near the top-left corner.
        for (int y = 0; y < 40 && (!keyed || !opaque); ++y)
            for (int x = 0; x < 40; ++x) {
                // Takes the first pixel of each kind in row order. Both lie in the top-left 40×40,
                // an area that the 80×40 picture and the 40×40 label of the tests below cover
                // completely.
                if (!keyed && art->colourAt(x, y) == art->keyColour())
                    keyed = ui::Point{x, y};
                if (!opaque && art->colourAt(x, y) != art->keyColour())
                    opaque = ui::Point{x, y};
            }
        // The tests dereference both points, so a bitmap without either kind of pixel in that
        // corner has to stop here.
        ASSERT_TRUE(keyed && opaque);
    }
    // What the window must show at an illustration-local point.
    ui::Colour expected(ui::Point p) const {
        const ui::Colour a = art->colourAt(p.x, p.y);
        // Where the illustration is keyed out, the screen's bitmap shows through. It starts at the
        // window's corner, so the illustration's offset (130, 20) is added: local (5, 3) reads
        // background pixel (135, 23).
        return a == art->keyColour() ? bg->colourAt(130 + p.x, 20 + p.y) : a;
    }
    ui::Widget* illustration = nullptr;
    const ui::Bitmap* art = nullptr;
    const ui::Bitmap* bg = nullptr;
    std::optional<ui::Point> keyed;
    std::optional<ui::Point> opaque;
};

TEST_F(KeyedBackgroundTest, HidingAWidgetRestoresTheKeyedAncestorAndWhatShowsThroughIt) {
    auto* cover = new ui::Picture(illustration);
    illustration->addChild(cover);
    cover->setBitmap(0, 0, 170); // 80×40, opaque over the corner
    // The cover has to be on screen first, otherwise the pixels would already be right before it
    // is hidden.
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    // No dispatch follows, so hiding must itself repaint the area before the pixels are read.
    cover->setVisible(false);
    for (ui::Point p : {*keyed, *opaque}) {
        EXPECT_EQ(h.at(130 + p.x, 20 + p.y), expected(p)) << p.x << "," << p.y;
        EXPECT_NE(h.at(130 + p.x, 20 + p.y), ui::kMagenta);
    }
    delete cover;
}

TEST_F(KeyedBackgroundTest, ALabelWithoutBitmapRedrawsOverWhatLiesBehind) {
    auto* label = new ui::Label(illustration);
    illustration->addChild(label);
    // With bitmap 0 and an empty text the label has nothing of its own to show, so the points must
    // look exactly as if it were not there.
    label->setup(0, 0, 40, 40, 0, "");
    label->drawNow();
    for (ui::Point p : {*keyed, *opaque})
        EXPECT_EQ(h.at(130 + p.x, 20 + p.y), expected(p)) << p.x << "," << p.y;
    delete label;
}

TEST_F(LabelTest, AStateImageIgnoresBadIndicesAndRedrawsOverItsBackground) {
    auto* icon = make<ui::StateImage>();
    // Two images make 0 and 1 the valid states, so 2 is the first index past the end.
    icon->setImages(100, 100, {202, 203});
    EXPECT_EQ(icon->width(), 25);
    icon->setState(1, ui::Redraw::Yes);
    EXPECT_EQ(icon->state(), 1u);
    EXPECT_EQ(shows(*icon, 202, 203), 203);
    icon->setState(2, ui::Redraw::Yes);
    EXPECT_EQ(icon->state(), 1u) << "out of range: ignored";
    icon->setState(0, ui::Redraw::Yes);
    // Going back to the first image must replace the pixel where the two differ; a leftover of
    // image 203 would show here.
    EXPECT_EQ(shows(*icon, 202, 203), 202);
}

} // namespace
