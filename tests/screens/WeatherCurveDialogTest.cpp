// "ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ": the three curves it edits, their limits and the result for the opener.
#include "screens/WeatherCurveDialog.h"

#include "MenuFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/ValueTile.h"

#include <array>
#include <filesystem>
#include <string>

namespace {

using screens::CurveKind;
using screens::WeatherCurveDialog;
using U = settings::UserSettings;

// The start value -1 stands for no result so far. After a call, stored is 0 if the dialog closed
// with nothing to store and 1 if it stored a change.
struct ResultLog {
    int calls = 0;
    int stored = -1;
};

class WeatherCurveDialogTest : public screenstest::MenuFixture {
protected:
    // The callback is set after the push but before pending work and taps are handled, so no
    // result can be missed. It writes to the fixture's log, which means that calls add up over all
    // the dialogs a test opens.
    WeatherCurveDialog* open(CurveKind kind, int valve = 1) {
        auto* d = h.app.push(std::make_unique<WeatherCurveDialog>(&h.app, t.ctx, kind, valve));
        d->onResult([this](bool stored) {
            ++log.calls;
            log.stored = stored ? 1 : 0;
        });
        h.app.dispatchPending();
        return d;
    }
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // The four values come in the order water1, outdoor1, water2, outdoor2, the same order as in
    // the dialog's values(). Changes the settings in memory without saving them.
    void setCurve(const screens::CurveBinding& b, std::array<std::int32_t, 4> v, std::int32_t enable) {
        auto& u = t.ctx.settings.user;
        u.*b.water1 = v[0];
        u.*b.outdoor1 = v[1];
        u.*b.water2 = v[2];
        u.*b.outdoor2 = v[3];
        u.*b.enable = enable;
    }
    // Overriding hides the base version, so it has to be called here for the menu fixture to be
    // set up.
    void SetUp() override {
        MenuFixture::SetUp();
        log = {};
    }

