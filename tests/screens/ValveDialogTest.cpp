// "КЛАПАН 1" / "КЛАПАН 2": the mode, the three check boxes that keep a valve in use regulating on something,
// the set-points, the weather curve it opens, and the warning about the one air sensor.
#include "screens/ValveDialog.h"

#include "MenuFixture.h"
#include "screens/WeatherCurveDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <filesystem>
#include <string>

namespace {

using screens::ValveDialog;
using U = settings::UserSettings;

// Weather, water and air boxes.
struct Boxes {
    // With every flag at its default, {} means that no box is checked, and the tables below use it
    // in that sense for valves out of use.
    bool weather = false;
    bool water = false;
    bool air = false;
    // The defaulted comparison covers all three flags, so one EXPECT_EQ on a Boxes value checks
    // the whole state of the dialog's boxes.
    bool operator==(const Boxes&) const = default;
};

// GoogleTest prints a value through its stream operator when an expectation fails; without this
// one a failed comparison of boxes would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Boxes& b) {
    return os << "weather " << b.weather << " water " << b.water << " air " << b.air;
}

// Works on the settings in memory, t.ctx.settings.user, and on the file user.cfg in the test's
// directory. A test fills the settings with setValve(), opens the dialog, taps its widgets, and
// then looks at either place to see whether a change was kept and whether it was written.
class ValveDialogTest : public screenstest::MenuFixture {
protected:
    // Writes through the member pointers from valveKeys(), so one body serves both valves. It
    // changes the settings in memory and no file. Call it before open(), so that the dialog starts
    // from these values. The flags land in number fields as 0 or 1, which is how the tests compare
    // them later.
    void setValve(int valve, std::int32_t mode, Boxes boxes, std::int32_t water = 35, std::int32_t air = 22) {
        const screens::ValveKeys k = screens::valveKeys(valve);
        auto& u = t.ctx.settings.user;
        u.*k.mode = mode;
        u.*k.useWeather = boxes.weather;
        u.*k.useWater = boxes.water;
        u.*k.useAir = boxes.air;
        u.*k.water = water;
        u.*k.air = air;
    }
    // The app takes ownership of the dialog, and the pending work is run before the first tap. The
    // returned pointer is borrowed: use it while the dialog is still on the screen stack, not
    // after OK or cancel has closed it.
    ValveDialog* open(int valve = 1) {
        auto* d = h.app.push(std::make_unique<ValveDialog>(&h.app, t.ctx, valve));
        h.app.dispatchPending();
        return d;
    }
    static Boxes boxes(const ValveDialog* d) {
        return {d->weatherBox()->checked(), d->waterBox()->checked(), d->airBox()->checked()};
    }
    // The file's existence tells a real save from a change in memory. It says nothing about when
    // the file was written, so a test that saves twice has to call removeSaved() in between.
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // std::filesystem::remove returns false for a file that does not exist, so this may also run
    // before anything was saved.
    void removeSaved() { std::filesystem::remove(dir / "user.cfg"); }
};

