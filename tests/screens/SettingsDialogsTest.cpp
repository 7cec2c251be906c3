// The settings dialogs: the pattern in depth on the boiler power dialog, then every dialog's bound keys and
// limits in one table, then each dialog's special rules. Driven by touches on virtual time.
#include "screens/SettingsDialogs.h"

#include "MenuFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/ValueTile.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using screens::TileDialog;
using settings::Settings;

// Long enough for a held plus or minus to cross the widest range (590 steps) with the default acceleration.
constexpr std::int64_t kHoldAcrossMs = 45'000;

// Tests fill in the settings, open a dialog through its own function, drive it by taps and holds,
// and compare the tile values, the live settings and the text of user.cfg. These three can differ:
// a dialog edits copies, and "ОК" carries them over to the settings and the file.
class SettingsDialogsTest : public screenstest::MenuFixture {
protected:
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // The line "KEY=..." of user.cfg without the key, or empty.
    std::string fileValue(const std::string& key) const {
        // The file is opened anew at each call, so it shows the latest save. If it does not exist,
        // the stream fails at once, the loop is skipped and the result is empty, the same as for a
        // missing key.
        std::ifstream in(dir / "user.cfg");
        // The match must start at position 0 and include the equals sign. Without the sign, a
        // search for POW_UST could stop at the line of POW_UST_MIN.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }
    // The order is that of collectTexts, and the tests rely on it: the title of the top dialog
    // comes first.
    std::vector<std::string> texts() {
        std::vector<std::string> all;
        for (const auto& r : h.app.collectTexts())
            all.push_back(r.text);
        return all;
    }
    // Takes any function that accepts the window and the context. Pending work is dispatched
    // before the dialog is handed back, so a test can read and tap it right away.
    template <class Open>
    TileDialog* open(Open opener) {
        TileDialog* d = opener(&h.app, t.ctx);
        h.app.dispatchPending();
        return d;
    }
    // This is the live object the dialogs read and write, not a copy. A test that wants to compare
    // later has to copy it first.
    Settings& s() { return t.ctx.settings; }
};

// ---- the pattern, on "МОЩНОСТЬ КОТЛА" ----

TEST_F(SettingsDialogsTest, ThePowerDialogShowsItsCopiesWithTheMaximumSelected) {
    // The values are set before opening because the dialog works on copies taken at that moment.
    s().user.POW_UST = 90;
    s().user.POW_UST_MIN = 20;
    auto* d = open(screens::openPowerDialog);
    EXPECT_EQ(texts(), (std::vector<std::string>{"МОЩНОСТЬ КОТЛА", "МАКСИМУМ", "90%", "МИНИМУМ", "20%", "ОК",
                                                 "ОТМЕНА"}));
    // The first tile is selected from the start, so plus and minus act on the maximum without a
    // tap on a tile.
    EXPECT_EQ(d->selectedTile(), 0);
    EXPECT_TRUE(d->tile(0)->checked());
    EXPECT_FALSE(d->tile(1)->checked());
    EXPECT_EQ(d->tile(0)->rect(), ui::Rect::fromSize(10, 50, 233, 36));
    EXPECT_EQ(d->tile(1)->rect(), ui::Rect::fromSize(10, 112, 233, 36));
    EXPECT_EQ(d->plusButton()->rect().topLeft(), (ui::Point{255, 47}));
    EXPECT_EQ(d->minusButton()->rect().topLeft(), (ui::Point{255, 110}));
    EXPECT_EQ(d->okButton()->rect().topLeft(), (ui::Point{44, 175}));
    EXPECT_EQ(d->cancelButton()->rect().topLeft(), (ui::Point{182, 175}));
}

TEST_F(SettingsDialogsTest, TappingATileSelectsItAndDeselectsTheOtherAndPlusFollowsTheSelection) {
    s().user.POW_UST = 90;
    s().user.POW_UST_MIN = 20;
    auto* d = open(screens::openPowerDialog);
    tap(*d->tile(1));
    EXPECT_EQ(d->selectedTile(), 1);
    EXPECT_FALSE(d->tile(0)->checked());
    EXPECT_TRUE(d->tile(1)->checked());
    // Plus acts on the selected tile alone: the minimum goes from 20 to 21 while the maximum stays
    // at 90.
    tap(*d->plusButton());
    EXPECT_EQ(d->tile(1)->valueText(), "21%");
    EXPECT_EQ(d->tile(0)->valueText(), "90%");
    tap(*d->tile(1));
    EXPECT_TRUE(d->tile(1)->checked()) << "a second tap keeps the tile selected";
    // Selecting the first tile again must not lose the step made on the second. At the end the
    // copies hold 89 and 21, and a single "ОК" stores both.
    tap(*d->tile(0));
    tap(*d->minusButton());
    EXPECT_EQ(d->tileValue(0), 89);
    EXPECT_EQ(d->tileValue(1), 21);
    EXPECT_EQ(s().user.POW_UST, 90) << "nothing is stored before ОК";
    tap(*d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(s().user.POW_UST, 89);
    EXPECT_EQ(s().user.POW_UST_MIN, 21);
    EXPECT_EQ(fileValue("POW_UST"), "89");
    EXPECT_EQ(fileValue("POW_UST_MIN"), "21");
}

TEST_F(SettingsDialogsTest, OkWithoutAChangeWritesNothingEvenAfterStepsThatCancelOut) {
    auto* d = open(screens::openPowerDialog);
    // Minus comes first so that the two steps cancel out even from the upper limit, where a plus
    // would do nothing and the minus would leave a change behind. "ОК" then finds the same value
    // as at opening.
    tap(*d->minusButton());
    tap(*d->plusButton());
    tap(*d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_FALSE(saved());
}

TEST_F(SettingsDialogsTest, CancelAfterManyChangesLeavesEverySettingAndNoFile) {
    // A full copy, so that the comparison at the end covers every setting and not just the two the
    // dialog edits.
    const Settings before = s();
    auto* d = open(screens::openPowerDialog);
    hold(*d->minusButton(), 3000);
    tap(*d->tile(1));
    hold(*d->plusButton(), 3000);
    // Makes sure the holds really moved the value. Otherwise unchanged settings after "ОТМЕНА"
    // would prove nothing.
    EXPECT_NE(d->tileValue(0), before.user.POW_UST);
    tap(*d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(s(), before);
    EXPECT_FALSE(saved());
}

TEST_F(SettingsDialogsTest, HoldingPlusRepeatsWithTheDefaultTiming) {
    s().user.POW_UST = 50;
    auto* d = open(screens::openPowerDialog);
    // Three firings take 50 to 53. The next one would come after the finger is lifted at 1000 ms.
    hold(*d->plusButton(), 1000);
    EXPECT_EQ(d->tileValue(0), 53) << "fires at 0, 700 and 900 ms";
    tap(*d->cancelButton());
}

TEST_F(SettingsDialogsTest, PowerLimitsStopAtTheirEndsAndAgainstPowerMin) {
    // The lower limit of the minimum comes from this service setting. The 15 expected below holds
    // only with this default, so another default stops the test here.
    ASSERT_EQ(s().service.POWER_MIN, 15);
    s().user.POW_UST = 95;
    s().user.POW_UST_MIN = 25;
    auto* d = open(screens::openPowerDialog);
    hold(*d->plusButton(), 5000);
    EXPECT_EQ(d->tileValue(0), 100);
    // Going from 100 down to 50 takes 50 steps, hence the longer hold. The others cross at most 15
    // steps and make do with 5 seconds.
    hold(*d->minusButton(), 20'000);
    EXPECT_EQ(d->tileValue(0), 50);
    tap(*d->tile(1));
    hold(*d->minusButton(), 5000);
    EXPECT_EQ(d->tileValue(1), 15);
    hold(*d->plusButton(), 5000);
    EXPECT_EQ(d->tileValue(1), 30);
    tap(*d->okButton());
    EXPECT_EQ(fileValue("POW_UST"), "50");
    EXPECT_EQ(fileValue("POW_UST_MIN"), "30");
}

// A value outside its range is neither pulled in at opening nor clamped by a step. The button that
// leads back moves it by one, and the other does nothing.
TEST_F(SettingsDialogsTest, AValueOutsideItsLimitsAtOpeningOnlyMovesTowardsThem) {
    struct Case {
        std::int32_t max, min; // at opening
        int tile;
        bool plus;
        std::int32_t after;
    };
    // The maximum runs from 50 to 100 and the minimum from 15 to 30. So 120 stays at 120 on plus
    // and becomes 119 on minus, not 100. Likewise 10 stays on minus and becomes 11 on plus, not
    // 15.
    const Case cases[] = {
        {120, 20, 0, true, 120}, {120, 20, 0, false, 119}, {40, 20, 0, false, 40}, {40, 20, 0, true, 41},
        {90, 10, 1, false, 10},  {90, 10, 1, true, 11},    {90, 35, 1, true, 35},  {90, 35, 1, false, 34},
    };
    for (const Case& c : cases) {
        s().user.POW_UST = c.max;
        s().user.POW_UST_MIN = c.min;
        auto* d = open(screens::openPowerDialog);
        // Needed for the minimum cases, since the dialog opens with the maximum selected.
        tap(*d->tile(c.tile));
        tap(c.plus ? *d->plusButton() : *d->minusButton());
        EXPECT_EQ(d->tileValue(c.tile), c.after)
            << c.max << "/" << c.min << " tile " << c.tile << (c.plus ? " +" : " -");
        tap(*d->cancelButton());
    }
}

// ---- every dialog's bound keys and limits ----

struct BoundCase {
    const char* title;
    // A plain function pointer, so each entry must take exactly the window and the context.
    TileDialog* (*open)(ui::AppWindow*, runtime::AppContext&);
    int tile;
    const char* caption;
    // Returns a reference into whichever Settings it is given. The same accessor therefore seeds
    // the live settings, reads them back and edits the expected copy.
    std::int32_t& (*setting)(Settings&);
    std::int32_t lower, upper;
    // The tile selected at opening, or kNoTile for dialogs that wait for a tap first.
    int selectedAtStart;
    const char* key;      // in user.cfg
    const char* fileText; // the key's value in user.cfg after "ОК" at the upper limit
};

// Binds the valve number, so that the function fits the pointer type in BoundCase.
TileDialog* openValve2Timing(ui::AppWindow* app, runtime::AppContext& ctx) {
    return screens::openValveTimingDialog(app, ctx, 2);
}
TileDialog* openValve1Timing(ui::AppWindow* app, runtime::AppContext& ctx) {
    return screens::openValveTimingDialog(app, ctx, 1);
}

// Defaults of the service settings: POWER_MIN 15, FAN100 90, service FAN_MIN 5, WORM_CORR_MAX 30,
// MAX_TSENS_CORR 5. The combustion and keep-burning rows run with FUEL = 2.
#define KEY(expr) [](Settings& s) -> std::int32_t& { return s.user.expr; }
// The accessors capture nothing, so they convert to the function pointers of BoundCase. Per-fuel
// keys use index 2 and are written as a list of all three fuels: with the maximum fan edited to
// 100, FAN_MAX reads "90,90,100", the first two being untouched defaults. Some limits follow the
// service settings, such as -30 to 30 from WORM_CORR_MAX.
const BoundCase kBound[] = {
    {"МОЩНОСТЬ КОТЛА", screens::openPowerDialog, 0, "МАКСИМУМ", KEY(POW_UST), 50, 100, 0, "POW_UST", "100"},
    {"МОЩНОСТЬ КОТЛА", screens::openPowerDialog, 1, "МИНИМУМ", KEY(POW_UST_MIN), 15, 30, 0, "POW_UST_MIN",
     "30"},
    {"КОРРЕКЦИЯ ГОРЕНИЯ", screens::openCombustionDialog, 0, "ВЕНТИЛЯТОР МАКСИМУМ", KEY(FAN_MAX[2]), 80, 100,
     0, "FAN_MAX", "90,90,100"},
    {"КОРРЕКЦИЯ ГОРЕНИЯ", screens::openCombustionDialog, 1, "ВЕНТИЛЯТОР МИНИМУМ", KEY(FAN_MIN[2]), 5, 10, 0,
     "FAN_MIN", "5,5,10"},
    {"КОРРЕКЦИЯ ГОРЕНИЯ", screens::openCombustionDialog, 2, "ПОДАЧА ТОПЛИВА", KEY(WORM_CORR[2]), -30, 30, 0,
     "WORM_CORR", "0,0,30"},
    {"ПОДДЕРЖАНИЕ ГОРЕНИЯ", screens::openKeepBurningDialog, 0, "КОРРЕКЦИЯ ПОДАЧИ ТОПЛИВА",
     KEY(KEEP_WORM_CORR[2]), -20, 20, 0, "KEEP_WORM_CORR", "0,0,20"},
    {"ПОДДЕРЖАНИЕ ГОРЕНИЯ", screens::openKeepBurningDialog, 1, "ПРОГРЕВ ДЫМОХОДА, МИН.", KEY(CHIMN_TON), 5,
     20, 0, "CHIMN_TON", "20"},
    {"ПОДДЕРЖАНИЕ ГОРЕНИЯ", screens::openKeepBurningDialog, 2, "ИНТЕРВАЛ ПРОГРЕВА, МИН.", KEY(CHIMN_TOFF), 60,
     180, 0, "CHIMN_TOFF", "180"},
    {"ВЫТЯЖНОЙ ВЕНТИЛЯТОР", screens::openExhaustFanDialog, 0, "СКОРОСТЬ ВРАЩЕНИЯ, %", KEY(EXFAN_UST), 10, 100,
     0, "EXFAN_UST", "100"},
    {"ПРОЧЕЕ", screens::openMiscDialog, 0, "ТЕМПЕРАТУРА ОПОВЕЩЕНИЯ", KEY(LOW_TWATW), 0, 90, 0, "LOW_TWATW",
     "90"},
    {"КОРРЕКЦИЯ ДАТЧИКОВ", screens::openSensorCorrectionDialog, 0, "ТЕМПЕРАТУРА ВОЗДУХА", KEY(TAIR_CORR), -5,
     5, 0, "TAIR_CORR", "5"},
    {"КОРРЕКЦИЯ ДАТЧИКОВ", screens::openSensorCorrectionDialog, 1, "ТЕМПЕРАТУРА УЛИЦЫ", KEY(TOAIR_CORR), -5,
     5, 0, "TOAIR_CORR", "5"},
    {"КОРРЕКЦИЯ ДАТЧИКОВ", screens::openSensorCorrectionDialog, 2, "ТЕМПЕРАТУРА КЛАПАНА", KEY(TVAIR_CORR), -5,
     5, 0, "TVAIR_CORR", "5"},
    {"НАСОСЫ ОТОПЛЕНИЯ И ГВС", screens::openPumpsDialog, 0, "ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", KEY(TPUMPS_ON), 30, 55,
     TileDialog::kNoTile, "TPUMPS_ON", "55"},
    {"НАСОСЫ ОТОПЛЕНИЯ И ГВС", screens::openPumpsDialog, 1, "ТЕМПЕРАТУРА ГВС", KEY(TDHW_UST), 30, 80,
     TileDialog::kNoTile, "TDHW_UST", "80"},
    {"КЛАПАН 1", openValve1Timing, 0, "ИНТЕРВАЛ РЕГУЛИРОВАНИЯ", KEY(VLV1_INT), 10, 600, TileDialog::kNoTile,
     "VLV1_INT", "600"},
    {"КЛАПАН 2", openValve2Timing, 0, "ИНТЕРВАЛ РЕГУЛИРОВАНИЯ", KEY(VLV2_INT), 10, 600, TileDialog::kNoTile,
     "VLV2_INT", "600"},
    {"КЛАПАН 2", openValve2Timing, 1, "ВРЕМЯ ВКЛЮЧЕНИЯ МОТОРА", KEY(VLV2_STEP), 3, 60, TileDialog::kNoTile,
     "VLV2_STEP", "60"},
    {"КЛАПАН 2", openValve2Timing, 2, "ВРЕМЯ ПОЛНОГО ОТКРЫТИЯ", KEY(VLV2_TOPEN), 30, 600, TileDialog::kNoTile,
     "VLV2_TOPEN", "600"},
};
#undef KEY

TEST_F(SettingsDialogsTest, EveryTileEditsItsKeyWithinItsLimits) {
    for (const BoundCase& c : kBound) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.caption);
        // Edits stored by the previous row would otherwise carry over into this one.
        s() = Settings{};
        s().user.FUEL = 2;
        // Inside the range and off its ends, so that the upper limit is a change.
        c.setting(s()) = (c.lower + c.upper) / 2;
        // With the old file gone, a value found later must have been written by this row's "ОК".
        std::filesystem::remove(dir / "user.cfg");
        // Taken after the seeding, so it holds the exact state in which the dialog opens.
        const Settings before = s();
        auto* d = open(c.open);
        ASSERT_EQ(h.app.topScreen(), d);
        ASSERT_FALSE(texts().empty());
        EXPECT_EQ(texts().front(), c.title);
        EXPECT_EQ(d->tile(c.tile)->text(), c.caption);
        EXPECT_EQ(d->selectedTile(), c.selectedAtStart);
        EXPECT_EQ(d->tileValue(c.tile), c.setting(s()));
        // Some dialogs open with no tile selected, and others with a tile that is not the one
        // under test.
        tap(*d->tile(c.tile));
        // Going to the lower end first and then to the upper makes the second hold cross the whole
        // range. For VLV1_INT the value starts at (10 + 600) / 2 = 305, drops to 10 and then
        // climbs 590 steps.
        hold(*d->minusButton(), kHoldAcrossMs);
        EXPECT_EQ(d->tileValue(c.tile), c.lower);
        hold(*d->plusButton(), kHoldAcrossMs);
        EXPECT_EQ(d->tileValue(c.tile), c.upper);
        EXPECT_EQ(s(), before) << "nothing changes before ОК";
        tap(*d->okButton());
        EXPECT_EQ(h.app.topScreen(), root);
        EXPECT_EQ(c.setting(s()), c.upper);
        EXPECT_EQ(fileValue(c.key), c.fileText);
        // Nothing but the edited key changed.
        Settings expected = before;
        // Only the one key is changed in the copy, so the comparison also catches a dialog that
        // writes to a neighbouring key or to another fuel.
        c.setting(expected) = c.upper;
        EXPECT_EQ(s(), expected);
    }
}

// These two dialogs have a single value and no tiles to pick, and they differ from the others at
// "ОК": they save even when nothing was changed.
TEST_F(SettingsDialogsTest, TheSetPointDialogsStepInLargeDigitsAndStoreOnEveryOk) {
    struct Case {
        const char* title;
        TileDialog* (*open)(ui::AppWindow*, runtime::AppContext&);
        std::int32_t& (*setting)(Settings&);
        std::int32_t lower, upper;
        const char* key;
    };
    const Case cases[] = {
        {"ТЕМПЕРАТУРА ПОДАЧИ", screens::openFlowTemperatureDialog,
         [](Settings& s) -> std::int32_t& { return s.user.TWAT_UST; }, 60, 90, "TWAT_UST"},
        {"ТЕМПЕРАТУРА ПОМЕЩЕНИЯ", screens::openRoomTemperatureDialog,
         [](Settings& s) -> std::int32_t& { return s.user.TAIR_UST; }, 5, 35, "TAIR_UST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        s() = Settings{};
        std::filesystem::remove(dir / "user.cfg");
        // One above the lower limit, so that there is room for a step both ways and the stored
        // value differs from both ends.
        c.setting(s()) = c.lower + 1;
        // The openers return the base type. The cast gives access to value() and the up and down
        // buttons, and the check after it stops the test if another kind of dialog was opened.
        auto* d = dynamic_cast<screens::BigValueDialog*>(open(c.open));
        ASSERT_NE(d, nullptr);
        // The dialog draws its value over its children.
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{c.title, "ОК", "ОТМЕНА", std::to_string(c.lower + 1) + "°C"}));
        EXPECT_EQ(d->upButton()->rect().topLeft(), (ui::Point{217, 47}));
        EXPECT_EQ(d->downButton()->rect().topLeft(), (ui::Point{217, 110}));
        hold(*d->downButton(), kHoldAcrossMs);
        EXPECT_EQ(d->value(), c.lower);
        hold(*d->upButton(), kHoldAcrossMs);
        EXPECT_EQ(d->value(), c.upper);
        // The large value is the last text collected, so back() reads what is drawn and not just
        // what value() holds.
        EXPECT_EQ(texts().back(), std::to_string(c.upper) + "°C");
        tap(*d->cancelButton());
        EXPECT_EQ(c.setting(s()), c.lower + 1);
        EXPECT_FALSE(saved());

        // "ОК" without a change still saves.
        d = dynamic_cast<screens::BigValueDialog*>(open(c.open));
        // No user.cfg exists before this tap, so finding the key in it shows that the file was
        // written without an edit. For the flow temperature that is 61.
        tap(*d->okButton());
        EXPECT_EQ(fileValue(c.key), std::to_string(c.lower + 1));
        d = dynamic_cast<screens::BigValueDialog*>(open(c.open));
        // A single step from there, 61 to 62 for the flow temperature, shows that a changed value
        // reaches both the settings and the file.
        tap(*d->upButton());
        tap(*d->okButton());
        EXPECT_EQ(c.setting(s()), c.lower + 2);
        EXPECT_EQ(fileValue(c.key), std::to_string(c.lower + 2));
    }
}

// ---- special rules ----

TEST_F(SettingsDialogsTest, TheCombustionDialogEditsTheFuelChosenAtOpeningAndFollowsFan100) {
    struct Case {
        std::int32_t fan100, fanMax;
        bool plus;
        std::int32_t after;
    };
    // The limits move with FAN100. At 95 the range is 85 to 100: ten below, and above cut off at
    // 100. At 5 the upper limit is 15, so 14 becomes 15 and 15 stays. The lower limit there is not
    // simply ten less, as minus leaves 8 alone. At 90 the value 70 lies below the range and moves
    // up by one, to 71.
    const Case cases[] = {
        {95, 100, true, 100}, {95, 99, true, 100}, {95, 85, false, 85}, {95, 86, false, 85},
        {5, 8, false, 8},     {5, 14, true, 15},   {5, 15, true, 15},   {90, 70, true, 71},
    };
    for (const Case& c : cases) {
        s().service.FAN100 = c.fan100;
        s().user.FUEL = 1;
        // The edited fuel sits between two others with their own values, so a write to the wrong
        // index shows up in the comparison at the end.
        s().user.FAN_MAX = {1, c.fanMax, 2};
        auto* d = open(screens::openCombustionDialog);
        tap(c.plus ? *d->plusButton() : *d->minusButton());
        EXPECT_EQ(d->tileValue(0), c.after) << "FAN100 " << c.fan100 << " from " << c.fanMax;
        s().user.FUEL = 0; // a fuel changed meanwhile does not redirect ОК
        tap(*d->okButton());
        EXPECT_EQ(s().user.FAN_MAX, (settings::PerFuel{1, c.after, 2}));
    }
}

TEST_F(SettingsDialogsTest, AFuelNoArrayHasEditsTheFirstFuel) {
    // The arrays hold three fuels, so index 7 has no entry and the dialog falls back to index 0,
    // whose correction is 3. The tile shows corrections with their sign, hence "+3%".
    s().user.FUEL = 7;
    s().user.WORM_CORR = {3, 4, 5};
    auto* d = open(screens::openCombustionDialog);
    EXPECT_EQ(d->tileValue(2), 3);
    EXPECT_EQ(d->tile(2)->valueText(), "+3%");
    tap(*d->cancelButton());
}

TEST_F(SettingsDialogsTest, ThePumpsDialogOpensWithNoTileSelectedAndStoresAlways) {
    s().user.TPUMPS_ON = 40;
    s().user.TDHW_UST = 70;
    auto* d = open(screens::openPumpsDialog);
    EXPECT_EQ(d->selectedTile(), TileDialog::kNoTile);
    EXPECT_FALSE(d->tile(0)->checked());
    EXPECT_FALSE(d->tile(1)->checked());
    // With no tile selected there is nothing for the buttons to act on, so both values must stay
    // as they were.
    tap(*d->plusButton());
    tap(*d->minusButton());
    EXPECT_EQ(d->tileValue(0), 40);
    EXPECT_EQ(d->tileValue(1), 70);
    EXPECT_EQ(d->optionLabel(0)->text(), "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : АВТО");
    // The option has three settings. One tap left from 0 wraps to 2, "ВЫКЛ.", and the two taps
    // right that follow go over 0 to 1, "ВКЛ.".
    tap(*d->optionLeft(0));
    EXPECT_EQ(d->optionLabel(0)->text(), "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВЫКЛ.") << "wraps to the last";
    tap(*d->optionRight(0));
    tap(*d->optionRight(0));
    EXPECT_EQ(d->optionLabel(0)->text(), "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВКЛ.");
    // The option was left at 1, so finding 0 in the settings shows that it is edited as a copy,
    // just as the tiles are.
    tap(*d->cancelButton());
    EXPECT_EQ(s().user.PUMPS_IDLE_MODE, 0);
    EXPECT_FALSE(saved());

    // The dialog is opened anew and confirmed untouched. No file exists at this point, so saved()
    // can become true only through this "ОК".
    d = open(screens::openPumpsDialog);
    tap(*d->okButton());
    EXPECT_TRUE(saved()) << "ОК saves without a change";
}

TEST_F(SettingsDialogsTest, ThePumpsSwitchOnKeyIsChosenByTheSeparatorAtOpening) {
    s().user.USE_HYDROSEP = 1;
    // The two keys get different values so that the tile shows which one the dialog took. With a
    // separator it is TPUMPS_ON_HSEP.
    s().user.TPUMPS_ON = 40;
    s().user.TPUMPS_ON_HSEP = 50;
    auto* d = open(screens::openPumpsDialog);
    EXPECT_EQ(d->tileValue(0), 50);
    tap(*d->tile(0));
    // Climbs from 50 to 70, past the 55 at which the plain key stops.
    hold(*d->plusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(0), 70) << "up to 70 with a separator";
    tap(*d->optionRight(0));
    // The separator is switched off while the dialog is open. "ОК" must still write to the key
    // chosen at opening and leave TPUMPS_ON at 40.
    s().user.USE_HYDROSEP = 0;
    tap(*d->okButton());
    EXPECT_EQ(s().user.TPUMPS_ON_HSEP, 70);
    EXPECT_EQ(s().user.TPUMPS_ON, 40);
    EXPECT_EQ(s().user.PUMPS_IDLE_MODE, 1);
    EXPECT_EQ(fileValue("TPUMPS_ON_HSEP"), "70");
}

TEST_F(SettingsDialogsTest, RecirculationWithoutSeparatorKeepsOnBelowOff) {
    s().user.USE_HYDROSEP = 0;
    // The two values touch at the start, 59 and 60. On may rise no further than off - 1 and off
    // may fall no lower than on + 1, so the first plus and the first minus below do nothing.
    s().user.TRECIRC_ON = 59;
    s().user.TRECIRC_OFF = 60;
    s().user.USE_RECIRC = 1;
    auto* d = open(screens::openRecirculationDialog);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"НАСОС РЕЦИРКУЛЯЦИИ", "ИСПОЛЬЗОВАТЬ", "ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", "59°C",
                                        "ТЕМПЕРАТУРА ВЫКЛЮЧЕНИЯ", "60°C", "ОК", "ОТМЕНА"}));
    EXPECT_EQ(d->selectedTile(), TileDialog::kNoTile);
    EXPECT_TRUE(d->checkBox(0)->checked());
    tap(*d->tile(0));
    tap(*d->plusButton());
    EXPECT_EQ(d->tileValue(0), 59);
    tap(*d->tile(1));
    tap(*d->minusButton());
    EXPECT_EQ(d->tileValue(1), 60);
    // Off has to go up first. With off at 90, on can later climb to 90 - 1 = 89; with off still at
    // 60 it would stop at 59.
    hold(*d->plusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(1), 90);
    tap(*d->tile(0));
    hold(*d->minusButton(), kHoldAcrossMs);
    // 40 is the fixed lower end of the switch-on value, and off does not restrict it on this side.
    EXPECT_EQ(d->tileValue(0), 40);
    hold(*d->plusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(0), 89);
    tap(*d->checkCaption(0));
    EXPECT_FALSE(d->checkBox(0)->checked()) << "the caption toggles the box";
    tap(*d->okButton());
    EXPECT_EQ(s().user.TRECIRC_ON, 89);
    EXPECT_EQ(s().user.TRECIRC_OFF, 90);
    EXPECT_EQ(s().user.USE_RECIRC, 0);
    EXPECT_EQ(fileValue("USE_RECIRC"), "0");
}

