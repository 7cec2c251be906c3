// "РЕЖИМ РАБОТЫ КОТЛА": option rows, the fuel row of automatic mode, and what "ОК" stores.
#include "screens/OperatingModeDialog.h"

#include "MenuFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ScrollView.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using screens::OperatingModeDialog;
using screens::OptionRow;

// Each test opens the dialog directly over the fixture's root screen, drives it by taps, and then
// looks at the settings, the plant state and user.cfg. The presence of that file is how a test
// tells a store from a mere close.
class OperatingModeDialogTest : public screenstest::MenuFixture {
protected:
    // The arguments are option indexes, with 0 as the first option of a row. The window takes
    // ownership of the dialog, so the returned pointer is good only until "ОК" or "ОТМЕНА" closes
    // it.
    OperatingModeDialog* open(std::int32_t burnMode, std::int32_t fuel = 0, std::int32_t heatMode = 0,
                              std::int32_t separator = 0) {
        // The settings have to be in place before the dialog is constructed, because the tests
        // expect the rows to show them from the start.
        auto& u = t.ctx.settings.user;
        u.BURN_MODE = burnMode;
        u.FUEL = fuel;
        u.HEAT_MODE = heatMode;
        u.USE_HYDROSEP = separator;
        auto* d = h.app.push(std::make_unique<OperatingModeDialog>(&h.app, controller));
        h.app.dispatchPending();
        return d;
    }
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // Removing a file that does not exist is no error here, so a test may call this before
    // anything has been saved.
    void removeSaved() { std::filesystem::remove(dir / "user.cfg"); }
};

TEST_F(OperatingModeDialogTest, TheMenuEntryOpensItWithTheSettingsShown) {
    auto* menu = openMenu();
    // A negative offset brings the lower entries of the list up, so that the wanted one can be hit
    // by a tap.
    menu->list().scrollBy(0, -100);
    tap(*menu->entryButton("РЕЖИМ РАБОТЫ КОТЛА"));
    auto* d = top<OperatingModeDialog>();
    ASSERT_NE(d, nullptr);
    tap(*d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), menu);
    // The menu is closed as well, so the second half starts without it and opens the dialog
    // directly.
    tap(menu->backButton());

    // Indexes 0, 2, 3 and 1 differ from the defaults of open() in three of four places, so a row
    // that ignored its setting would show the wrong text.
    d = open(0, 2, 3, 1);
    EXPECT_EQ(d->burnModeRow().label()->text(), "АВТОМАТ");
    EXPECT_EQ(d->fuelRow().label()->text(), "ПЕЛЛЕТЫ");
    EXPECT_EQ(d->heatModeRow().label()->text(), "ГВС");
    EXPECT_TRUE(d->separatorCheckBox()->checked());
    EXPECT_EQ(d->separatorCaption()->text(), "ИСПОЛЬЗОВАТЬ\nГИДРОРАЗДЕЛИТЕЛЬ");
    tap(*d->cancelButton());
}

