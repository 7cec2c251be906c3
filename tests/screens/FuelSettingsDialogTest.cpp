// "НАСТРОЙКИ ТОПЛИВА" and "ТЕПЛОТА СГОРАНИЯ" driven by touches, over fuel records that keep fuel.cfg in a
// fresh directory.
#include "records/FuelFile.h"
#include "runtime/BoardLink.h"
#include "screens/FuelScreens.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using records::FuelSettings;

// Opens the settings dialogs over real records and judges them from three sides: the text on the
// tiles, the settings held in memory and the file on disk.
class FuelSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app)); }
    void TearDown() override { h.app.shutdown(); }

    // The point is worked out once, so the widget must stay where it is for the whole series. Down
    // and up happen at the same virtual moment, which makes each tap one step and never a held
    // repeat.
    void tap(const ui::Widget* w, int times = 1) {
        const ui::Rect r = w->toWindow({0, 0, w->width(), w->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (int i = 0; i < times; ++i) {
            h.app.touchDown(p);
            h.app.touchUp(p);
            h.app.dispatchPending();
        }
    }
    // For dialogs built from the app and the records alone. The app owns the result, so the
    // pointer must not be used once the dialog has closed.
    template <class S>
    S* open() {
        auto* s = h.app.push(std::make_unique<S>(&h.app, fuel));
        h.app.dispatchPending();
        return s;
    }
    std::string shown(const screens::TileDialog* d, std::size_t i) const { return d->tile(i)->valueText(); }
    // The size in force, rounded to whole kilograms. It is the standard size only while
    // hopperGrams is 0; with a size of its own stored, the report gives that one.
    std::string standardKg() const {
        return std::to_string(static_cast<int>(std::lround(fuel.report().hopperKg)));
    }
    // The file's existence stands for a write, so a test that calls setSettings first has to
    // remove the file before it can use this as evidence.
    bool written() const { return std::filesystem::exists(file); }
    // Reads the file afresh instead of asking the records, so a value that never left memory is
    // noticed. A failed load fails the test but still returns, with whatever data then holds.
    FuelSettings onDisk() const {
        records::FuelFileData data;
        EXPECT_TRUE(records::loadFuelFile(file, data));
        return data.settings;
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    // The directory, the path and the records are each built from the one before, so this order
    // has to stay. Destruction runs backwards, and the records are gone before the directory.
    testsupport::TempDir dir;
    std::filesystem::path file = dir / records::fuelFileName;
    records::FuelRecords fuel{t.ctx, file};
    ui::Screen* root = nullptr;
};

TEST_F(FuelSettingsDialogTest, ReachedFromTheFuelScreenAndBackAgain) {
    auto* screen = h.app.push(std::make_unique<screens::FuelScreen>(&h.app, fuel));
    h.app.dispatchPending();
    tap(screen->settingsButton());
    auto* stock = dynamic_cast<screens::FuelStockDialog*>(h.app.topScreen());
    ASSERT_NE(stock, nullptr);
    // The dialogs stack up: heat above stock above the fuel screen. Each cancel below therefore
    // uncovers just the one underneath.
    tap(stock->heatButton());
    auto* heat = dynamic_cast<screens::FuelHeatDialog*>(h.app.topScreen());
    ASSERT_NE(heat, nullptr);
    tap(heat->cancelButton());
    EXPECT_EQ(h.app.topScreen(), stock);
    tap(stock->cancelButton());
    EXPECT_EQ(h.app.topScreen(), screen);
    // Opening and cancelling must not create the file.
    EXPECT_FALSE(written());
}

TEST_F(FuelSettingsDialogTest, ShowsTheStandardHopperAsItsSizeAndZeroThresholdsAsNone) {
    FuelSettings s;
    // A zero hopper means the standard one, so its tile shows a real size, while a zero threshold
    // means no threshold and shows a word.
    s.hopperGrams = 0;
    s.lowGrams = 0;
    s.lowHours = 24;
    ASSERT_TRUE(fuel.setSettings(s));
    auto* d = open<screens::FuelStockDialog>();
    EXPECT_EQ(shown(d, d->kHopper), standardKg());
    EXPECT_EQ(shown(d, d->kLowKg), "НЕТ");
    EXPECT_EQ(shown(d, d->kLowHours), "24");
    tap(d->tile(d->kLowHours));
    // 24 - 23 = 1, the last number before the word; one more tap reaches zero.
    tap(d->minusButton(), 23);
    EXPECT_EQ(shown(d, d->kLowHours), "1");
    tap(d->minusButton());
    EXPECT_EQ(shown(d, d->kLowHours), "НЕТ");
    tap(d->tile(d->kLowKg));
    // From none, one step up is 5 kg.
    tap(d->plusButton());
    EXPECT_EQ(shown(d, d->kLowKg), "5");
}

// Each tile stops at its limit, also when its step does not land on it.
struct LimitCase {
    const char* name;
    // Moves one field of the default settings close to a limit.
    std::function<void(FuelSettings&)> prepare;
    bool heat; // the calorific dialog, else the stock dialog
    std::size_t tile;
    bool plus;
    // More taps than it takes to reach the limit, so the surplus ones show that the value stays
    // there.
    int taps;
    const char* expected;
};

class FuelSettingsLimitTest : public FuelSettingsDialogTest,
                              public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FuelSettingsLimitTest, SteppingStopsAtTheLimit) {
    const LimitCase& c = GetParam();
    FuelSettings s;
    c.prepare(s);
    // The starting value has to be a valid one itself, or the dialog would open on other settings.
    ASSERT_TRUE(fuel.setSettings(s));
    screens::TileDialog* d = nullptr;
    if (c.heat)
        d = open<screens::FuelHeatDialog>();
    else
        d = open<screens::FuelStockDialog>();
    tap(d->tile(c.tile));
    tap(c.plus ? d->plusButton() : d->minusButton(), c.taps);
    EXPECT_EQ(shown(d, c.tile), c.expected);
    // Stepping stopped there: what OK stores is within the book's limits, so the setter takes it.
    tap(d->okButton());
    // A closed dialog means the values were accepted.
    EXPECT_EQ(h.app.topScreen(), root);
    // Guards against a dialog that closes without storing anything.
    EXPECT_NE(fuel.settings(), s);
}

using S = screens::FuelStockDialog;
// Each start lies a few steps from its limit. Five taps of 5 kg would take 25 kg off a 12 kg
// hopper, but it stops at 5. A threshold of 7 kg ends at zero, shown as the word for none. Hours
// and percent move by 1 and heat by 0.1, so 238 h reaches 240 in two taps, and the other three
// must change nothing. On the heat dialog tiles 1 and 2 edit the array elements of the same index,
// and tile 3 is the efficiency.
const LimitCase kLimitCases[] = {
    {"HopperTop", [](FuelSettings& s) { s.hopperGrams = 4'993'000; }, false, S::kHopper, true, 5, "5000"},
    {"HopperBottom", [](FuelSettings& s) { s.hopperGrams = 12'000; }, false, S::kHopper, false, 5, "5"},
    {"LowKgTop", [](FuelSettings& s) { s.lowGrams = 4'990'000; }, false, S::kLowKg, true, 5, "5000"},
    {"LowKgNone", [](FuelSettings& s) { s.lowGrams = 7'000; }, false, S::kLowKg, false, 5, "НЕТ"},
    {"LowHoursTop", [](FuelSettings& s) { s.lowHours = 238; }, false, S::kLowHours, true, 5, "240"},
    {"CalorificTop", [](FuelSettings& s) { s.calorificKjPerKg[1] = 39'800; }, true, 1, true, 5, "40.0"},
    {"CalorificBottom", [](FuelSettings& s) { s.calorificKjPerKg[2] = 5'200; }, true, 2, false, 5, "5.0"},
    {"EfficiencyTop", [](FuelSettings& s) { s.efficiencyPct = 98; }, true, 3, true, 5, "100%"},
    {"EfficiencyBottom", [](FuelSettings& s) { s.efficiencyPct = 32; }, true, 3, false, 5, "30%"},
};

// Names each run after its case instead of a number. The names must be unique and made of letters,
// digits or underscores, or the test framework rejects them.
INSTANTIATE_TEST_SUITE_P(Tiles, FuelSettingsLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FuelSettingsDialogTest, OkStoresTheChangedFieldsWritesTheFileAndReopensWithThem) {
    FuelSettings s;
    s.calorificKjPerKg = {21'050, 24'000, 17'500}; // not on a 100 kJ step: kept exactly unless edited
    ASSERT_TRUE(fuel.setSettings(s));
    // With the file out of the way, the one found after OK can only come from the dialog.
    std::filesystem::remove(file);
    // Read now, while the hopper is still the standard one; after OK the report would give the new
    // size.
    const long long standard = std::stoll(standardKg());

    auto* stock = open<S>();
    tap(stock->tile(S::kHopper));
    // Two steps of 5 kg.
    tap(stock->plusButton(), 2);
    tap(stock->tile(S::kLowKg));
    tap(stock->plusButton(), 4);
    tap(stock->tile(S::kLowHours));
    tap(stock->minusButton(), 6);
    tap(stock->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    FuelSettings want = s;
    // An edited standard hopper is stored as a size of its own, counted from the standard:
    // standard + 10 kg, in grams.
    want.hopperGrams = (standard + 10) * 1000;
    want.lowGrams = 20'000;
    // Six hours off the default 24.
    want.lowHours = 18;
    EXPECT_EQ(fuel.settings(), want);
    ASSERT_TRUE(written());
    EXPECT_EQ(onDisk(), want);

    auto* heat = open<screens::FuelHeatDialog>();
    EXPECT_EQ(shown(heat, 0), "21.1"); // 21050 rounds to the nearest step shown
    tap(heat->tile(2));
    tap(heat->minusButton(), 3);
    tap(heat->tile(screens::FuelHeatDialog::kEfficiencyTile));
    tap(heat->plusButton(), 2);
    tap(heat->okButton());
    // 17500 less three steps of 100 kJ.
    want.calorificKjPerKg[2] = 17'200;
    // Two steps up from the default 85.
    want.efficiencyPct = 87;
    EXPECT_EQ(fuel.settings(), want); // the untouched 21050 stays as it was
    EXPECT_EQ(onDisk(), want);

    // Newly opened dialogs have to show what was stored, not what the old ones held.
    stock = open<S>();
    EXPECT_EQ(shown(stock, S::kHopper), std::to_string(standard + 10));
    EXPECT_EQ(shown(stock, S::kLowKg), "20");
    EXPECT_EQ(shown(stock, S::kLowHours), "18");
    tap(stock->cancelButton());
    heat = open<screens::FuelHeatDialog>();
    EXPECT_EQ(shown(heat, 2), "17.2");
    EXPECT_EQ(shown(heat, screens::FuelHeatDialog::kEfficiencyTile), "87%");
}

TEST_F(FuelSettingsDialogTest, NothingChangedWritesNothingAndCancelKeepsTheOldValues) {
    const FuelSettings before = fuel.settings();
    // Building the records alone leaves the directory without the file.
    ASSERT_FALSE(written());

    // Stepped away and back: the same values, no write; the standard hopper stays the standard one.
    auto* stock = open<S>();
    tap(stock->tile(S::kHopper));
    tap(stock->plusButton(), 3);
    tap(stock->minusButton(), 3);
    tap(stock->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(fuel.settings(), before);
    // The tile shows the standard hopper as a number. Storing that number would compare as a
    // change and pin the size, so OK has to keep the zero.
    EXPECT_EQ(fuel.settings().hopperGrams, 0);
    EXPECT_FALSE(written());

    stock = open<S>();
    tap(stock->tile(S::kLowHours));
    tap(stock->plusButton(), 5);
    // This time the values differ when the dialog closes, so only the cancel keeps them from being
    // stored.
    tap(stock->cancelButton());
    auto* heat = open<screens::FuelHeatDialog>();
    tap(heat->plusButton(), 5);
    tap(heat->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(fuel.settings(), before);
    EXPECT_FALSE(written());
}

} // namespace