// With a separator the relation is the other way round: off lies below on, by at least 5. The
// dialog edits a separate pair of keys.
TEST_F(SettingsDialogsTest, RecirculationWithSeparatorEditsItsOwnPairAndTheBoxStaysChecked) {
    s().user.USE_HYDROSEP = 1;
    // The setting says the pump is not used, yet the box must show as checked. The two taps on it
    // and its caption must change neither the box nor, after "ОК", this setting.
    s().user.USE_RECIRC = 0;
    s().user.TRC_HSEP_ON = 60;
    s().user.TRC_HSEP_OFF = 55;
    const settings::UserSettings before = s().user;
    auto* d = open(screens::openRecirculationDialog);
    EXPECT_EQ(d->tileValue(0), 60);
    EXPECT_EQ(d->tileValue(1), 55);
    EXPECT_TRUE(d->checkBox(0)->checked());
    tap(*d->checkBox(0));
    tap(*d->checkCaption(0));
    EXPECT_TRUE(d->checkBox(0)->checked()) << "neither the box nor its caption reacts";
    tap(*d->tile(1));
    tap(*d->plusButton());
    EXPECT_EQ(d->tileValue(1), 55) << "off stays 5 below on";
    // Off drops to its own lower end of 30. That gives on room to go down to 30 + 5 = 35, where
    // the next hold stops. Holding plus afterwards takes on up to 70.
    hold(*d->minusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(1), 30);
    tap(*d->tile(0));
    hold(*d->minusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(0), 35);
    hold(*d->plusButton(), kHoldAcrossMs);
    EXPECT_EQ(d->tileValue(0), 70);
    tap(*d->okButton());
    // Built from the copy taken before opening, so all other user settings are compared too.
    settings::UserSettings expected = before;
    expected.TRC_HSEP_ON = 70;
    expected.TRC_HSEP_OFF = 30;
    EXPECT_EQ(s().user, expected) << "USE_RECIRC and the plain pair stay";
    EXPECT_EQ(fileValue("TRC_HSEP_OFF"), "30");
}