TEST_F(OperatingModeDialogTest, ArrowsWrapAroundEveryRow) {
    struct Case {
        const char* name;
        // A pointer to the row's accessor lets one loop drive all three rows. It is bound to a
        // fresh dialog in each case.
        const OptionRow& (OperatingModeDialog::*row)() const;
        bool right;
        int taps;
        std::string shown;
    };
    // Burn mode and fuel have three options and heating has four, so the wrap comes after a
    // different number of taps. For burn mode, three taps right go 0, 1, 2, 0, and one tap left
    // from 0 lands on 2, "РУЧНОЙ".
    const Case cases[] = {
        {"burn mode left from the first", &OperatingModeDialog::burnModeRow, false, 1, "РУЧНОЙ"},
        {"burn mode right past the last", &OperatingModeDialog::burnModeRow, true, 3, "АВТОМАТ"},
        {"burn mode right", &OperatingModeDialog::burnModeRow, true, 1, "ПОЛУАВТОМАТ"},
        {"fuel left from the first", &OperatingModeDialog::fuelRow, false, 1, "ПЕЛЛЕТЫ"},
        {"fuel right", &OperatingModeDialog::fuelRow, true, 1, "УГОЛЬ Д.О."},
        {"heating left from the first", &OperatingModeDialog::heatModeRow, false, 1, "ГВС"},
        {"heating right twice", &OperatingModeDialog::heatModeRow, true, 2, "ПАРАЛЛЕЛЬНЫЕ НАСОСЫ"},
        {"heating right past the last", &OperatingModeDialog::heatModeRow, true, 4, "ОТОПЛЕНИЕ"},
    };
    for (const Case& c : cases) {
        // Mode 0 keeps the fuel row shown, which the two fuel cases need in order to tap its
        // arrows.
        auto* d = open(0);
        // The row belongs to the dialog, so it is read before the "ОТМЕНА" tap that ends the case.
        const OptionRow& row = (d->*c.row)();
        for (int i = 0; i < c.taps; ++i)
            tap(c.right ? *row.rightArrow() : *row.leftArrow());
        EXPECT_EQ(row.label()->text(), c.shown) << c.name;
        tap(*d->cancelButton());
    }
}

TEST_F(OperatingModeDialogTest, TheFuelRowShowsOnlyInAutomaticModeAndTheRowsBelowCloseUp) {
    auto* d = open(0);
    // The lambda holds the pointer variable by reference. When d is later set to a second dialog,
    // the same lambda measures that one.
    auto tops = [&d] {
        return std::vector<std::int32_t>{
            d->heatModeRow().label()->rect().top, d->heatModeRow().leftArrow()->rect().top,
            d->separatorCheckBox()->rect().top, d->separatorCaption()->rect().top};
    };
    EXPECT_TRUE(d->fuelRow().label()->visible());
    // Rows are 36 apart. With the fuel row shown, heating sits at 96 and the separator at 132;
    // without it both move up by one row, 96 - 36 = 60 and 132 - 36 = 96.
    EXPECT_EQ(tops(), (std::vector<std::int32_t>{96, 96, 132, 132}));
    tap(*d->burnModeRow().rightArrow()); // semi-automatic
    EXPECT_FALSE(d->fuelRow().label()->visible());
    EXPECT_FALSE(d->fuelRow().leftArrow()->visible());
    EXPECT_FALSE(d->fuelRow().rightArrow()->visible());
    EXPECT_EQ(tops(), (std::vector<std::int32_t>{60, 60, 96, 96}));
    // The moved rows answer where they are now drawn.
    tap(*d->heatModeRow().rightArrow());
    EXPECT_EQ(d->heatModeRow().label()->text(), "ПРИОРИТЕТ ГВС");
    // The caption toggles the box too, so this tap shows that its touch area moved along with the
    // drawing.
    tap(*d->separatorCaption());
    EXPECT_TRUE(d->separatorCheckBox()->checked());
    tap(*d->burnModeRow().leftArrow()); // back to automatic
    EXPECT_TRUE(d->fuelRow().label()->visible());
    EXPECT_EQ(tops(), (std::vector<std::int32_t>{96, 96, 132, 132}));
    tap(*d->cancelButton());

    // This time the mode is manual from the outset, so the closed-up layout has to come from
    // opening and not from an arrow tap.
    d = open(2);
    EXPECT_FALSE(d->fuelRow().label()->visible()) << "a dialog opened in manual mode starts closed up";
    EXPECT_EQ(tops(), (std::vector<std::int32_t>{60, 60, 96, 96}));
    tap(*d->cancelButton());
}