TEST_F(ValveDialogTest, EachValveEditsItsOwnSixKeys) {
    struct Case {
        int valve;
        screens::ValveKeys keys;
        const char* title;
    };
    // The lists are positional and follow the member order of ValveKeys: mode, weather switch,
    // water switch, water set-point, air switch, air set-point. Keep that order when adding a key.
    const Case cases[] = {
        {1,
         {&U::VLV1_MODE, &U::VLV1_USEWH, &U::VLV1_USEWATER, &U::VLV1_WATER, &U::VLV1_USEAIR, &U::VLV1_AIR},
         "КЛАПАН 1"},
        {2,
         {&U::VLV2_MODE, &U::VLV2_USEWH, &U::VLV2_USEWATER, &U::VLV2_WATER, &U::VLV2_USEAIR, &U::VLV2_AIR},
         "КЛАПАН 2"},
    };
    for (const Case& c : cases) {
        const auto k = screens::valveKeys(c.valve);
        EXPECT_TRUE(k.mode == c.keys.mode && k.useWeather == c.keys.useWeather &&
                    k.useWater == c.keys.useWater && k.water == c.keys.water && k.useAir == c.keys.useAir &&
                    k.air == c.keys.air)
            << c.valve;
        // Goes back to the defaults, so the edits made to valve 1 are not part of the starting
        // point for valve 2.
        t.ctx.settings.user = {};
        setValve(c.valve, ValveDialog::Radiators, {false, true, false}, 70, 20);
        // The copy is taken after setValve() and before the dialog opens. Everything that differs
        // from it later was done by the dialog.
        const U before = t.ctx.settings.user;
        auto* d = open(c.valve);
        std::vector<std::string> texts;
        for (const auto& r : h.app.collectTexts())
            texts.push_back(r.text);
        // Compares the complete list, so an additional, absent or reordered text fails as well as
        // a wrong one. 70°C and 20°C are the set-points given to setValve().
        EXPECT_EQ(texts,
                  (std::vector<std::string>{c.title, "ОТОПЛЕНИЕ", "ПОГОД. РЕГУЛИРОВАНИЕ", "ТЕМП. ВОДЫ",
                                            "70°C", "ТЕМП. ВОЗДУХА", "20°C", "ОК", "ОТМЕНА", "ПРОЧЕЕ"}));
        EXPECT_FALSE(d->waterTile()->checked()) << "no tile is selected at start";
        EXPECT_FALSE(d->airTile()->checked());
        tap(*d->airBox()); // checks it and selects the air tile
        tap(*d->plusButton());
        tap(*d->waterTile());
        tap(*d->minusButton());
        tap(*d->modeRow().leftArrow()); // floor heating: 69 is beyond its water limit
        tap(*d->okButton());
        // Starting from the earlier copy means that a stray write to another key, such as one of
        // the other valve's, fails the comparison. The taps give air 20 + 1 = 21 and water 70 - 1
        // = 69; the change to floor heating then replaces 69 with 40. The water switch was on
        // already and stays on.
        U want = before;
        want.*c.keys.mode = ValveDialog::Floor;
        want.*c.keys.useAir = 1;
        want.*c.keys.air = 21;
        want.*c.keys.water = 40;
        EXPECT_TRUE(t.ctx.settings.user == want) << c.valve;
        EXPECT_TRUE(saved());
    }
}

// The modes run 0, 1, 2 and back to 0 with the right arrow. Rows with no taps show that stored
// values are corrected as soon as the dialog opens; the others show the same rules applied on a
// change of mode.
TEST_F(ValveDialogTest, TheModeDecidesTheBoxesAndTheWaterLimits) {
    struct Case {
        const char* name;
        std::int32_t mode;
        Boxes stored;
        std::int32_t water;
        int rightTaps;
        std::int32_t wantMode;
        Boxes want;
        std::string waterShown;
        std::string airShown;
    };
    // In the row with 80 degrees, two taps lead from radiators (2) through out of use (0) to floor
    // (1). Out of use clears the boxes, floor then checks water because neither water nor curve is
    // on, and 80 becomes 40. A bad set-point is not clamped to the nearest limit: on the floor 10
    // also becomes 40, and for radiators 95 becomes 55.
    const Case cases[] = {
        {"out of use shows nothing", 0, {true, true, true}, 35, 0, 0, {}, "--", "--"},
        {"floor with nothing checks water", 0, {}, 35, 1, 1, {false, true, false}, "35°C", "22°C"},
        {"floor keeps the curve", 1, {true, false, false}, 35, 0, 1, {true, false, false}, "35°C", "22°C"},
        {"floor with only air checks water",
         1,
         {false, false, true},
         35,
         0,
         1,
         {false, true, true},
         "35°C",
         "22°C"},
        {"radiators with only air", 2, {false, false, true}, 35, 0, 2, {false, false, true}, "35°C", "22°C"},
        {"radiators with nothing", 2, {}, 35, 0, 2, {false, true, false}, "35°C", "22°C"},
        {"radiators set-point too hot for the floor",
         2,
         {false, true, false},
         80,
         2,
         1,
         {false, true, false},
         "40°C",
         "22°C"},
        {"a floor set-point below 20",
         1,
         {false, true, false},
         10,
         0,
         1,
         {false, true, false},
         "40°C",
         "22°C"},
        {"radiators set-point above 90",
         2,
         {false, true, false},
         95,
         0,
         2,
         {false, true, false},
         "55°C",
         "22°C"},
        {"radiators to out of use clears", 2, {true, true, true}, 35, 1, 0, {}, "--", "--"},
    };
    for (const Case& c : cases) {
        setValve(1, c.mode, c.stored, c.water);
        auto* d = open();
        for (int i = 0; i < c.rightTaps; ++i)
            tap(*d->modeRow().rightArrow());
        EXPECT_EQ(d->mode(), c.wantMode) << c.name;
        EXPECT_EQ(boxes(d), c.want) << c.name;
        EXPECT_EQ(d->waterTile()->valueText(), c.waterShown) << c.name;
        EXPECT_EQ(d->airTile()->valueText(), c.airShown) << c.name;
        // Cancelling closes the dialog before the next round opens another. Since setValve()
        // writes all six keys of the valve, the rounds need no other reset.
        tap(*d->cancelButton());
    }
}

