// The main screen and its pages, headless in virtual time: tabs, the ИНФО tab's blink, the power bar and
// flame on the boiler page, row 5 of the pumps page, the data page's clock, and shutdown on any page.
#include "screens/MainScreen.h"

#include "screens/BoilerPage.h"
#include "screens/DataPage.h"
#include "screens/InfoPage.h"
#include "screens/PumpsPage.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace runtime;
using screens::MainPage;

// Tests change the plant or settings in t.ctx, call refresh() or advance virtual time, and then
// read the widgets back. The screen is fed through t.ctx and burnerHeld, so both have to outlive
// it.
class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        main = new screens::MainScreen(&h.app, t.ctx, &burnerHeld);
        main->build();
        // The app owns the screen from here on; main stays as a plain pointer for the tests and is
        // valid only until shutdown().
        h.app.setRoot(std::unique_ptr<ui::Screen>(main));
        h.app.dispatchPending();
    }
    // Members are destroyed in reverse order, so burnerHeld and t go before h. Shutting the app
    // down here frees the screen while the data it was given still exists.
    void TearDown() override { h.app.shutdown(); }
    // Calls the screen's refresh handler directly instead of posting a message, then lets the app
    // work off whatever that queued.
    void refresh() {
        main->onRefresh();
        h.app.dispatchPending();
    }
    // Touches the middle of the widget in window coordinates: one that spans 40 to 140 across is
    // pressed at x = 90. The press and release go through the app's own hit testing, so the widget
    // has to be on the shown page.
    void tap(const ui::Widget& w) {
        const ui::Rect r = w.toWindow({0, 0, w.width(), w.height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& r : h.app.collectTexts())
            out.push_back(r.text);
        return out;
    }
    // Compares whole strings, so "5°C" is not found in a text that reads "65°C".
    bool showsText(const std::string& s) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), s) != all.end();
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    std::int32_t burnerHeld = 0;
    screens::MainScreen* main = nullptr;
};

TEST_F(MainScreenTest, TabsSwapThePagesAndTheCurrentTabOnlyRepaints) {
    EXPECT_EQ(main->current(), MainPage::Boiler);
    EXPECT_TRUE(main->tab(MainPage::Boiler).checked());
    // Boiler is current at the start, so each tap here really changes the page. The list ends with
    // Boiler because the checks after the loop need it to be current again.
    const std::pair<MainPage, const char*> cases[] = {{MainPage::Pumps, "РЕЦИРКУЛЯЦИЯ"},
                                                      {MainPage::Data, "ЗАДАННАЯ Т ПОМЕЩЕНИЯ"},
                                                      {MainPage::Info, "ИНФО"},
                                                      {MainPage::Boiler, "t воды"}};
    for (const auto& [page, caption] : cases) {
        tap(main->tab(page));
        EXPECT_EQ(main->current(), page);
        EXPECT_TRUE(showsText(caption)) << caption;
        for (MainPage other : {MainPage::Boiler, MainPage::Pumps, MainPage::Data, MainPage::Info})
            EXPECT_EQ(main->tab(other).checked(), other == page);
        EXPECT_EQ(main->children().size(), 6u) << "four tabs, the menu button and one page";
    }
    // The loop did show the data page, so its timer has to stop when the page is swapped out.
    EXPECT_FALSE(h.app.timerRunning(&main->dataPage())) << "a detached page runs no timer";
    const auto children = main->children();
    main->invalidate({}); // nothing pending before the tap
    h.app.dispatchPending();
    // tap() is not used because its dispatchPending() would carry out the repaint that the next
    // check looks for. The point lies on the boiler tab, which is already current.
    h.app.touchDown({40, 20});
    h.app.touchUp({40, 20});
    EXPECT_TRUE(h.app.paintPending()) << "the current tab repaints the screen";
    EXPECT_EQ(main->children(), children) << "and rebuilds nothing";
}

TEST_F(MainScreenTest, TheInfoTabBlinksForAFaultUntilItsPageIsShown) {
    t.ctx.plant.faults = kFaultFuse;
    refresh();
    EXPECT_EQ(main->infoTab().alert(), ui::AlertLevel::Fault);
    EXPECT_TRUE(h.app.timerRunning(&main->infoTab()));
    // The fault is still set here. Showing the page is what silences the tab and stops its timer.
    tap(main->infoTab());
    EXPECT_EQ(main->infoTab().alert(), ui::AlertLevel::None);
    EXPECT_FALSE(h.app.timerRunning(&main->infoTab()));
    tap(main->tab(MainPage::Pumps));
    // Away from the info page, the next refresh raises the alert again because the fault was never
    // cleared.
    refresh();
    EXPECT_EQ(main->infoTab().alert(), ui::AlertLevel::Fault);
    t.ctx.plant.faults = 0;
    t.ctx.plant.warnings = kWarnFireOut;
    refresh();
    EXPECT_EQ(main->infoTab().alert(), ui::AlertLevel::Warning);
}

