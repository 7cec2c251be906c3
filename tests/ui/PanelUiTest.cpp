// The UI as tevo's start-up builds it: the root screen, the touch click following EN_SOUNDPRESS.
#include "ui/PanelUi.h"

#include "resources/EmbeddedResources.h"
#include "support/TestContext.h"
#include "ui/widgets/Screen.h"

#include <gtest/gtest.h>

namespace {

using Event = platform::RecordingSoundService::Event;
using Kind = platform::RecordingSoundService::Kind;
// As large as the window, 320 by 240, so the two can be compared pixel by pixel.
constexpr std::int32_t kMainBackground = 167;

// The members are declared in the order they depend on each other: panel is built from the context
// and the store, so it comes last and is destroyed first.
class PanelUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs, so
        // shutdown() must cope with a window that was not created.
        ASSERT_TRUE(panel.createWindow(error)) << error;
        // A bare root screen with the main screen's background, as the panel's start-up puts one first.
        panel.window().setRoot(std::make_unique<ui::Screen>(&panel.window()))->setBackground(kMainBackground);
        panel.window().dispatchPending();
    }
    void TearDown() override { panel.shutdown(); }

    testsupport::TestContext t;
    ui::ResourceStore store{resources::embeddedPack()};
    ui::PanelUi panel{t.ctx, store, {ui::DisplayKind::Headless, 1, {}}};
};

TEST_F(PanelUiTest, TheRootScreenShowsTheMainBackground) {
    ASSERT_EQ(panel.window().screenCount(), 1u);
    EXPECT_EQ(panel.window().windowPixels().pixels(), store.bitmap(kMainBackground)->pixels());
}

// Two touches down with one release between them must count 2, so a release does not wake the
// backlight.
TEST_F(PanelUiTest, EveryTouchDownWakesTheBacklight) {
    struct Counting final : platform::BacklightService {
        bool adjustable() const override { return true; }
        void reload() override {}
        void touched() override { ++touches; }
        int touches = 0;
    } backlight;
    // The context keeps a pointer to a local object, so it has to be reset before the test
    // returns; TearDown shuts the panel down after that.
    t.ctx.setBacklight(&backlight);
    panel.window().touchDown({10, 10});
    panel.window().touchUp({10, 10});
    panel.window().touchDown({300, 230}); // on nothing in particular
    EXPECT_EQ(backlight.touches, 2);
    t.ctx.setBacklight(nullptr);
}

// The setting is changed while the window is up, so it has to be read at the touch itself. With it
// on, two touches down and one release give two clicks: the release is silent.
TEST_F(PanelUiTest, TheTouchClickFollowsTheSettingAtEveryTouch) {
    const Event click{Kind::PlayIfIdle, ui::kTouchSoundId, platform::SoundMode::Once, 0};
    t.ctx.settings.user.EN_SOUNDPRESS = 0;
    panel.window().touchDown({10, 10});
    panel.window().touchUp({10, 10});
    EXPECT_TRUE(t.sound.events().empty());
    t.ctx.settings.user.EN_SOUNDPRESS = 1;
    panel.window().touchDown({10, 10});
    panel.window().touchUp({10, 10});
    panel.window().touchDown({300, 200});
    EXPECT_EQ(t.sound.events(), (std::vector<Event>{click, click}));
}

// Uses no fixture, because PanelUiTest's SetUp requires createWindow() to succeed. The error has
// to contain the path that could not be opened, and shutdown() is called even though creation
// failed.
TEST(PanelUiOpen, AnAutomationSocketThatCannotOpenIsReported) {
    testsupport::TestContext t;
    ui::ResourceStore store(resources::embeddedPack());
    ui::PanelUi panel(t.ctx, store, {ui::DisplayKind::Headless, 1, "/nonexistent-dir/panel.sock"});
    std::string error;
    EXPECT_FALSE(panel.createWindow(error));
    EXPECT_NE(error.find("/nonexistent-dir/panel.sock"), std::string::npos) << error;
    panel.shutdown();
}

} // namespace