    ResultLog log;
};

TEST_F(WeatherCurveDialogTest, EachKindEditsItsOwnKeys) {
    struct Case {
        CurveKind kind;
        int valve;
        screens::CurveBinding keys;
    };
    // The floor and radiator curves of a valve have separate points but share one switch,
    // VLV1_USEWH or VLV2_USEWH. Turning either curve on therefore turns on the same key.
    const Case cases[] = {
        {CurveKind::Boiler,
         1,
         {&U::WHETH_WAT_LOW, &U::WHETH_AIR_LOW, &U::WHETH_WAT, &U::WHETH_AIR, &U::USE_WHETHER}},
        {CurveKind::ValveRadiators,
         1,
         {&U::VLV1_WATL_CH, &U::VLV1_AIRL_CH, &U::VLV1_WATH_CH, &U::VLV1_AIRH_CH, &U::VLV1_USEWH}},
        {CurveKind::ValveRadiators,
         2,
         {&U::VLV2_WATL_CH, &U::VLV2_AIRL_CH, &U::VLV2_WATH_CH, &U::VLV2_AIRH_CH, &U::VLV2_USEWH}},
        {CurveKind::ValveFloor,
         1,
         {&U::VLV1_WATL_FL, &U::VLV1_AIRL_FL, &U::VLV1_WATH_FL, &U::VLV1_AIRH_FL, &U::VLV1_USEWH}},
        {CurveKind::ValveFloor,
         2,
         {&U::VLV2_WATL_FL, &U::VLV2_AIRL_FL, &U::VLV2_WATH_FL, &U::VLV2_AIRH_FL, &U::VLV2_USEWH}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(int(c.kind)) + "/" + std::to_string(c.valve);
        const auto b = screens::curveBinding(c.kind, c.valve);
        EXPECT_TRUE(b.water1 == c.keys.water1 && b.outdoor1 == c.keys.outdoor1 && b.water2 == c.keys.water2 &&
                    b.outdoor2 == c.keys.outdoor2 && b.enable == c.keys.enable)
            << name;

        t.ctx.settings.user = {};
        // Four different numbers make swapped keys visible on the tiles. For the boiler, 50 is
        // below the 60 at which its minus button stops, and it is still shown and kept as it is:
        // opening this dialog does not correct stored points.
        setCurve(c.keys, {30, 15, 50, -20}, 0);
        const U others = t.ctx.settings.user;
        auto* d = open(c.kind, c.valve);
        EXPECT_EQ(d->tile(WeatherCurveDialog::Water1)->valueText(), "30°C") << name;
        EXPECT_EQ(d->tile(WeatherCurveDialog::Outdoor1)->valueText(), "15°C") << name;
        EXPECT_EQ(d->tile(WeatherCurveDialog::Water2)->valueText(), "50°C") << name;
        EXPECT_EQ(d->tile(WeatherCurveDialog::Outdoor2)->valueText(), "-20°C") << name;
        EXPECT_FALSE(d->enableCheckBox()->checked()) << name;
        tap(*d->tile(WeatherCurveDialog::Outdoor2));
        tap(*d->minusButton());
        tap(*d->enableCheckBox());
        tap(*d->okButton());
        // One tap on minus takes outdoor2 from -20 to -21, and the box turns the switch from 0 to
        // 1. All other settings must equal the copy taken before opening.
        U want = others;
        want.*c.keys.outdoor2 = -21;
        want.*c.keys.enable = 1;
        EXPECT_TRUE(t.ctx.settings.user == want) << name << ": only its own keys change";
    }
}

// Besides fixed limits, the points hold each other apart: water1 stays below water2, and outdoor2
// stays below outdoor1, by at least one degree. With water at 40 and 41 neither can move towards
// the other.
TEST_F(WeatherCurveDialogTest, PlusAndMinusKeepTheCurveInItsLimits) {
    // The names after W1 count up from Water1, so they have to match the order of the dialog's
    // points. None comes after the last point and means that no tile is tapped.
    enum Tile { W1 = WeatherCurveDialog::Water1, O1, W2, O2, None };
    struct Case {
        const char* name;
        CurveKind kind;
        std::array<std::int32_t, 4> values; // water1, outdoor1, water2, outdoor2
        int tile;
        bool plus;
        std::int32_t after;
    };
    // The range of water2 depends on the kind of curve: the boiler stops at 60 going down, while
    // the valve curves go on to 59. A stored value beyond its range can be stepped back towards it
    // but no further out: for the floor, 75 goes down to 74, but plus leaves it at 75.
    const Case cases[] = {
        {"water1 just below water2", CurveKind::ValveRadiators, {40, 20, 41, -30}, W1, true, 40},
        {"water2 just above water1", CurveKind::ValveRadiators, {40, 20, 41, -30}, W2, false, 41},
        {"water2 just above water1, boiler", CurveKind::Boiler, {40, 20, 41, -30}, W2, false, 41},
        {"water1 at 20", CurveKind::Boiler, {20, 20, 80, -30}, W1, false, 20},
        {"water1 up", CurveKind::Boiler, {20, 20, 80, -30}, W1, true, 21},
        {"boiler water2 at 90", CurveKind::Boiler, {20, 20, 90, -30}, W2, true, 90},
        {"boiler water2 at 60", CurveKind::Boiler, {20, 20, 60, -30}, W2, false, 60},
        {"radiator water2 at 90", CurveKind::ValveRadiators, {20, 20, 90, -30}, W2, true, 90},
        {"radiator water2 below 60", CurveKind::ValveRadiators, {20, 20, 60, -30}, W2, false, 59},
        {"floor water2 at 60", CurveKind::ValveFloor, {20, 20, 60, -30}, W2, true, 60},
        {"floor water2 down", CurveKind::ValveFloor, {20, 20, 60, -30}, W2, false, 59},
        {"outdoor1 at 25", CurveKind::Boiler, {20, 25, 80, -30}, O1, true, 25},
        {"outdoor1 just above outdoor2", CurveKind::Boiler, {20, -9, 80, -10}, O1, false, -9},
        {"outdoor2 just below outdoor1", CurveKind::Boiler, {20, -9, 80, -10}, O2, true, -10},
        {"outdoor2 at -50", CurveKind::Boiler, {20, 20, 80, -50}, O2, false, -50},
        {"outdoor2 down", CurveKind::Boiler, {20, 20, 80, -49}, O2, false, -50},
        {"water2 above its range moves down", CurveKind::ValveFloor, {20, 20, 75, -30}, W2, false, 74},
        {"water2 above its range stays", CurveKind::ValveFloor, {20, 20, 75, -30}, W2, true, 75},
        {"no tile selected", CurveKind::Boiler, {20, 20, 80, -30}, None, true, 80},
    };
    for (const Case& c : cases) {
        const auto b = screens::curveBinding(c.kind, 1);
        setCurve(b, c.values, 0);
        auto* d = open(c.kind);
        if (c.tile != None)
            tap(*d->tile(WeatherCurveDialog::Point(c.tile)));
        tap(c.plus ? *d->plusButton() : *d->minusButton());
        // With no tile selected there is no point to watch, so water2 stands in. The loop below
        // checks the other three, which together shows that none of the four moved.
        const int watched = c.tile == None ? W2 : c.tile;
        EXPECT_EQ(d->values()[std::size_t(watched)], c.after) << c.name;
        for (int i = 0; i < 4; ++i) {
            if (i != watched) {
                EXPECT_EQ(d->values()[std::size_t(i)], c.values[std::size_t(i)]) << c.name;
            }
        }
        tap(*d->cancelButton());
    }
}

TEST_F(WeatherCurveDialogTest, OneTileIsSelectedAtATimeAndNoneAtStart) {
    auto* d = open(CurveKind::Boiler);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(d->tile(WeatherCurveDialog::Point(i))->checked());
    // Taps two tiles in a row: the second tap has to clear the first selection as well as make its
    // own.
    tap(*d->tile(WeatherCurveDialog::Water2));
    tap(*d->tile(WeatherCurveDialog::Outdoor1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d->tile(WeatherCurveDialog::Point(i))->checked(), i == WeatherCurveDialog::Outdoor1) << i;
    tap(*d->cancelButton());
}

TEST_F(WeatherCurveDialogTest, OkSavesOnlyAChangeAndAlwaysTellsTheOpenerCancelNever) {
    setCurve(screens::curveBinding(CurveKind::Boiler, 1), {20, 20, 80, -30}, 1);
    auto* d = open(CurveKind::Boiler);
    tap(*d->tile(WeatherCurveDialog::Water1));
    tap(*d->plusButton());
    // Two changes are pending at this point, water1 at 21 and the switch off. Cancel has to drop
    // both and leave the callback uncalled.
    tap(*d->enableCheckBox());
    tap(*d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(t.ctx.settings.user.WHETH_WAT_LOW, 20);
    EXPECT_EQ(t.ctx.settings.user.USE_WHETHER, 1);
    EXPECT_FALSE(saved());

    // OK without a change still reports to the opener, with stored as 0, and writes no file. An
    // opener may therefore rely on a call after OK, but has to read the argument to learn whether
    // anything was stored.
    d = open(CurveKind::Boiler);
    tap(*d->okButton());
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.stored, 0);
    EXPECT_FALSE(saved());

    d = open(CurveKind::Boiler);
    tap(*d->tile(WeatherCurveDialog::Water1));
    tap(*d->plusButton());
    tap(*d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    // The count is 2 because the log keeps the call from the dialog before. This time water1 went
    // from 20 to 21, so the result is 1 and the file exists.
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.stored, 1);
    EXPECT_EQ(t.ctx.settings.user.WHETH_WAT_LOW, 21);
    EXPECT_TRUE(saved());
}

TEST_F(WeatherCurveDialogTest, TheMenuEntryOpensTheBoilersCurve) {
    // Set before the menu opens the dialog. Finding 77 on the second water tile shows that the
    // entry leads to the boiler's curve and not to one of the valves'.
    t.ctx.settings.user.WHETH_WAT = 77;
    auto* menu = openMenu();
    menu->list().scrollBy(0, -100);
    tap(*menu->entryButton("ПОГОД. РЕГУЛИРОВАНИЕ"));
    auto* d = top<WeatherCurveDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->tile(WeatherCurveDialog::Water2)->valueText(), "77°C");
    std::vector<std::string> texts;
    for (const auto& r : h.app.collectTexts())
        texts.push_back(r.text);
    // The other three points were not set here and show the defaults 20, 20 and -30. The outdoor
    // label appears twice, once for each point of the curve.
    EXPECT_EQ(texts, (std::vector<std::string>{"ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ", "ИСПОЛЬЗОВАТЬ", "T ВОДЫ1",
                                               "20°C", "T УЛИЦЫ", "20°C", "T ВОДЫ2", "77°C", "T УЛИЦЫ",
                                               "-30°C", "ОК", "ОТМЕНА"}));
    tap(*d->cancelButton());
    // Cancel goes back to the menu that opened the dialog, not to the root screen.
    EXPECT_EQ(h.app.topScreen(), menu);
}

} // namespace
