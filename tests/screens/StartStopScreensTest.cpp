// The light-up panel, the stop confirmation and the semi-automatic start/stop screen over a real control
// core, with the auger generator on the test context's virtual clock.
#include "screens/StartStopScreens.h"

#include "MenuFixture.h"
#include "control/Combustion.h"
#include "ui/Legibility.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <filesystem>

namespace {

using screenstest::MenuFixture;

class LightUpPanelTest : public MenuFixture {
protected:
    // From the menu, as the owner does it: a stopped boiler in automatic mode.
    screens::LightUpPanel* openPanel() {
        // Setting the link on each opening matters to tests that open the panel again after
        // changing the plant; a test that wants the link down must do it after this call.
        t.ctx.plant.linkOk = 1;
        t.ctx.plant.waterTemp = 20;
        auto* menu = openMenu();
        tap(*menu->entryButton("ПУСК/СТОП КОТЛА"));
        return top<screens::LightUpPanel>();
    }
};

TEST_F(LightUpPanelTest, TheAugerAndFanButtonsReadOnAndOff) {
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The second tap at the end of a pass switches the button back off, so the fan is measured
    // with the auger at rest.
    for (ui::ToggleButton* b : {&panel->augerButton(), &panel->fanButton()}) {
        SCOPED_TRACE(b->text());
        // The whole window is marked for repainting and the pending work is run, so the contrast
        // is measured on a fresh paint of the state under test.
        h.app.invalidate({0, 0, 320, 240});
        h.app.dispatchPending();
        EXPECT_GE(uitest::shownTextContrast(h, *b), uitest::kReadableContrast) << "off";
        tap(*b);
        ASSERT_TRUE(b->checked());
        h.app.invalidate({0, 0, 320, 240});
        h.app.dispatchPending();
        EXPECT_GE(uitest::shownTextContrast(h, *b), uitest::kReadableContrast) << "on";
        tap(*b);
    }
}

TEST_F(LightUpPanelTest, AutoHandsOverOnlyWithAProvenFireOverALiveLink) {
    struct Case {
        const char* name;
        std::int32_t linkOk;
        // An offset of -1 is one degree short and 0 is exactly at the threshold, which already
        // counts as a fire. kTempNotReceived is a marker here and is not added to the threshold.
        std::int32_t aboveThreshold; // flue gas minus the flame threshold; none: a sensor fault
        bool handsOver;
    };
    const Case cases[] = {
        {"below the threshold", 1, -1, false},
        {"at the threshold", 1, 0, true},
        {"sensor fault", 1, runtime::kTempNotReceived, false},
        {"link down", 0, 20, false},
    };
    for (const Case& c : cases) {
        // A handover in the previous pass leaves the boiler in the revive state, so it is stopped
        // again before the panel is opened from the menu.
        t.ctx.plant.burnState = runtime::kStateStop;
        auto* panel = openPanel();
        ASSERT_NE(panel, nullptr) << c.name;
        // The auger is started by hand first, so that the successful case can show the handover
        // switching it off.
        tap(panel->augerButton());
        ASSERT_EQ(t.ctx.plant.augerOn, 1) << c.name;
        // The link changes after the panel is open and the auger runs, because openPanel() sets it
        // to 1. In the link case the gas is 20 above the threshold, so the link alone causes the
        // refusal.
        t.ctx.plant.linkOk = c.linkOk;
        t.ctx.plant.fluegasTemp = c.aboveThreshold == runtime::kTempNotReceived
                                      ? runtime::kTempNotReceived
                                      : control::flameThreshold(controller) + c.aboveThreshold;
        tap(panel->autoButton());
        if (c.handsOver) {
            EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateRevive) << c.name;
            EXPECT_EQ(t.ctx.plant.augerOn, 0) << c.name << ": the hand-run auger stops";
            EXPECT_EQ(h.app.topScreen(), root) << c.name;
        } else {
            EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateManualLightUp) << c.name;
            EXPECT_EQ(h.app.topScreen(), panel) << c.name;
            // A refused handover leaves the panel on top; cancelling it brings the root screen
            // back for the next pass.
            tap(panel->cancelButton());
        }
    }
}