TEST_F(MainScreenTest, AFaultNamesTheStateAndPutsTheFlameOut) {
    t.ctx.plant.burnState = kStateBurning;
    t.ctx.plant.waterTemp = 65;
    t.ctx.plant.outdoorTemp = -5;
    refresh();
    EXPECT_TRUE(showsText("ГОРЕНИЕ"));
    EXPECT_TRUE(showsText("65°C"));
    EXPECT_TRUE(showsText("-5°C"));
    EXPECT_TRUE(main->boilerPage().illustration().flame().visible());
    t.ctx.plant.faults = kFaultAugerJammed;
    // A reading of 0x4000 must come out as dashes and not as 16384°C. The burn state stays at
    // burning, so the fault alone has to change the caption and put out the flame.
    t.ctx.plant.waterTemp = 0x4000;
    refresh();
    EXPECT_TRUE(showsText("ОШИБКА!"));
    EXPECT_TRUE(showsText("--°C"));
    EXPECT_FALSE(main->boilerPage().illustration().flame().visible());
    // A hidden flame must also stop its animation, which visible() alone would not show.
    EXPECT_FALSE(main->boilerPage().illustration().flame().running());
}

TEST_F(MainScreenTest, ThePowerBarLightsItsColumnsOnTheScreen) {
    const ui::Bitmap* full = h.resources.bitmap(284);
    const ui::Bitmap* empty = h.resources.bitmap(283);
    // A row and columns where the two bar bitmaps differ.
    const int y = 6;
    const ui::Point bar{7 + 63, 45 + 117};
    // Says whether a screen pixel has the colour the full bar has at that column. The bar's corner
    // is at 70, 162 on the screen, so column 23 is read at x = 93, y = 168.
    auto lit = [&](int column) { return h.at(bar.x + column, bar.y + y) == full->colourAt(column, y); };
    // Makes sure at least one column can be told apart. If the bitmaps agreed everywhere, the loop
    // below would skip every column and check nothing.
    ASSERT_NE(full->colourAt(23, y), empty->colourAt(23, y));
    t.ctx.plant.burnState = kStateBurning;
    // Pairs of power and number of lit columns, counted from column 0. At 50 % the 23 lit columns
    // are 0 to 22, so column 23 is dark; only 100 % reaches column 46. Going from 100 back to 50
    // also checks that columns go dark again.
    const std::pair<std::int32_t, int> cases[] = {{0, 0}, {1, 1}, {99, 45}, {100, 47}, {50, 23}};
    for (const auto& [power, columns] : cases) {
        t.ctx.plant.burnerPower = power;
        refresh();
        for (int c : {1, 2, 23, 44, 45, 46}) {
            // Where both bitmaps have the same colour, the pixel cannot tell lit from dark.
            if (full->colourAt(c, y) == empty->colourAt(c, y))
                continue;
            EXPECT_EQ(lit(c), c < columns) << power << " % column " << c;
        }
    }
}

TEST_F(MainScreenTest, RowFiveOfThePumpsPageComesOnceOnTwoValveBoards) {
    struct Case {
        std::uint16_t variant;
        bool row5;
    };
    const Case cases[] = {{kVariant1000, true}, {kVariant1100, true}, {kVariant2200, false}, {0, false}};
    for (const auto& c : cases) {
        // Each case needs a new screen whose pumps page has not been shown yet. The context is
        // kept, so the variant of the previous case is still set while SetUp() builds the page,
        // and building alone must not add the row.
        TearDown();
        SetUp();
        t.ctx.plant.boardVariant = c.variant;
        const std::size_t before = main->pumpsPage().children().size();
        // Together with the tap after the loop, the page is shown four times. The row's three
        // widgets must be added once, giving before + 3 and not before + 12.
        for (int i = 0; i < 3; ++i) {
            tap(main->tab(MainPage::Pumps));
            tap(main->tab(MainPage::Data));
        }
        tap(main->tab(MainPage::Pumps));
        refresh();
        EXPECT_EQ(main->pumpsPage().secondValveShown(), c.row5) << std::hex << c.variant;
        EXPECT_EQ(main->pumpsPage().children().size(), before + (c.row5 ? 3 : 0));
        EXPECT_EQ(showsText("КЛАПАН №2"), c.row5);
    }
}