// Each case seeds the settings and the plant, taps a number of times, closes the dialog and
// compares all that could have changed. Choosing a new mode also changes the burn state: manual
// ends in burning, the other two in stop.
TEST_F(OperatingModeDialogTest, OkStoresWhatChangedAndRequestsTheBurnModeChangeOnlyForANewMode) {
    struct Case {
        const char* name;
        std::int32_t burnMode, fuel, heatMode, separator;
        std::int32_t burnState;
        // Taps: burn mode right, fuel right, heating right, separator box; then "ОК" (or "ОТМЕНА").
        int burnRight, fuelRight, heatRight;
        bool toggleSeparator;
        bool cancel;
        std::int32_t wantBurnMode, wantFuel, wantHeatMode, wantSeparator, wantState;
        bool wantSaved;
    };
    using namespace runtime;
    // In "there and back again" three taps return the mode to 0, so nothing is stored and the
    // warning stays. In "fuel left behind a new mode" the fuel goes from 0 to 1, but the mode then
    // leaves automatic, so the stored fuel remains 0.
    const Case cases[] = {
        {"nothing changed", 0, 1, 2, 0, kStateBurning, 0, 0, 0, false, false, 0, 1, 2, 0, kStateBurning,
         false},
        {"automatic to manual", 0, 1, 2, 0, kStateStop, 2, 0, 0, false, false, 2, 1, 2, 0, kStateBurning,
         true},
        {"manual wraps to automatic", 2, 0, 0, 0, kStateBurning, 1, 0, 0, false, false, 0, 0, 0, 0,
         kStateStop, true},
        {"there and back again", 0, 0, 0, 0, kStateBurning, 3, 0, 0, false, false, 0, 0, 0, 0, kStateBurning,
         false},
        {"fuel in automatic", 0, 0, 0, 0, kStateBurning, 0, 1, 0, false, false, 0, 1, 0, 0, kStateBurning,
         true},
        {"fuel left behind a new mode", 0, 0, 0, 0, kStateBurning, 1, 1, 0, false, false, 1, 0, 0, 0,
         kStateStop, true},
        {"heating mode only", 1, 2, 0, 0, kStatePause, 0, 0, 1, false, false, 1, 2, 1, 0, kStatePause, true},
        {"separator only", 0, 0, 3, 0, kStateBurning, 0, 0, 0, true, false, 0, 0, 3, 1, kStateBurning, true},
        {"cancel after many changes", 0, 0, 0, 0, kStateBurning, 2, 2, 3, true, true, 0, 0, 0, 0,
         kStateBurning, false},
    };
    for (const Case& c : cases) {
        // A file left by the previous case would make saved() true for a case that stores nothing.
        removeSaved();
        t.ctx.plant.burnState = c.burnState;
        // The warning is raised beforehand so that its clearing can be seen afterwards.
        t.ctx.plant.warnings = runtime::kWarnFireOut;
        auto* d = open(c.burnMode, c.fuel, c.heatMode, c.separator);
        // The fuel is chosen first, while its row is still shown.
        for (int i = 0; i < c.fuelRight; ++i)
            tap(*d->fuelRow().rightArrow());
        // Leaving automatic mode hides the fuel row, so these taps must come after the fuel taps.
        for (int i = 0; i < c.burnRight; ++i)
            tap(*d->burnModeRow().rightArrow());
        for (int i = 0; i < c.heatRight; ++i)
            tap(*d->heatModeRow().rightArrow());
        if (c.toggleSeparator)
            tap(*d->separatorCheckBox());
        tap(c.cancel ? *d->cancelButton() : *d->okButton());
        EXPECT_EQ(h.app.topScreen(), root) << c.name;
        const auto& u = t.ctx.settings.user;
        EXPECT_EQ(u.BURN_MODE, c.wantBurnMode) << c.name;
        EXPECT_EQ(u.FUEL, c.wantFuel) << c.name;
        EXPECT_EQ(u.HEAT_MODE, c.wantHeatMode) << c.name;
        EXPECT_EQ(u.USE_HYDROSEP, c.wantSeparator) << c.name;
        EXPECT_EQ(t.ctx.plant.burnState, c.wantState) << c.name;
        // The burn-mode change request clears the fire-out warning: it tells whether one was made.
        const bool requested = c.wantBurnMode != c.burnMode;
        EXPECT_EQ(t.ctx.plant.warnings, requested ? 0u : std::uint32_t(runtime::kWarnFireOut)) << c.name;
        EXPECT_EQ(saved(), c.wantSaved) << c.name;
    }
}

} // namespace