TEST_F(LightUpPanelTest, TheAugerRunsThirtySecondsAndItsButtonFollows) {
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    tap(panel->augerButton());
    EXPECT_TRUE(panel->augerButton().checked());
    EXPECT_EQ(t.ctx.auger.pattern().onMs, 30000);
    // 29990 ms is 10 ms short of the 30000 ms run, so the auger must still turn; the next advance
    // of 10 ms reaches the end exactly.
    t.clock.advance(29990);
    refresh();
    EXPECT_EQ(t.ctx.plant.augerOn, 1);
    EXPECT_TRUE(panel->augerButton().checked());
    t.clock.advance(10);
    // The plant flag drops as the clock moves, before any refresh. The button takes up the change
    // at the refresh that follows.
    EXPECT_EQ(t.ctx.plant.augerOn, 0);
    refresh();
    EXPECT_FALSE(panel->augerButton().checked()) << "the run has ended";

    // The first tap starts a new run and the second ends it with no time passing, so the stop
    // comes from the button and not from the timer.
    tap(panel->augerButton());
    tap(panel->augerButton());
    EXPECT_EQ(t.ctx.plant.augerOn, 0) << "turned off by hand";
    EXPECT_FALSE(t.ctx.auger.running());
}

TEST_F(LightUpPanelTest, TheBlowerRunsAtTheIgnitionSpeedAndFollowsTheFan) {
    // 55 is set before the panel opens and must come back as the fan power when the button is
    // switched on.
    t.ctx.settings.service.FAN_BURNUP = 55;
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    tap(panel->fanButton());
    EXPECT_EQ(t.ctx.plant.fanPower, 55);
    tap(panel->fanButton());
    EXPECT_EQ(t.ctx.plant.fanPower, 0);
    tap(panel->fanButton());
    // A fault zeroes the fan; the button must not claim it still blows.
    t.ctx.plant.fanPower = 0;
    refresh();
    EXPECT_FALSE(panel->fanButton().checked());
}

TEST_F(LightUpPanelTest, CancelStopsEverythingAndAStopFromElsewhereClosesThePanel) {
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    tap(panel->augerButton());
    tap(panel->fanButton());
    tap(panel->cancelButton());
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateStop);
    EXPECT_EQ(t.ctx.plant.augerOn, 0);
    EXPECT_EQ(t.ctx.plant.fanPower, 0);
    EXPECT_EQ(h.app.topScreen(), root);

    // The first panel has been closed, so the pointer is taken again from a new opening.
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // A refresh with the state unchanged must keep the panel open; without this check a panel that
    // closed at any refresh would pass too.
    refresh();
    EXPECT_EQ(h.app.topScreen(), panel);
    // The request goes straight to the controller, past the panel, which notices the stop at the
    // next refresh and closes itself.
    controller.request(control::StateRequest::Stop); // a fault, or the remote app
    refresh();
    EXPECT_EQ(h.app.topScreen(), root);
}

class StopConfirmationTest : public MenuFixture {};

TEST_F(StopConfirmationTest, StopsOnlyOnOk) {
    for (const bool ok : {false, true}) {
        // The burning state and the fan at 60 are set in both passes, so the refusal has values to
        // preserve and the confirmation has values to clear.
        t.ctx.plant.burnState = runtime::kStateBurning;
        t.ctx.plant.fanPower = 60;
        auto* dialog = h.app.push(std::make_unique<screens::StopConfirmation>(&h.app, controller));
        tap(ok ? dialog->okButton() : dialog->cancelButton());
        EXPECT_EQ(h.app.topScreen(), root);
        EXPECT_EQ(t.ctx.plant.burnState, ok ? runtime::kStateStop : runtime::kStateBurning);
        EXPECT_EQ(t.ctx.plant.fanPower, ok ? 0 : 60);
    }
}

// ---- semi-automatic ----