// Floor heating needs the water set-point or the curve, and air alone is not enough. Radiators are
// content with any one of the three. When a tap would break this, either the box stays checked or
// water is switched on in its place.
TEST_F(ValveDialogTest, TheBoxesKeepOneWayOfRegulatingOn) {
    struct Case {
        const char* name;
        std::int32_t mode;
        Boxes start;
        // 'h' weather box, 'w' water box, 'a' air box
        std::string taps;
        Boxes want;
        bool waterTileSelected;
        bool airTileSelected;
    };
    // The last two columns follow the box that was tapped. With the valve in use, a tap on the
    // water box selects the water tile even if the box stays checked or goes off. The air box
    // selects its tile when it becomes checked; clearing it again, as in "aa", leaves the
    // selection alone. The weather box selects neither tile.
    const Case cases[] = {
        {"floor: water stays checked", 1, {false, true, false}, "w", {false, true, false}, true, false},
        {"floor: air checks and selects its tile",
         1,
         {false, true, false},
         "a",
         {false, true, true},
         false,
         true},
        {"floor: air again clears it", 1, {false, true, false}, "aa", {false, true, false}, false, true},
        {"floor: the curve replaces water", 1, {false, true, false}, "h", {true, false, false}, false, false},
        {"floor: no curve brings water back",
         1,
         {false, true, false},
         "hh",
         {false, true, false},
         false,
         false},
        {"floor: water replaces the curve", 1, {true, false, false}, "w", {false, true, false}, true, false},
        {"radiators: water toggles off", 2, {false, true, true}, "w", {false, false, true}, true, false},
        {"radiators: the last box stays", 2, {false, false, true}, "a", {false, false, true}, false, false},
        {"radiators: no curve with air left",
         2,
         {true, false, true},
         "h",
         {false, false, true},
         false,
         false},
        {"radiators: no curve alone brings water",
         2,
         {true, false, false},
         "h",
         {false, true, false},
         false,
         false},
        {"radiators: air clears beside the curve",
         2,
         {true, false, true},
         "a",
         {true, false, false},
         false,
         false},
        {"out of use: boxes do nothing", 0, {}, "hwa", {}, false, false},
    };
    for (const Case& c : cases) {
        setValve(1, c.mode, c.start);
        auto* d = open();
        for (char k : c.taps)
            tap(k == 'h' ? *d->weatherBox() : k == 'w' ? *d->waterBox() : *d->airBox());
        EXPECT_EQ(boxes(d), c.want) << c.name;
        EXPECT_EQ(d->waterTile()->checked(), c.waterTileSelected) << c.name;
        EXPECT_EQ(d->airTile()->checked(), c.airTileSelected) << c.name;
        tap(*d->cancelButton());
    }
}