TEST_F(MainScreenTest, RowFiveJoinsWhenTheFirstFrameArrivesWhileThePageIsShown) {
    tap(main->tab(MainPage::Pumps));
    EXPECT_FALSE(main->pumpsPage().secondValveShown());
    // The page is already on screen without the row, so the refresh alone has to add it, with no
    // change of tab.
    t.ctx.plant.boardVariant = kVariant1100;
    refresh();
    EXPECT_TRUE(main->pumpsPage().secondValveShown());
    EXPECT_TRUE(showsText("КЛАПАН №2"));
}

TEST_F(MainScreenTest, PumpIndicatorsFollowThePumps) {
    tap(main->tab(MainPage::Pumps));
    t.ctx.plant.heatingPumpOn = 1;
    refresh();
    EXPECT_EQ(main->pumpsPage().pump(0).look(), screens::PumpLook::Running);
    t.ctx.plant.heatingPumpOn = 0;
    refresh();
    EXPECT_EQ(main->pumpsPage().pump(0).look(), screens::PumpLook::Idle);
    EXPECT_FALSE(main->pumpsPage().pump(0).animation().running());
}

TEST_F(MainScreenTest, TheDataPageFollowsSettingsChangedElsewhere) {
    tap(main->tab(MainPage::Data));
    EXPECT_TRUE(showsText("РЕЖИМ ОБОГРЕВА: ОТОПЛЕНИЕ"));
    {
        // Settings are changed under the plant lock, and the inner scope releases it before
        // refresh() makes the page read them.
        PlantLockGuard lock(t.ctx);
        t.ctx.settings.user.HEAT_MODE = 3;
        t.ctx.settings.user.POW_UST = 60;
        t.ctx.settings.user.TWAT_UST = 70;
        t.ctx.settings.user.BURN_MODE = 1;
    }
    refresh();
    EXPECT_TRUE(showsText("РЕЖИМ ОБОГРЕВА: ГВС"));
    EXPECT_TRUE(showsText("60%"));
    EXPECT_TRUE(showsText("70°C"));
    EXPECT_TRUE(showsText("РЕЖИМ ГОРЕНИЯ: ПОЛУАВТОМАТ"));
}

TEST_F(MainScreenTest, ShutdownOnAnyPageFreesEveryPageOnce) {
    // With the info page shown, it is a child of the screen while the other pages are detached, so
    // both kinds of page are freed in one shutdown. TearDown() then calls shutdown() again on an
    // empty app.
    tap(main->tab(MainPage::Info));
    h.app.shutdown(); // the sanitizers report a double delete
    EXPECT_EQ(h.app.screenCount(), 0u);
}

TEST_F(MainScreenTest, TheConnectionIconFollowsTheNetworkEverySecond) {
    EXPECT_EQ(main->boilerPage().shownConnectionIcon(), 0) << "network access off";
    {
        PlantLockGuard lock(t.ctx);
        t.ctx.settings.user.LAN_EN_LOC = 1;
    }
    refresh();
    h.advance(1000);
    EXPECT_EQ(main->boilerPage().shownConnectionIcon(), screens::kIconNoNetwork) << "the adapter is down";
    NetworkStatus s;
    s.adapterStatus = NetworkStatus::adapterUp;
    // The bytes 0A 00 00 0A read the same in either order, so no htonl() is needed.
    s.adapterAddress = 0x0A00000A;
    s.remoteUp = true;
    t.ctx.networkStatus.publish(s);
    // There is no refresh() after the publish: the passing second alone must bring the new icon.
    h.advance(1000);
    EXPECT_EQ(main->boilerPage().shownConnectionIcon(), screens::kIconRemote);
}

TEST_F(MainScreenTest, TheExpansionEnvelopeBlinksThreeTimesAndARequestDuringItIsKept) {
    auto& indicator = main->boilerPage().expansion();
    t.ctx.expansionPresent = true;
    refresh();
    EXPECT_TRUE(indicator.visible());
    t.ctx.gsmActivity = true;
    refresh();
    EXPECT_TRUE(indicator.blinking());
    // The refresh takes the request by clearing the flag, which lets a later request be told from
    // this one.
    EXPECT_FALSE(t.ctx.gsmActivity.load());
    t.ctx.gsmActivity = true; // another request while blinking
    refresh();
    // Seven steps of 300 ms are 2100 ms, enough for one run of blinks to end. The request kept
    // from the first run starts a second one, so the indicator still blinks at 2100 ms and is at
    // rest by 4200 ms.
    h.advance(7 * 300);
    EXPECT_TRUE(indicator.blinking()) << "the second blink follows the first";
    h.advance(7 * 300);
    EXPECT_FALSE(indicator.blinking());
    EXPECT_EQ(indicator.state(), 0);
    t.ctx.expansionPresent = false;
    refresh();
    EXPECT_FALSE(indicator.visible());
}