class SemiAutoTest : public MenuFixture {
protected:
    // Settings and state go in before the screen is built, because the speed at opening is what
    // cancel restores and the state at opening decides the start/stop button's text. The
    // application owns the returned screen.
    screens::SemiAutoStartStop* open(std::int32_t burnState, std::int32_t fan) {
        t.ctx.settings.user.BURN_MODE = 1;
        t.ctx.settings.user.SA_FAN_BUP = fan;
        t.ctx.settings.service.SA_FANBUP_MIN = 40;
        t.ctx.plant.burnState = burnState;
        auto* s = h.app.push(std::make_unique<screens::SemiAutoStartStop>(&h.app, controller));
        h.app.dispatchPending();
        return s;
    }
    // This tests for the file's existence and not its content. Nothing here deletes the file, so
    // expectations that nothing was saved must come before the first write in a test.
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
};

TEST_F(SemiAutoTest, PlusAndMinusStopAtTheirLimitsAndTakeEffectAtOnce) {
    struct Case {
        std::int32_t start;
        bool plus;
        std::int32_t after;
    };
    // The upper limit is 100 and the lower is SA_FANBUP_MIN, which open() sets to 40. Starting one
    // step away (99, 41) shows the limit can be reached, starting on it shows it holds.
    for (const Case c :
         {Case{100, true, 100}, Case{99, true, 100}, Case{40, false, 40}, Case{41, false, 40}}) {
        auto* s = open(runtime::kStateStop, c.start);
        tap(c.plus ? s->plusButton() : s->minusButton());
        // The setting is read before any OK: the tap itself changes it, which is why cancel has to
        // put the old speed back.
        EXPECT_EQ(t.ctx.settings.user.SA_FAN_BUP, c.after) << c.start << (c.plus ? " plus" : " minus");
        EXPECT_EQ(s->fanTile().valueText(), std::to_string(c.after) + "%");
        tap(s->cancelButton());
    }
}

TEST_F(SemiAutoTest, CancelPutsTheSpeedBackWithoutWritingAndOkWritesOnlyAChange) {
    auto* s = open(runtime::kStateStop, 50);
    // The speed goes from 50 to 51 and cancel returns it to 50.
    tap(s->plusButton());
    tap(s->cancelButton());
    EXPECT_EQ(t.ctx.settings.user.SA_FAN_BUP, 50);
    EXPECT_FALSE(saved());

    s = open(runtime::kStateStop, 50);
    tap(s->okButton());
    EXPECT_FALSE(saved()) << "nothing changed";

    // One step down gives 49, a real change, so this OK writes the file.
    s = open(runtime::kStateStop, 50);
    tap(s->minusButton());
    tap(s->okButton());
    EXPECT_TRUE(saved());
    EXPECT_EQ(t.ctx.settings.user.SA_FAN_BUP, 49);
    EXPECT_EQ(h.app.topScreen(), root);
}

TEST_F(SemiAutoTest, TheStartStopButtonFollowsTheStateAtOpening) {
    auto* s = open(runtime::kStateStop, 50);
    EXPECT_EQ(s->startStopButton().text(), "ЗАПУСТИТЬ КОТЁЛ");
    tap(s->startStopButton());
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateIgnition);
    EXPECT_EQ(h.app.topScreen(), root);

    s = open(runtime::kStateBurning, 50);
    EXPECT_EQ(s->startStopButton().text(), "ОСТАНОВИТЬ КОТЁЛ");
    // Going from 50 to 51 gives the start/stop button something to save, so leaving through it
    // must store the speed as OK does.
    tap(s->plusButton());
    tap(s->startStopButton());
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateStop);
    EXPECT_TRUE(saved()) << "the changed speed is kept";
}

TEST_F(SemiAutoTest, FuelLoadingAsksForTheFuelOnlyOnABoilerThatRuns) {
    auto* s = open(runtime::kStateStop, 50);
    tap(s->fuelButton());
    EXPECT_EQ(h.app.topScreen(), s) << "a stopped boiler shows no message";
    tap(s->cancelButton());

    s = open(runtime::kStateBurning, 50);
    // From burning, the tap moves the boiler to fuel loading and puts a message on top; confirming
    // the message ends the loading and restores burning.
    tap(s->fuelButton());
    auto* box = top<ui::MessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateFuelLoading);
    tap(*box->okButton());
    EXPECT_EQ(h.app.topScreen(), s) << "the start/stop screen stays underneath";
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateBurning) << "back to the state it had";
    tap(s->cancelButton());
}

} // namespace