TEST_F(SettingsDialogsTest, TheExhaustFanTileIsAlwaysSelectedAndItsModeWraps) {
    // Starts at the last of the three modes, so the first tap right wraps from 2 to 0 and the
    // second leads to 1, which is then stored.
    s().user.EXFAN_MODE = 2;
    auto* d = open(screens::openExhaustFanDialog);
    EXPECT_EQ(d->optionLabel(0)->text(), "СИНХРОННО");
    EXPECT_EQ(d->selectedTile(), 0);
    // There is just one tile, and a tap on it must not deselect it.
    tap(*d->tile(0));
    EXPECT_TRUE(d->tile(0)->checked());
    tap(*d->optionRight(0));
    EXPECT_EQ(d->optionLabel(0)->text(), "НЕ ИСПОЛЬЗУЕТСЯ");
    tap(*d->optionRight(0));
    EXPECT_EQ(d->optionLabel(0)->text(), "ВКЛЮЧЕН");
    tap(*d->okButton());
    EXPECT_EQ(s().user.EXFAN_MODE, 1);
    EXPECT_EQ(fileValue("EXFAN_MODE"), "1");
}

TEST_F(SettingsDialogsTest, MiscSetsThePermissionInMemoryAndSavesOnlyItsPersistedSettings) {
    s().user.USE_LTWATW = 1;
    // This permission lives in the application context and not in the settings. That is why "ОК"
    // can change it without writing user.cfg.
    t.ctx.gsmNumbersAllowed = false;
    auto* d = dynamic_cast<screens::MiscDialog*>(open(screens::openMiscDialog));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->okButton()->rect().topLeft(), (ui::Point{44, 185}));
    EXPECT_EQ(d->selectedTile(), 0);
    tap(*d->checkCaption(0));
    EXPECT_TRUE(d->gsmCheckBox()->checked());
    EXPECT_FALSE(t.ctx.gsmNumbersAllowed) << "only ОК sets it";
    tap(*d->okButton());
    EXPECT_TRUE(t.ctx.gsmNumbersAllowed);
    EXPECT_FALSE(saved()) << "the permission is never saved";

    // The box now opens checked because it reads the context, which the previous "ОК" changed.
    d = dynamic_cast<screens::MiscDialog*>(open(screens::openMiscDialog));
    EXPECT_TRUE(d->gsmCheckBox()->checked());
    // The box is cleared and the dialog cancelled, so the permission in the context has to stay
    // granted.
    tap(*d->gsmCheckBox());
    tap(*d->cancelButton());
    EXPECT_TRUE(t.ctx.gsmNumbersAllowed) << "ОТМЕНА keeps it";

    // The low-temperature warning is a stored setting, so clearing its box does lead to a save,
    // unlike the permission above.
    d = dynamic_cast<screens::MiscDialog*>(open(screens::openMiscDialog));
    tap(*d->warningCheckBox());
    tap(*d->okButton());
    EXPECT_EQ(s().user.USE_LTWATW, 0);
    EXPECT_EQ(fileValue("USE_LTWATW"), "0");
}