TEST_F(MainScreenTest, TheHopperWarningBlinksWhileTheLidIsOpen) {
    const auto& warning = main->boilerPage().illustration().hopperWarning();
    t.ctx.plant.boardStatus = kStatusHopperOpen;
    refresh();
    h.advance(300);
    EXPECT_TRUE(warning.visible());
    h.advance(300);
    EXPECT_FALSE(warning.visible());
    // The third step brings the warning back to its visible half, so it is the closed lid that
    // hides it below and not the blink.
    h.advance(300);
    t.ctx.plant.boardStatus = 0;
    refresh();
    EXPECT_FALSE(warning.visible());
    EXPECT_FALSE(h.app.timerRunning(&main->boilerPage().illustration()));
}

// Runs the data page alone on a bare screen, with a default PlantView and a clock set by the test.
// The view is destroyed before h, so TearDown() frees the page first.
class DataPageClockTest : public ::testing::Test {
protected:
    void TearDown() override { h.app.shutdown(); }
    uitest::UiHarness h;
    screens::PlantView v;
};

TEST_F(DataPageClockTest, TheTimeChangesExactlyWithTheMinute) {
    // The fourth field is the day of the week, with 3 for Wednesday, followed by hour, minute and
    // second.
    ASSERT_TRUE(h.clock.setLocalTime({2026, 12, 16, 3, 10, 59, 30}));
    auto* root = new ui::Screen(&h.app);
    root->setBackground(167);
    auto* page = new screens::DataPage(&h.app, h.clock, v);
    root->adopt(std::unique_ptr<ui::Widget>(page));
    h.app.setRoot(std::unique_ptr<ui::Screen>(root));
    h.app.dispatchPending();
    // Finds the time by its exact rectangle, and gives an empty string if no text has it.
    auto time = [&] {
        for (const auto& r : h.app.collectTexts())
            if (r.rect == ui::Rect{103, 190, 200, 240})
                return r.text;
        return std::string();
    };
    EXPECT_EQ(time(), "10:59");
    // 10:59:30 plus 29 s is 10:59:59, one second short of the new minute, so no repaint may be
    // asked for yet.
    h.advance(29'000);
    EXPECT_FALSE(h.app.paintPending());
    EXPECT_EQ(time(), "10:59");
    h.clock.advance(1'000); // 11:00:00; the page sees it on its next tick
    h.advance(1'000);
    EXPECT_EQ(time(), "11:00");
    for (const auto& r : h.app.collectTexts()) {
        if (r.rect == ui::Rect{200, 198, 320, 240}) {
            EXPECT_EQ(r.text, "16 ДЕКАБРЯ\nСРЕДА");
        }
    }
}

TEST(DataPageTexts, DatesAndModes) {
    // Days of the week run from 0 for Sunday to 6 for Saturday and months start at 1. The weekday
    // is taken from the field, not worked out from the date.
    EXPECT_EQ(screens::dataPageDate({2027, 1, 3, 0, 7, 5, 0}), "3 ЯНВАРЯ\nВОСКРЕСЕНЬЕ");
    EXPECT_EQ(screens::dataPageDate({2027, 5, 1, 6, 7, 5, 0}), "1 МАЯ\nСУББОТА");
    EXPECT_EQ(screens::dataPageTime({2027, 5, 1, 6, 7, 5, 0}), "07:05");
    EXPECT_EQ(screens::heatingModeText(2), "РЕЖИМ ОБОГРЕВА: ПАРАЛЛЕЛЬНЫЕ НАСОСЫ");
    // The first argument is the burn mode and the second the fuel. In mode 0 the text names the
    // fuel; in mode 2 it names the mode.
    EXPECT_EQ(screens::burnModeText(0, 2), "ТИП ТОПЛИВА: ПЕЛЛЕТЫ");
    EXPECT_EQ(screens::burnModeText(0, 1), "ТИП ТОПЛИВА: УГОЛЬ Д.О.");
    EXPECT_EQ(screens::burnModeText(2, 0), "РЕЖИМ ГОРЕНИЯ: РУЧНОЙ");
}

} // namespace