// Water runs from 20 to 60 for the floor and up to 90 for radiators, and air from 5 to 35 in
// either mode. A step that would leave the range is dropped, so 60 stays 60 while 59 still becomes
// 60.
TEST_F(ValveDialogTest, PlusAndMinusStayInTheSetPointLimits) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool airTile;
        std::int32_t start;
        bool plus;
        std::int32_t after;
    };
    const Case cases[] = {
        {"floor water at 60", 1, false, 60, true, 60},
        {"floor water at 20", 1, false, 20, false, 20},
        {"floor water up", 1, false, 59, true, 60},
        {"radiator water at 90", 2, false, 90, true, 90},
        {"radiator water up", 2, false, 60, true, 61},
        {"air at 35", 2, true, 35, true, 35},
        {"air at 5", 1, true, 5, false, 5},
        {"air down", 1, true, 6, false, 5},
        {"out of use: nothing moves", 0, false, 30, true, 30},
    };
    for (const Case& c : cases) {
        // The start value goes to the set-point under test, and the other one gets its usual 35 or
        // 22. This keeps the other value inside its limits, so opening the dialog does not correct
        // it.
        setValve(1, c.mode, {false, true, false}, c.airTile ? 35 : c.start, c.airTile ? c.start : 22);
        auto* d = open();
        // A tile can be selected without its box being checked, and even with the valve out of
        // use. In that last case the plus button has no effect, and water() still gives 30
        // although the mode shows "--" on the tile.
        tap(c.airTile ? *d->airTile() : *d->waterTile());
        EXPECT_TRUE((c.airTile ? d->airTile() : d->waterTile())->checked()) << c.name;
        EXPECT_FALSE((c.airTile ? d->waterTile() : d->airTile())->checked()) << c.name;
        tap(c.plus ? *d->plusButton() : *d->minusButton());
        EXPECT_EQ(c.airTile ? d->air() : d->water(), c.after) << c.name;
        tap(*d->cancelButton());
    }
}

