// The backlight and touch sound dialogs, pushed directly and driven by touches.
#include "screens/DisplayDialogs.h"

#include "runtime/Backlight.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <gtest/gtest.h>

namespace {

// Says that the backlight is adjustable and counts the reloads, so that a test can tell a real
// change of level from a touch that changed nothing.
struct CountingBacklight final : platform::BacklightService {
    bool adjustable() const override { return true; }
    void reload() override { ++reloads; }
    void touched() override {}
    int reloads = 0;
};

class DisplayDialogsTest : public ::testing::Test {
protected:
    // The configuration directory is a fresh temporary one, so a user.cfg in it comes from the
    // dialog under test. The plain root screen is what must be on top again once a dialog closes.
    void SetUp() override {
        t.ctx.configDir = dir.path();
        t.ctx.setBacklight(&backlight);
        t.keyValues.createKey(platform::kBacklightKey);
        root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app));
    }
    // h is declared first and so destroyed last. Shutting the app down here comes before the
    // context and the backlight that its dialogs work with are gone.
    void TearDown() override { h.app.shutdown(); }

    // Touches the middle of the widget: its own rectangle is moved to window coordinates, so 100 x
    // 40 at (10, 20) is touched at (60, 40). Press and release are at the same point, and what
    // they leave pending is worked off before returning.
    void tap(const ui::Widget* w) {
        const ui::Rect r = w->toWindow({0, 0, w->width(), w->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    std::uint32_t driverLevel() {
        return t.keyValues.readNumber(platform::kBacklightKey, platform::kBacklightLevelValue).value_or(0);
    }
    // Tells only that the file exists. Once a test has saved, this stays true, so checks for "not
    // saved" have to come first.
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // Puts the values into the settings before the dialog is built, since it shows what it finds
    // there. This writes no file.
    screens::BacklightDialog* openBacklight(std::int32_t level, std::int32_t dim) {
        t.ctx.settings.user.BL_LEVEL = level;
        t.ctx.settings.user.EN_BL_OFF = dim;
        auto* d = h.app.push(std::make_unique<screens::BacklightDialog>(&h.app, t.ctx));
        h.app.dispatchPending();
        return d;
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    testsupport::TempDir dir;
    CountingBacklight backlight;
    ui::Screen* root = nullptr;
};

TEST_F(DisplayDialogsTest, AnOddLevelShowsTheStepBelowAndCancelPutsItBack) {
    // 45 is shown as 40, and plus goes on from there to 50, not 55.
    auto* d = openBacklight(45, 1);
    EXPECT_EQ(d->levelTile()->valueText(), "40%");
    EXPECT_TRUE(d->levelTile()->checked());
    EXPECT_TRUE(d->dimCheckBox()->checked());
    tap(d->plusButton());
    EXPECT_EQ(d->levelTile()->valueText(), "50%");
    EXPECT_EQ(driverLevel(), 325u) << "the change is shown on the screen at once";
    tap(d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(driverLevel(), 244u);
    // Cancel returns to the rounded 40 the dialog opened with, not to the 45 from before.
    EXPECT_EQ(t.ctx.settings.user.BL_LEVEL, 40);
    EXPECT_FALSE(saved());
}

TEST_F(DisplayDialogsTest, PlusAndMinusStopAtTheLimits) {
    struct Case {
        std::int32_t start;
        bool plus;
        std::int32_t after;
    };
    // A start of 5 is rounded down to 0, and plus then gives 10. The rows starting at 100 and at
    // 10 push against a limit and stay there.
    const Case cases[] = {{100, true, 100}, {90, true, 100}, {10, false, 10}, {20, false, 10}, {5, true, 10}};
    for (const auto& c : cases) {
        auto* d = openBacklight(c.start, 0);
        // Taken after opening, so that only the touch is counted.
        const int reloads = backlight.reloads;
        tap(c.plus ? d->plusButton() : d->minusButton());
        EXPECT_EQ(t.ctx.settings.user.BL_LEVEL, c.after) << c.start << (c.plus ? " plus" : " minus");
        // The level the touch starts from is the start rounded down to tens. From 90 plus gives
        // 100, one reload; from 100 it stays at 100, none.
        EXPECT_EQ(backlight.reloads - reloads, c.after == c.start - c.start % 10 ? 0 : 1);
        tap(d->cancelButton());
    }
}

TEST_F(DisplayDialogsTest, OkWithoutAChangeSavesNothing) {
    auto* d = openBacklight(60, 1);
    tap(d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_FALSE(saved());
    // 60 is already a full step, so neither opening nor "ОК" has a reason to reload.
    EXPECT_EQ(backlight.reloads, 0);
}

TEST_F(DisplayDialogsTest, OkKeepsTheLevelAndTheIdleDimmingAndSaves) {
    auto* d = openBacklight(60, 1);
    tap(d->minusButton());
    // The caption beside the check box toggles it.
    tap(d->children()[3]);
    EXPECT_FALSE(d->dimCheckBox()->checked());
    tap(d->okButton());
    EXPECT_EQ(t.ctx.settings.user.BL_LEVEL, 50);
    EXPECT_EQ(t.ctx.settings.user.EN_BL_OFF, 0);
    // Switching the dimming off appears in the driver's key as a timeout of 0. The value must
    // really be there: an empty result does not equal 0.
    EXPECT_EQ(t.keyValues.readNumber(platform::kBacklightKey, platform::kBacklightTimeoutValue), 0u);
    EXPECT_EQ(driverLevel(), 325u);
    EXPECT_TRUE(saved());
}

// Three rounds: "ОК" without a change, a change cancelled, a change kept. The one that saves has
// to be last, because saved() cannot go back to false.
TEST_F(DisplayDialogsTest, TheTouchSoundDialogStoresOnlyAChange) {
    t.ctx.settings.user.EN_SOUNDPRESS = 0;
    auto* d = h.app.push(std::make_unique<screens::TouchSoundDialog>(&h.app, t.ctx));
    EXPECT_FALSE(d->soundCheckBox()->checked());
    tap(d->okButton());
    EXPECT_FALSE(saved());

    // A new dialog for each round; the earlier pointer must not be used once its dialog has
    // closed.
    d = h.app.push(std::make_unique<screens::TouchSoundDialog>(&h.app, t.ctx));
    tap(d->soundCheckBox());
    tap(d->cancelButton());
    EXPECT_EQ(t.ctx.settings.user.EN_SOUNDPRESS, 0);
    EXPECT_FALSE(saved());

    d = h.app.push(std::make_unique<screens::TouchSoundDialog>(&h.app, t.ctx));
    tap(d->soundCheckBox());
    tap(d->okButton());
    EXPECT_EQ(t.ctx.settings.user.EN_SOUNDPRESS, 1);
    EXPECT_TRUE(saved());
    EXPECT_EQ(h.app.topScreen(), root);
}

TEST_F(DisplayDialogsTest, TheDialogsShowTheirTexts) {
    // The test sets no level, so the "50%" below comes from the level the context starts with.
    h.app.push(std::make_unique<screens::BacklightDialog>(&h.app, t.ctx));
    std::vector<std::string> texts;
    for (const auto& r : h.app.collectTexts())
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"ПОДСВЕТКА ЭКРАНА", "УРОВЕНЬ ЯРКОСТИ", "50%",
                                               "СНИЖАТЬ ЯРКОСТЬ\nПРИ ПРОСТОЕ", "ОК", "ОТМЕНА"}));
}

} // namespace
