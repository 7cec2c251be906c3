// The push-button family: press feedback, when each one fires, the repeat and hold timing in virtual time,
// the alert tab's blink, and disabled controls.
#include "ui/widgets/Button.h"

#include "KitFixture.h"
#include "ui/widgets/AlertTab.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"

#include <tuple>
#include <utility>

namespace {

using Call = uitest::RecordingScreen::Call;
using uitest::RecordingScreen;

// Controls passed to screen->listen record their firings in screen->calls, with the control and
// the virtual time. shows reports which of two bitmaps the window displays over a control.
class ButtonTest : public uitest::KitTest {
protected:
    ui::Button* largeButton(int left = 113, int top = 175) {
        auto* b = make<ui::Button>();
        ui::styleDialogButton(*b, left, top, "ОК");
        screen->listen(b);
        return b;
    }
    // Holds a finger on w for ms of virtual time, then lifts it.
    void hold(const ui::Widget& w, std::int64_t ms) {
        const ui::Point p = centre(w);
        h.app.touchDown(p);
        h.advance(ms);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
};

TEST_F(ButtonTest, APressShowsAtOnceAndTheReleaseFiresOnce) {
    auto* b = largeButton();
    // The button was added to a screen that is already up, so the whole window is painted once
    // before its look can be compared.
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    EXPECT_EQ(shows(*b, 173, 172), 173);
    h.app.touchDown(centre(*b));
    EXPECT_TRUE(b->pressed());
    EXPECT_EQ(shows(*b, 173, 172), 172) << "the press is drawn without waiting for a paint";
    EXPECT_TRUE(screen->calls.empty()) << "nothing fires on the press";
    h.app.touchUp({centre(*b).x + 20, centre(*b).y}); // released elsewhere on the button
    EXPECT_EQ(screen->calls, (std::vector<Call>{{b, 0}}));
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(shows(*b, 173, 172), 173);
}

TEST_F(ButtonTest, ACancelledPressDoesNotFireAndAnUnsetHandlerIsNotCalled) {
    auto* b = largeButton();
    h.app.touchDown(centre(*b));
    b->cancelPress();
    h.app.touchUp(centre(*b));
    EXPECT_TRUE(screen->calls.empty());
    // This replaces the handler that listen set, so the tap below goes through a full press and
    // release with nothing to call.
    b->onClick(nullptr);
    tap(centre(*b));
    EXPECT_TRUE(screen->calls.empty());
}

TEST_F(ButtonTest, DisabledControlsIgnorePressesAndKeepTheirLook) {
    auto* button = largeButton(10, 10);
    auto* toggle = make<ui::ToggleButton>();
    toggle->setBitmaps(150, 10, 219, 218);
    screen->listen(toggle);
    auto* repeat = make<ui::RepeatButton>();
    repeat->setBitmaps(10, 100, 233, 230);
    screen->listen(repeat);
    auto* holdButton = make<ui::HoldButton>();
    holdButton->setBitmaps(100, 100, 233, 230);
    screen->listen(holdButton);
    auto* tab = make<ui::TabButton>();
    tab->setBitmaps(200, 100, 171, 170);
    screen->listen(tab);
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    for (ui::Control* c : std::vector<ui::Control*>{button, toggle, repeat, holdButton, tab}) {
        c->setEnabled(false);
        h.app.touchDown(centre(*c));
        // Six seconds would make an enabled RepeatButton fire many times and falls inside the
        // HoldButton's five to ten second window, so the silence below comes from
        // setEnabled(false) and not from too short a hold.
        h.advance(6000);
        h.app.touchUp(centre(*c));
        h.app.dispatchPending();
    }
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_EQ(h.app.timerCount(), 0u) << "no repeat or hold timer was started";
    EXPECT_FALSE(toggle->checked());
    EXPECT_FALSE(tab->checked());
    EXPECT_EQ(shows(*button, 173, 172), 173);
    EXPECT_EQ(shows(*toggle, 219, 218), 219);
}

TEST_F(ButtonTest, AToggleInvertsOnThePressAndTellsItsParent) {
    auto* box = make<ui::ToggleButton>();
    box->setBitmaps(10, 81, 219, 218);
    screen->listen(box);
    h.app.touchDown(centre(*box));
    EXPECT_TRUE(box->checked());
    EXPECT_EQ(shows(*box, 219, 218), 218);
    EXPECT_EQ(screen->calls.size(), 1u);
    box->cancelPress(); // a scrolling list cancelling the press must not uncheck it
    h.app.touchUp(centre(*box));
    EXPECT_TRUE(box->checked()) << "nothing happens on release";
    tap(centre(*box));
    EXPECT_FALSE(box->checked());
    EXPECT_EQ(screen->calls.size(), 2u);
    box->setToggles(false);
    tap(centre(*box));
    EXPECT_FALSE(box->checked());
    EXPECT_EQ(screen->calls.size(), 3u) << "a non-toggling box still reports the press";
}

TEST_F(ButtonTest, ATabStaysSelectedUntilItsOwnerClearsIt) {
    auto* tab = make<ui::TabButton>();
    tab->setBitmaps(0, 200, 171, 170);
    tab->setText("ИНФО");
    screen->listen(tab);
    tap(centre(*tab));
    EXPECT_TRUE(tab->checked());
    EXPECT_EQ(screen->calls.size(), 1u);
    EXPECT_EQ(shows(*tab, 171, 170), 170);
    tab->setChecked(false, ui::Redraw::Yes);
    EXPECT_EQ(shows(*tab, 171, 170), 171);
}

TEST_F(ButtonTest, RepeatFiresOnThePressThenAcceleratesWhileHeld) {
    auto* plus = make<ui::RepeatButton>();
    plus->setBitmaps(255, 47, 233, 230);
    screen->listen(plus);
    struct Case {
        std::int64_t holdMs;
        std::vector<std::int64_t> firesAt;
    };
    // The press fires at 0 and the first repeat comes at 700 ms. From there the gaps are 200, 190,
    // 180 and so on, 10 ms shorter each time. A hold of 1000 ms ends before 1090, and one of 2000
    // ms ends before 2020, which would follow 1890 by 130.
    const Case cases[] = {
        {400, {0}},
        {1000, {0, 700, 900}},
        {2000, {0, 700, 900, 1090, 1270, 1440, 1600, 1750, 1890}},
    };
    for (const auto& c : cases) {
        screen->calls.clear();
        // The virtual clock runs on from case to case, and the calls carry absolute times, so each
        // case is measured from its own touch-down.
        const std::int64_t start = h.clock.monotonicMs();
        hold(*plus, c.holdMs);
        std::vector<std::int64_t> at;
        for (const auto& call : screen->calls)
            at.push_back(call.atMs - start);
        EXPECT_EQ(at, c.firesAt) << "held " << c.holdMs << " ms";
        EXPECT_FALSE(h.app.timerRunning(plus)) << "the release stops the timer";
    }
    // Down at the shortest period the interval stays 60 ms.
    screen->calls.clear();
    // After the first repeat the gaps fall by 10 from 200 and reach 60 with the fifteenth: 700
    // plus their sum of 1950 is 2650 ms. A hold of 4000 ms is well past that, so the last two
    // calls lie in the steady stretch.
    hold(*plus, 4000);
    const auto n = screen->calls.size();
    ASSERT_GT(n, 3u);
    EXPECT_EQ(screen->calls[n - 1].atMs - screen->calls[n - 2].atMs, 60);
}

TEST_F(ButtonTest, ASteadyRepeatAndACancelledRepeat) {
    auto* minus = make<ui::RepeatButton>();
    minus->setBitmaps(255, 110, 231, 232);
    screen->listen(minus);
    // With these arguments the gap is 100 ms from the press on and does not shrink. A hold of 350
    // ms fires at 0, 100, 200 and 300; 400 would come after the release.
    minus->setRepeat(0, 100, 100, 0);
    const std::int64_t start = h.clock.monotonicMs();
    hold(*minus, 350);
    std::vector<std::int64_t> at;
    for (const auto& call : screen->calls)
        at.push_back(call.atMs - start);
    EXPECT_EQ(at, (std::vector<std::int64_t>{0, 100, 200, 300}));

    screen->calls.clear();
    h.app.touchDown(centre(*minus));
    minus->cancelPress();
    h.advance(1000);
    EXPECT_EQ(screen->calls.size(), 1u) << "only the press fired";
    EXPECT_FALSE(h.app.timerRunning(minus));
    h.app.touchUp(centre(*minus));
}

TEST_F(ButtonTest, HoldFiresOnlyWhenReleasedBetweenFiveAndTenSeconds) {
    auto* guard = make<ui::HoldButton>();
    guard->setBitmaps(10, 10, 173, 172);
    screen->listen(guard);
    // Each pair is the time held and the number of calls expected. The decision falls at the
    // release: 4000 is too early, 6000 and 9900 are inside the window, and 11000 is too late, so a
    // finger resting on the button for too long does not count.
    const std::pair<std::int64_t, std::size_t> cases[] = {{4000, 0}, {6000, 1}, {9900, 1}, {11000, 0}};
    for (const auto& [ms, fires] : cases) {
        screen->calls.clear();
        hold(*guard, ms);
        EXPECT_EQ(screen->calls.size(), fires) << "released after " << ms << " ms";
        EXPECT_FALSE(guard->pressed());
        EXPECT_FALSE(h.app.timerRunning(guard));
    }
    // Cancelled after 6 s: nothing.
    screen->calls.clear();
    h.app.touchDown(centre(*guard));
    h.advance(6000);
    guard->cancelPress();
    h.app.touchUp(centre(*guard));
    EXPECT_TRUE(screen->calls.empty());
}

// One touch point: whatever a new touch-down or a release off the control does, no control fires that the
// finger did not lift from, and nothing keeps repeating.
TEST_F(ButtonTest, ASecondTouchDownCancelsAHeldRepeatButton) {
    auto* minus = make<ui::RepeatButton>();
    minus->setBitmaps(255, 110, 231, 232);
    screen->listen(minus);
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    h.app.touchDown(centre(*minus));
    EXPECT_EQ(shows(*minus, 231, 232), 232);
    // A second finger, or a driver that lost the release: a new touch-down elsewhere.
    h.app.touchDown({20, 20});
    h.app.touchUp({20, 20});
    // Three seconds is far beyond the 700 ms of the first repeat, so a timer still armed for minus
    // would show up as further calls.
    h.advance(3000);
    EXPECT_EQ(screen->calls.size(), 1u) << "only the first press fired";
    EXPECT_FALSE(h.app.timerRunning(minus));
    EXPECT_FALSE(minus->pressed());
    EXPECT_EQ(shows(*minus, 231, 232), 231) << "the pressed look is gone";
}

TEST_F(ButtonTest, AReleaseOffThePressedControlTakesThePressBack) {
    auto* ok = largeButton(8, 175);
    auto* cancel = largeButton(188, 175);
    auto* guard = make<ui::HoldButton>();
    guard->setBitmaps(10, 10, 173, 172);
    screen->listen(guard);
    auto* minus = make<ui::RepeatButton>();
    minus->setBitmaps(255, 110, 231, 232);
    screen->listen(minus);
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();

    // Pressed "ОК", slid onto "ОТМЕНА", released there: neither fires.
    h.app.touchDown(centre(*ok));
    // The capture stays with the button that was pressed. Moving onto the other one neither
    // presses it nor hands the release over to it, and the first sees the release as outside
    // itself.
    h.app.touchMove(centre(*cancel));
    h.app.touchUp(centre(*cancel));
    h.app.dispatchPending();
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_FALSE(ok->pressed());
    EXPECT_EQ(shows(*ok, 173, 172), 173);

    // A guarded button held long enough but released beside it does nothing either.
    h.app.touchDown(centre(*guard));
    // Held for this long, a release on the button would fire; here the 5 pixels below its bottom
    // edge make the difference.
    h.advance(6000);
    h.app.touchUp({centre(*guard).x, guard->rect().bottom + 5});
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_FALSE(h.app.timerRunning(guard));

    // A repeat button fired on its press; released off it, it stops at once.
    h.app.touchDown(centre(*minus));
    h.app.touchUp({0, 0});
    h.advance(2000);
    EXPECT_EQ(screen->calls.size(), 1u);
    EXPECT_FALSE(h.app.timerRunning(minus));
    EXPECT_EQ(h.app.captured(), nullptr);
}

TEST_F(ButtonTest, DriverTouchesRightAfterAScreenChangeAreDroppedButScriptedOnesAreNot) {
    // A dialog with an "ОК" over the button below, pushed now.
    auto openDialog = [&] {
        auto* dialog = h.app.push(std::make_unique<RecordingScreen>(&h.app));
        dialog->setBackground(193);
        auto* ok = dialog->adopt(std::make_unique<ui::Button>(dialog));
        // This is the same position as the button below, so one point p hits both, and a tap that
        // gets past the dialog shows up in screen->calls.
        ui::styleDialogButton(*ok, 113, 175, "ОК");
        dialog->listen(ok);
        return std::pair{dialog, ok};
    };
    auto* below = largeButton(113, 175);
    const ui::Point p = centre(*below);
    // driverInput is subject to the guard after a screen change, while tap is not. The input is
    // dispatched before the lambda returns, so the calls can be checked at once.
    auto driverTap = [&](ui::Point at) {
        h.app.driverInput({ui::InputKind::Press, at});
        h.app.driverInput({ui::InputKind::Move, at});
        h.app.driverInput({ui::InputKind::Release, at});
        h.app.dispatchPending();
    };

    auto [dialog, ok] = openDialog();
    // One millisecond short of the guard the tap is dropped; with one more, at exactly
    // kScreenChangeTouchGuardMs, it is accepted. The limit itself is already outside the guard.
    h.advance(ui::kScreenChangeTouchGuardMs - 1);
    driverTap(p);
    EXPECT_TRUE(dialog->calls.empty()) << "the second tap of a double tap that opened the dialog";
    h.advance(1);
    driverTap(p);
    EXPECT_EQ(dialog->calls.size(), 1u);

    // Closing the dialog: the second tap of a double tap on its "ОК" must not reach the button below.
    h.app.close(dialog);
    // Closing counts as a screen change too and starts the guard afresh, and 120 ms is still
    // inside it.
    h.advance(120);
    driverTap(p);
    EXPECT_TRUE(screen->calls.empty());
    // A touch that began inside the guard is dropped down to its release, even when that comes later.
    std::tie(dialog, ok) = openDialog();
    h.app.driverInput({ui::InputKind::Press, p});
    h.advance(500);
    h.app.driverInput({ui::InputKind::Release, p});
    EXPECT_TRUE(dialog->calls.empty());
    EXPECT_FALSE(ok->pressed());

    // The automation socket's touches are never held back.
    h.app.close(dialog);
    // No time passes after the close, so this tap falls inside the guard and still gets through.
    tap(p);
    EXPECT_EQ(screen->calls.size(), 1u);
    EXPECT_EQ(screen->calls.front().control, below);
}

class AlertTabTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        tab = make<ui::AlertTab>();
        tab->setAlertBitmaps(240, 200, 171, 170);
        h.app.invalidate({0, 0, 320, 240});
        h.app.dispatchPending();
    }
    // shows can tell two bitmaps apart, but the tab has three looks. The first call separates
    // normal from warning and the second looks for fault; when that gives 0, the answer of the
    // first call stands.
    int look() {
        const int normalOrWarning = shows(*tab, 171, ui::kAlertWarningBitmap);
        if (normalOrWarning == ui::kAlertWarningBitmap)
            return normalOrWarning;
        const int fault = shows(*tab, 171, ui::kAlertFaultBitmap);
        return fault != 0 ? fault : normalOrWarning;
    }
    ui::AlertTab* tab = nullptr;
};