TEST_F(SettingsDialogsTest, SensorCorrectionOpensOverMiscAndStoresOnItsOwn) {
    auto* misc = dynamic_cast<screens::MiscDialog*>(open(screens::openMiscDialog));
    // Leaves an unsaved edit in the lower dialog, 10 to 11, to see whether it survives the dialog
    // opened on top.
    tap(*misc->plusButton());
    tap(*misc->sensorsButton());
    auto* sensors = top<TileDialog>();
    // Both are tile dialogs, so top() alone would also accept the misc dialog if the button had
    // opened nothing.
    ASSERT_NE(sensors, misc);
    EXPECT_EQ(texts().front(), "КОРРЕКЦИЯ ДАТЧИКОВ");
    EXPECT_EQ(sensors->tile(2)->rect().topLeft(), (ui::Point{10, 134}));
    // The first tile is selected at opening, so minus takes the air correction from 0 to -1.
    tap(*sensors->minusButton());
    EXPECT_EQ(sensors->tile(0)->valueText(), "-1°C");
    tap(*sensors->okButton());
    EXPECT_EQ(h.app.topScreen(), misc);
    EXPECT_EQ(s().user.TAIR_CORR, -1);
    EXPECT_EQ(fileValue("TAIR_CORR"), "-1");
    EXPECT_EQ(misc->tileValue(0), 11) << "the misc dialog keeps its copies";
    // Dropping the misc dialog discards its 11 and leaves LOW_TWATW at its default of 10, while
    // the correction confirmed above it stays stored.
    tap(*misc->cancelButton());
    EXPECT_EQ(s().user.LOW_TWATW, 10);
}