TEST_F(ValveDialogTest, OkStoresOnlyAChangeAndCancelAfterManyChangesLeavesEverything) {
    setValve(1, ValveDialog::Floor, {false, true, false}, 35, 22);
    // Valve 2 gets values of its own so that the comparison with the earlier copy covers both
    // valves. Neither valve uses air here, so OK closes the dialog without the question about the
    // sensor.
    setValve(2, ValveDialog::Radiators, {false, true, false}, 50, 25);
    const U before = t.ctx.settings.user;
    auto* d = open();
    tap(*d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_FALSE(saved());

    d = open();
    // Goes through both tiles, all three boxes and the mode, so that cancel has a change of each
    // sort to discard.
    tap(*d->modeRow().rightArrow());
    tap(*d->airBox());
    tap(*d->plusButton());
    tap(*d->weatherBox());
    tap(*d->waterBox());
    tap(*d->minusButton());
    tap(*d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_TRUE(t.ctx.settings.user == before);
    EXPECT_FALSE(saved());
}

TEST_F(ValveDialogTest, TheWeatherButtonOpensTheValvesCurveAndItsResultIsTakenBack) {
    struct Case {
        const char* name;
        std::int32_t mode;
        screens::CurveKind kind;
    };
    const Case cases[] = {{"floor", ValveDialog::Floor, screens::CurveKind::ValveFloor},
                          {"radiators", ValveDialog::Radiators, screens::CurveKind::ValveRadiators}};
    for (const Case& c : cases) {
        // The round before has saved user.cfg; with that file left in place the check at the end
        // of this round would prove nothing.
        removeSaved();
        t.ctx.settings.user = {};
        setValve(2, c.mode, {false, true, true});
        auto* d = open(2);
        // This also unchecks water, leaving the curve and air on. The curve dialog reads its own
        // switch from the settings, which is why the weather button has to store the box there
        // before the curve opens.
        tap(*d->weatherBox()); // the curve instead of the water set-point
        tap(*d->weatherButton());
        // top() gives null when the top screen is of another type. The assertion after it ends the
        // test before the pointer is used.
        auto* curve = top<screens::WeatherCurveDialog>();
        ASSERT_NE(curve, nullptr) << c.name;
        EXPECT_EQ(t.ctx.settings.user.VLV2_USEWH, 1) << c.name << ": the box is handed over";
        EXPECT_TRUE(curve->enableCheckBox()->checked()) << c.name;
        const auto keys = screens::curveBinding(c.kind, 2);
        EXPECT_EQ(curve->values()[screens::WeatherCurveDialog::Water2], t.ctx.settings.user.*keys.water2)
            << c.name;
        tap(*curve->tile(screens::WeatherCurveDialog::Water2));
        tap(*curve->minusButton());
        tap(*curve->okButton());
        EXPECT_EQ(h.app.topScreen(), d) << c.name;
        // A fresh UserSettings supplies the default, so the expected value follows if that default
        // is changed. The curve's OK has already stored the new point, although the valve dialog
        // is still open.
        EXPECT_EQ(t.ctx.settings.user.*keys.water2, settings::UserSettings{}.*keys.water2 - 1) << c.name;
        // Confirmed with the curve on: it alone regulates the valve.
        EXPECT_EQ(boxes(d), (Boxes{true, false, false})) << c.name;
        tap(*d->okButton());
        EXPECT_EQ(t.ctx.settings.user.VLV2_USEWH, 1) << c.name;
        EXPECT_EQ(t.ctx.settings.user.VLV2_USEAIR, 0) << c.name;
        EXPECT_TRUE(saved()) << c.name;
    }
}

TEST_F(ValveDialogTest, ACurveSwitchedOffBringsTheWaterSetPointBack) {
    struct Case {
        std::int32_t mode;
        Boxes start;
        Boxes want;
    };
    // Without the curve, floor heating has just air left, which is not enough, so water comes
    // back. Radiators can run on air alone and get water back only when no other box is checked.
    const Case cases[] = {
        {ValveDialog::Floor, {true, false, true}, {false, true, true}},
        {ValveDialog::Radiators, {true, false, true}, {false, false, true}},
        {ValveDialog::Radiators, {true, false, false}, {false, true, false}},
    };
    for (const Case& c : cases) {
        setValve(1, c.mode, c.start);
        auto* d = open();
        tap(*d->weatherButton());
        auto* curve = top<screens::WeatherCurveDialog>();
        ASSERT_NE(curve, nullptr);
        // The curve starts with its box checked because the weather switch was stored as 1, so a
        // single tap turns it off.
        tap(*curve->enableCheckBox());
        tap(*curve->okButton());
        EXPECT_EQ(t.ctx.settings.user.VLV1_USEWH, 0);
        EXPECT_EQ(boxes(d), c.want) << c.mode << " " << c.start;
        tap(*d->cancelButton());
    }
}

// The switch handed to the curve dialog is only in memory until something saves it: confirming the valve
// dialog must save it even when the curve itself did not change, and cancelling must take it back.
TEST_F(ValveDialogTest, TheHandedOverWeatherSwitchIsSavedOnOkAndTakenBackOnCancel) {
    // The valve starts on water, so the taps below change the weather switch from 0 to 1 and the
    // water switch from 1 to 0.
    setValve(1, ValveDialog::Floor, {false, true, false});
    auto* d = open();
    tap(*d->weatherBox());
    tap(*d->weatherButton());
    tap(*top<screens::WeatherCurveDialog>()->okButton()); // nothing changed on the curve: nothing saved
    EXPECT_FALSE(saved());
    tap(*d->okButton());
    EXPECT_TRUE(saved());
    EXPECT_EQ(t.ctx.settings.user.VLV1_USEWH, 1);
    EXPECT_EQ(t.ctx.settings.user.VLV1_USEWATER, 0);

    // The second half starts with the switch stored as 1 and no file, so a file found at the end
    // could only come from the cancelled dialogs.
    removeSaved();
    d = open();
    tap(*d->weatherBox()); // off again
    tap(*d->weatherButton());
    EXPECT_EQ(t.ctx.settings.user.VLV1_USEWH, 0);
    tap(*top<screens::WeatherCurveDialog>()->cancelButton());
    // Cancelling the curve leads back to the same valve dialog, which is still open and has yet to
    // decide what happens to the switch it handed over.
    EXPECT_EQ(top<ValveDialog>(), d);
    tap(*d->cancelButton());
    EXPECT_EQ(t.ctx.settings.user.VLV1_USEWH, 1) << "cancel puts the saved switch back";
    EXPECT_FALSE(saved());
}

TEST_F(ValveDialogTest, TheOtherValvesAirSensorIsConfirmedBeforeItIsShared) {
    struct Case {
        const char* name;
        int valve;
        std::int32_t otherMode;
        bool otherAir;
        bool warns;
    };
    // The warning needs two things of the other valve: it is in use and its air switch is on. An
    // air switch left on in a valve that is out of use does not count.
    const Case cases[] = {
        {"valve 1, valve 2 uses the air sensor", 1, ValveDialog::Radiators, true, true},
        {"valve 2, valve 1 uses the air sensor", 2, ValveDialog::Floor, true, true},
        {"the other valve out of use", 1, ValveDialog::NotUsed, true, false},
        {"the other valve without air", 1, ValveDialog::Radiators, false, false},
    };
    for (const Case& c : cases) {
        const int other = c.valve == 1 ? 2 : 1;
        t.ctx.settings.user = {};
        setValve(c.valve, ValveDialog::Radiators, {false, true, false});
        // The other valve exists just in the settings here. The dialog on screen has to look up
        // that valve's keys to find the conflict.
        setValve(other, c.otherMode, {false, true, c.otherAir});
        auto* d = open(c.valve);
        tap(*d->airBox());
        tap(*d->okButton());
        auto* box = top<ui::MessageBox>();
        EXPECT_EQ(box != nullptr, c.warns) << c.name;
        // Without a conflict OK has already stored the change and closed the dialog, so d must not
        // be touched any more and the round ends here.
        if (box == nullptr) {
            EXPECT_EQ(h.app.topScreen(), root) << c.name;
            continue;
        }
        EXPECT_EQ(box->titleLabel()->text(), "ВНИМАНИЕ!");
        // The text names the valve that already has the sensor, not the one being edited: for
        // valve 1 it ends in 2.
        EXPECT_EQ(box->messageLabel()->text(),
                  "\n\nДатчик воздуха уже выбран в настройках клапана " + std::to_string(other));
        ASSERT_NE(box->cancelButton(), nullptr);
        tap(*box->cancelButton());
        EXPECT_EQ(top<ValveDialog>(), d) << c.name << ": back to the dialog, nothing stored";
        EXPECT_EQ(t.ctx.settings.user.*screens::valveKeys(c.valve).useAir, 0) << c.name;
        EXPECT_TRUE(d->airBox()->checked());
        // The earlier refusal is not remembered as an answer: the box is still checked, so OK asks
        // again. Confirming the question then stores the switch and closes both screens in one
        // step.
        tap(*d->okButton());
        box = top<ui::MessageBox>();
        ASSERT_NE(box, nullptr) << c.name;
        tap(*box->okButton());
        EXPECT_EQ(h.app.topScreen(), root) << c.name;
        EXPECT_EQ(t.ctx.settings.user.*screens::valveKeys(c.valve).useAir, 1) << c.name;
    }
}

} // namespace