TEST_F(AlertTabTest, BlinksEveryHalfSecondInTheLevelsColour) {
    tab->setAlert(ui::AlertLevel::Fault);
    EXPECT_EQ(look(), 171) << "the blink starts on the next tick";
    h.advance(500);
    EXPECT_EQ(look(), ui::kAlertFaultBitmap);
    h.advance(500);
    EXPECT_EQ(look(), 171);
    // The blink is in its normal phase here, 1000 ms after it started. After the change the next
    // half-second tick shows the new colour.
    tab->setAlert(ui::AlertLevel::Warning);
    h.advance(500);
    EXPECT_EQ(look(), ui::kAlertWarningBitmap);
    EXPECT_EQ(h.app.timerPeriod(tab), 500);
    tab->setAlert(ui::AlertLevel::None);
    EXPECT_EQ(look(), 171) << "cleared at once";
    EXPECT_FALSE(h.app.timerRunning(tab));
}

TEST_F(AlertTabTest, ASelectedTabDoesNotBlink) {
    tab->setChecked(true, ui::Redraw::Yes);
    tab->setAlert(ui::AlertLevel::Fault);
    // Three ticks cover both phases: an unselected tab would show the fault look at 500 and 1500
    // ms and the normal one at 1000, so blinking would be noticed.
    for (int i = 0; i < 3; ++i) {
        h.advance(500);
        EXPECT_EQ(shows(*tab, 171, 170), 170);
    }
}

TEST_F(AlertTabTest, BlinksAgainAfterADialogWasPushedAndPoppedDuringAFault) {
    tab->setAlert(ui::AlertLevel::Fault);
    h.advance(500);
    auto* box = new ui::MessageBox(&h.app);
    box->build("", "", ui::MessageBoxKind::Ok);
    h.app.push(std::unique_ptr<ui::Screen>(box));
    EXPECT_FALSE(h.app.timerRunning(tab)) << "hidden: no blink behind the dialog";
    EXPECT_FALSE(tab->blinking());
    // The tap closes the box, so box must not be used after this line.
    tap(centre(*box->okButton()));
    ASSERT_EQ(h.app.topScreen(), screen);
    // The level is the same as before, so setAlert must not return early on an unchanged level:
    // the blink was stopped by the hide and has to be armed again.
    tab->setAlert(ui::AlertLevel::Fault); // the next refresh while the fault stands
    EXPECT_TRUE(h.app.timerRunning(tab));
    h.advance(500);
    EXPECT_EQ(look(), ui::kAlertFaultBitmap);
}

} // namespace