TEST_F(SettingsDialogsTest, TheValveTimingDialogKeepsItsControlsRightAndRefusesAThirdValve) {
    // Called directly because this opener takes the valve number as a third argument, which open()
    // does not pass on.
    auto* d = screens::openValveTimingDialog(&h.app, t.ctx, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->plusButton()->rect().topLeft(), (ui::Point{261, 47}));
    EXPECT_EQ(d->minusButton()->rect().topLeft(), (ui::Point{261, 110}));
    EXPECT_EQ(d->tile(0)->valueText(), "60с");
    tap(*d->plusButton());
    EXPECT_EQ(d->tileValue(0), 60) << "no tile selected at opening";
    tap(*d->cancelButton());
    // For a number other than 1 or 2 no dialog is put on screen, so root is still on top after
    // both calls. A caller has to expect the null result.
    EXPECT_EQ(screens::openValveTimingDialog(&h.app, t.ctx, 3), nullptr);
    EXPECT_EQ(screens::openValveTimingDialog(&h.app, t.ctx, 0), nullptr);
    EXPECT_EQ(h.app.topScreen(), root);
}

// ---- the menus ----

TEST_F(SettingsDialogsTest, TheMenuEntriesOpenTheirDialogsAndClosingReturnsToTheMenu) {
    // Pairs of menu entry and dialog title. They differ for the two temperatures, where the menu
    // uses a shorter form.
    const std::pair<const char*, const char*> mainEntries[] = {
        {"МОЩНОСТЬ КОТЛА", "МОЩНОСТЬ КОТЛА"},
        {"T °C ПОДАЧИ", "ТЕМПЕРАТУРА ПОДАЧИ"},
        {"T °C ПОМЕЩЕНИЯ", "ТЕМПЕРАТУРА ПОМЕЩЕНИЯ"},
        {"КОРРЕКЦИЯ ГОРЕНИЯ", "КОРРЕКЦИЯ ГОРЕНИЯ"},
        {"ПОДДЕРЖАНИЕ ГОРЕНИЯ", "ПОДДЕРЖАНИЕ ГОРЕНИЯ"},
        {"ВЫТЯЖНОЙ ВЕНТИЛЯТОР", "ВЫТЯЖНОЙ ВЕНТИЛЯТОР"},
        {"ПРОЧЕЕ", "ПРОЧЕЕ"},
    };
    auto* menu = openMenu();
    for (const auto& [entry, title] : mainEntries) {
        ui::Button* button = menu->entryButton(entry);
        ASSERT_NE(button, nullptr) << entry;
        // Bring the row to the top of the list before tapping it.
        menu->list().scrollBy(0, 1000);
        // The list was first scrolled back to its start, so the offset is the same whatever row
        // the previous pass left at the top. The button's position is read after that scroll.
        menu->list().scrollBy(0, -(button->rect().top));
        h.app.dispatchPending();
        tap(*button);
        // The two set-point dialogs derive from TileDialog as well, so one type serves for all
        // seven entries.
        auto* d = top<TileDialog>();
        ASSERT_NE(d, nullptr) << entry;
        EXPECT_EQ(texts().front(), title);
        tap(*d->cancelButton());
        EXPECT_EQ(h.app.topScreen(), menu);
    }
    // The same two scrolls bring the submenu's entry to the top.
    menu->list().scrollBy(0, 1000);
    menu->list().scrollBy(0, -(menu->entryButton("НАСОСЫ И КЛАПАНЫ")->rect().top));
    tap(*menu->entryButton("НАСОСЫ И КЛАПАНЫ"));
    auto* sub = top<screens::PumpValveMenu>();
    ASSERT_NE(sub, nullptr);
    // std::pair{...} turns the string literals into pointers. Both elements thus have the same
    // type although the texts differ in length, which the braced list needs.
    for (const auto& [entry, title] : {std::pair{"ГВС И ОТОПЛЕНИЕ", "НАСОСЫ ОТОПЛЕНИЯ И ГВС"},
                                       std::pair{"РЕЦИРКУЛЯЦИЯ", "НАСОС РЕЦИРКУЛЯЦИИ"}}) {
        tap(*sub->entryButton(entry));
        auto* d = top<TileDialog>();
        ASSERT_NE(d, nullptr) << entry;
        EXPECT_EQ(texts().front(), title);
        tap(*d->cancelButton());
        // Closing leads back to the submenu, one level up, and not to the main menu. The next
        // entry can therefore be tapped at once.
        EXPECT_EQ(h.app.topScreen(), sub);
    }
}

} // namespace
