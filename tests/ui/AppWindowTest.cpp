// The application window: screen stack, timers keyed by widget, touch capture and routing, the refresh
// message, double-buffered paints, immediate drawing, shutdown.
#include "Probes.h"
#include "platform/SystemClock.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

using ui::Point;
using ui::Rect;
using uitest::EventLog;
using uitest::ProbeScreen;
using uitest::ProbeWidget;
using uitest::UiHarness;

class AppWindowTest : public ::testing::Test {
protected:
    // Screens on the stack are deleted by shutdown, as at program exit.
    void TearDown() override { h.app.shutdown(); }
    // A root screen holding one 10×10 widget "w"; the log starts empty after it is shown.
    ProbeWidget* rootScreenWithWidget() {
        auto* screen = new ProbeScreen(log, "screen", &h.app);
        auto* w = new ProbeWidget(log, "w", &h.app, 0, 0, 10, 10);
        screen->addChild(w);
        h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
        log.events.clear();
        return w;
    }
    UiHarness h;
    // The probes write to this log when they are hidden, and it is destroyed before h because
    // members go in reverse order. TearDown therefore has to empty the screen stack while the log
    // still exists.
    EventLog log;
};

TEST_F(AppWindowTest, PushAndCloseHideTheOldTopBeforeShowingTheNewOne) {
    auto* main = h.app.setRoot(std::make_unique<ProbeScreen>(log, "main", &h.app));
    auto dialog = std::make_unique<ProbeScreen>(log, "dialog", &h.app);
    dialog->adopt(std::make_unique<ProbeWidget>(log, "child", &h.app, 0, 0, 10, 10));
    auto* shown = h.app.push(std::move(dialog));
    EXPECT_EQ(h.app.topScreen(), shown);
    h.app.close(shown);
    EXPECT_EQ(h.app.topScreen(), main);
    // A screen logs before its child. The child has no "show" until its screen is pushed, and
    // close(shown) hides the dialog with its child before main is shown a second time.
    EXPECT_EQ(log.events, (std::vector<std::string>{"main show", "main hide", "dialog show", "child show",
                                                    "dialog hide", "child hide", "main show"}));
    h.app.close(main);
    h.app.close(main); // no longer on the stack: left alone
    EXPECT_EQ(h.app.screenCount(), 0u);
}

TEST_F(AppWindowTest, SetRootReplacesTheBottomWithoutHidingIt) {
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "first", &h.app));
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "second", &h.app));
    EXPECT_EQ(h.app.screenCount(), 1u);
    // No "first hide" appears between the two entries: setRoot swaps the bottom screen without the
    // hide that push sends to the old top.
    EXPECT_EQ(log.events, (std::vector<std::string>{"first show", "second show"}));
}

TEST_F(AppWindowTest, TimersAreKeyedByWidgetAndReArmedWithTheNewPeriod) {
    ProbeWidget* w = rootScreenWithWidget();

    h.app.startTimer(w, 100);
    // The widget is the key, so the second call replaces the entry. With the clock still at the
    // starting point, the old period would fire at 100 ms and the new one at 250.
    h.app.startTimer(w, 250);
    EXPECT_EQ(h.app.timerCount(), 1u);
    EXPECT_EQ(h.app.timerPeriod(w), 250);
    h.advance(249);
    EXPECT_TRUE(log.events.empty());
    h.advance(1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"w timer"}));
    h.advance(500); // periodic: 500 and 750
    EXPECT_EQ(log.events.size(), 3u);

    // A single shot: the widget stops its timer in onTimer.
    w->timerAction = [&] { h.app.stopTimer(w); };
    // This brings the tick at 1000 ms, the fourth event. The action removes its own entry from the
    // timer list while that entry is being dispatched, so the dispatch must not rely on the entry
    // afterwards.
    h.advance(250);
    EXPECT_EQ(log.events.size(), 4u);
    EXPECT_FALSE(h.app.timerRunning(w));
    h.advance(1000);
    EXPECT_EQ(log.events.size(), 4u);
}

TEST_F(AppWindowTest, TimerMessagesForUnknownIdsDoNothing) {
    ProbeWidget* w = rootScreenWithWidget();
    h.app.startTimer(w, 100);
    // The id is the widget's address as an integer. The clock has not moved since startTimer, yet
    // this call fires: dispatchTimer depends on the id being in the list, not on the period having
    // passed.
    h.app.dispatchTimer(reinterpret_cast<std::uintptr_t>(w));
    h.app.stopTimer(w);
    h.app.dispatchTimer(reinterpret_cast<std::uintptr_t>(w)); // no longer in the list
    // The id has to be looked up in the list; casting it straight back to a pointer and calling it
    // would crash.
    h.app.dispatchTimer(12345);
    EXPECT_EQ(log.events, (std::vector<std::string>{"w timer"}));
}

TEST_F(AppWindowTest, ATimerStoppedByAnotherInTheSamePassDoesNotFire) {
    auto* screen = new ProbeScreen(log, "screen", &h.app);
    auto* a = new ProbeWidget(log, "a", &h.app, 0, 0, 10, 10);
    auto* b = new ProbeWidget(log, "b", &h.app, 0, 0, 10, 10);
    screen->addChild(a);
    screen->addChild(b);
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    log.events.clear();
    h.app.startTimer(a, 100);
    h.app.startTimer(b, 100);
    // Deleting b must also take its timer out of the list. The action may run once only in this
    // test, since a second tick of a would delete b again.
    a->timerAction = [&] { delete b; };
    // Moving the clock on its own makes both timers due before anything is dispatched, so the
    // single dispatchPending meets a and b in the same pass.
    h.clock.advance(100);
    h.app.dispatchPending();
    EXPECT_EQ(log.events, (std::vector<std::string>{"a timer"}));
    EXPECT_EQ(h.app.timerCount(), 1u);
}

TEST_F(AppWindowTest, TenRefreshesPostedWhileBusyGiveTenRefreshesInOrder) {
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "screen", &h.app));
    log.events.clear();
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            h.app.postRefresh();
    });
    worker.join();
    EXPECT_TRUE(log.events.empty()) << "nothing runs before the UI thread dispatches";
    h.app.dispatchPending();
    EXPECT_EQ(log.events, std::vector<std::string>(10, "screen refresh"));
}

TEST_F(AppWindowTest, RefreshesGoToTheTopScreenOnlyAndAreHarmlessWithoutScreens) {
    h.app.postRefresh();
    h.app.dispatchPending();
    auto* main = new ProbeScreen(log, "main", &h.app);
    auto* dialog = new ProbeScreen(log, "dialog", &h.app);
    h.app.setRoot(std::unique_ptr<ui::Screen>(main));
    h.app.push(std::unique_ptr<ui::Screen>(dialog));
    log.events.clear();
    h.app.postRefresh();
    h.app.dispatchPending();
    EXPECT_EQ(log.events, (std::vector<std::string>{"dialog refresh"}));
}

TEST_F(AppWindowTest, TouchesGoToTheWidgetUnderThePressInItsOwnCoordinates) {
    auto* screen = new ProbeScreen(log, "screen", &h.app);
    auto* panel = new ProbeWidget(log, "panel", &h.app, 100, 50, 100, 100);
    // A plain widget does not own its children: the test does.
    auto buttonOwner = std::make_unique<ProbeWidget>(log, "button", &h.app, 10, 20, 30, 30);
    auto* button = buttonOwner.get();
    auto* hidden = new ProbeWidget(log, "hidden", &h.app, 0, 0, 100, 100);
    panel->addChild(button);
    screen->addChild(hidden);
    screen->addChild(panel);
    hidden->setVisible(false, ui::Redraw::No);
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    log.events.clear();

    // The button sits at 10,20 in a panel at 100,50, so its corner is at 110,70 in the window and
    // the press at 115,75 arrives as 5,5. The drag to 300,200 arrives as 190,130 by the same
    // subtraction.
    h.app.touchDown({115, 75});
    EXPECT_EQ(h.app.captured(), button);
    // The drag follows the capture even outside the button; a release there takes the press back.
    h.app.touchMove({300, 200});
    h.app.touchUp({5, 5});
    EXPECT_EQ(h.app.captured(), nullptr);
    h.app.touchDown({150, 120}); // the panel itself
    h.app.touchUp({150, 120});
    h.app.touchDown({20, 20}); // the screen (the hidden widget is not hit)
    h.app.touchUp({20, 20});
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "button press 5,5", "button drag 190,130", "button cancel", "panel press 50,70",
                              "panel release 50,70", "screen press 20,20", "screen release 20,20"}));
}

TEST_F(AppWindowTest, ATouchOutsideTheTopScreenCapturesNothing) {
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "small", &h.app, 0, 0, 100, 100));
    log.events.clear();
    h.app.touchDown({200, 200});
    // This point lies on the screen, but the capture is decided at the touch-down. A move or
    // release without a capture is sent to no widget.
    h.app.touchMove({50, 50});
    h.app.touchUp({50, 50});
    EXPECT_TRUE(log.events.empty());
}

TEST_F(AppWindowTest, ADialogClosedOnReleaseLeavesNoCaptureAndNoTimer) {
    auto* main = h.app.setRoot(std::make_unique<ProbeScreen>(log, "main", &h.app));
    auto* dialog = h.app.push(std::make_unique<ProbeScreen>(log, "dialog", &h.app));
    auto* ok = dialog->adopt(std::make_unique<ProbeWidget>(log, "ok", &h.app, 100, 100, 50, 30));
    auto* blinker = dialog->adopt(std::make_unique<ProbeWidget>(log, "blinker", &h.app, 0, 0, 10, 10));
    h.app.startTimer(blinker, 300);
    // The closing button's handler closes the dialog, and with it the button itself.
    ok->releaseAction = [&] { h.app.close(dialog); };
    h.app.touchDown({110, 110});
    // The release lands inside ok, which spans 100 to 150 across and 100 to 130 down, so the
    // action closes the dialog in the middle of touchUp. From then on neither the capture nor the
    // timer list may refer to ok or blinker.
    h.app.touchUp({110, 110});
    EXPECT_EQ(h.app.captured(), nullptr);
    EXPECT_EQ(h.app.timerCount(), 0u);
    EXPECT_EQ(h.app.topScreen(), main);
    h.advance(1000); // no timer reaches the deleted widget
    h.app.touchDown({110, 110});
    EXPECT_EQ(h.app.captured(), main);
}

TEST_F(AppWindowTest, TheTouchClickPlaysOnEveryTouchDownWhileEnabled) {
    bool enabled = true;
    h.app.setTouchSoundEnabled([&] { return enabled; });
    h.app.touchDown({5, 5}); // no screen at all: still a click
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "screen", &h.app, 0, 0, 100, 100));
    h.app.touchDown({50, 50});
    h.app.touchDown({300, 200}); // outside every widget
    h.app.touchMove({50, 50});
    h.app.touchUp({50, 50});
    enabled = false;
    h.app.touchDown({50, 50});
    using E = platform::RecordingSoundService::Event;
    using K = platform::RecordingSoundService::Kind;
    const E click{K::PlayIfIdle, ui::kTouchSoundId, platform::SoundMode::Once, 0};
    EXPECT_EQ(h.sound.events(), (std::vector<E>{click, click, click}));
}

// Fills its whole rectangle with one colour.
class Swatch : public ui::Widget {
public:
    Swatch(ui::AppWindow* app, Rect r, ui::Colour c)
        : Widget(app, r.left, r.top, r.width(), r.height()), colour(c) {}
    // The canvas is in the parent's coordinates here, so m_rect can be filled as it stands,
    // without a translation to the widget's own corner.
    void paint(ui::Canvas& dc) override { dc.fillRect(m_rect, colour); }
    ui::Colour colour;
};

TEST_F(AppWindowTest, PaintsAreFullFrameOffScreenButOnlyTheInvalidPartReachesTheWindow) {
    auto* screen = new ui::Screen(&h.app);
    screen->setBackground(167);
    auto* swatch = new Swatch(&h.app, {10, 10, 60, 60}, ui::rgb(255, 0, 0));
    screen->addChild(swatch);
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    h.app.dispatchPending(); // the window's first paint
    const ui::Bitmap* bg = h.resources.bitmap(167);
    EXPECT_EQ(h.at(100, 100), bg->colourAt(100, 100));
    EXPECT_EQ(h.at(20, 20), ui::rgb(255, 0, 0));

    // Drawn immediately on the window, then a paint of another area: the immediate pixels stay.
    {
        // The square belongs to no widget, so no later paint can bring it back once it is
        // overwritten.
        auto dc = screen->beginDraw();
        dc->fillRect({200, 200, 210, 210}, ui::rgb(0, 0, 255));
        screen->endDraw(std::move(dc));
    }
    swatch->colour = ui::rgb(0, 255, 0);
    swatch->invalidate();
    EXPECT_EQ(h.at(20, 20), ui::rgb(255, 0, 0)) << "nothing is painted before the pass ends";
    h.app.dispatchPending();
    EXPECT_EQ(h.at(20, 20), ui::rgb(0, 255, 0));
    // The widgets know nothing of the blue square, so copying the whole frame to the window would
    // have covered it with background 167. It survives because 205,205 lies outside the invalid
    // rectangle.
    EXPECT_EQ(h.at(205, 205), ui::rgb(0, 0, 255));
    EXPECT_FALSE(h.app.paintPending());
}

TEST_F(AppWindowTest, ImmediateDrawingOfACoveredScreenShowsNothing) {
    auto* main = new ui::Screen(&h.app);
    auto* swatch = new Swatch(&h.app, {0, 0, 50, 50}, ui::rgb(255, 0, 0));
    main->addChild(swatch);
    h.app.setRoot(std::unique_ptr<ui::Screen>(main));
    auto* dialog = new ui::Screen(&h.app);
    dialog->setBackground(193);
    h.app.push(std::unique_ptr<ui::Screen>(dialog));
    h.app.dispatchPending();
    const ui::Colour before = h.at(10, 10);
    swatch->drawNow();
    EXPECT_EQ(h.at(10, 10), before);
}

TEST_F(AppWindowTest, HidingAWidgetRestoresTheNearestAncestorsBackground) {
    auto* screen = new ui::Screen(&h.app);
    screen->setBackground(193);
    auto* group = new ui::Widget(&h.app, 20, 30, 200, 100); // no background of its own
    auto swatchOwner = std::make_unique<Swatch>(&h.app, Rect{10, 10, 40, 40}, ui::rgb(255, 0, 0));
    auto* swatch = swatchOwner.get();
    group->addChild(swatch);
    screen->addChild(group);
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    h.app.dispatchPending();
    ASSERT_EQ(h.at(35, 45), ui::rgb(255, 0, 0));
    // No dispatchPending follows, so the default redraw argument has to repaint the area within
    // this call.
    swatch->setVisible(false);
    const ui::Bitmap* bg = h.resources.bitmap(193);
    // The swatch starts at 10,10 in a group at 20,30 and is 30 wide and high, so it covers 30 to
    // 60 across and 40 to 70 down. The step of 7 samples 25 points of it. The group has nothing to
    // paint there, so the screen's bitmap must show through at the same coordinates.
    for (int y = 40; y < 70; y += 7)
        for (int x = 30; x < 60; x += 7)
            EXPECT_EQ(h.at(x, y), bg->colourAt(x, y)) << x << "," << y;
    swatch->setVisible(true);
    EXPECT_EQ(h.at(35, 45), ui::rgb(255, 0, 0));
}

TEST_F(AppWindowTest, PaintBackgroundComposesKeyedWidgetsOverTheirParents) {
    auto* screen = new ui::Screen(&h.app);
    screen->setBackground(167);
    auto* plate = new ui::Widget(&h.app, 7, 45, 111, 130);
    plate->setBackground(225, ui::BackgroundMode::Keyed);
    screen->addChild(plate);
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    ui::Bitmap off(111, 130);
    ui::Canvas dc(off);
    // The canvas has the plate's own size and origin: pixel 0,0 here is window pixel 7,45. The
    // screen's background therefore has to be drawn shifted by that offset before the plate's
    // bitmap goes over it.
    plate->paintBackground(dc, {0, 0, 111, 130});
    const ui::Bitmap* panel = h.resources.bitmap(225);
    const ui::Bitmap* bg = h.resources.bitmap(167);
    // The corner is keyed out of the panel, so the screen's background shows there; the middle is the panel.
    EXPECT_EQ(off.colourAt(0, 0), bg->colourAt(7, 45));
    EXPECT_EQ(off.colourAt(55, 60), panel->colourAt(55, 60));
}

TEST_F(AppWindowTest, TextsListsEveryTextOfTheTopScreenWithItsWindowRectangle) {
    class Caption : public ui::Widget {
    public:
        using Widget::Widget;
        void paint(ui::Canvas& dc) override {
            // The saver puts the canvas back when paint returns, so the translation below does not
            // shift whatever is painted after this widget.
            ui::CanvasSaver s(dc);
            dc.translate(m_rect.left, m_rect.top);
            dc.drawText("КОТЕЛ", {0, 0, 80, 40}, {12, ui::FontWeight::Bold}, ui::kWhite, 5);
            dc.drawText("две\nстроки", {0, 40, 80, 80}, {12, ui::FontWeight::Bold}, ui::kWhite, 0);
        }
    };
    auto* screen = new ui::Screen(&h.app);
    auto* panel = new ui::Widget(&h.app, 100, 10, 200, 200);
    panel->addChild(new Caption(&h.app, 20, 30, 80, 80));
    screen->adopt(std::unique_ptr<ui::Widget>(panel));
    h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
    const auto texts = h.app.collectTexts();
    ASSERT_EQ(texts.size(), 2u);
    // The panel at 100,10 and the caption at 20,30 add up to 120,40, and the 80 by 40 text box
    // gives the right and bottom edges 200 and 80.
    EXPECT_EQ(texts[0].rect, (Rect{120, 40, 200, 80}));
    EXPECT_EQ(texts[0].text, "КОТЕЛ");
    EXPECT_EQ(texts[1].text, "две\nстроки");
    delete panel->children().front();
}

TEST_F(AppWindowTest, ShutdownHidesAndDeletesEveryScreenTopFirst) {
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "main", &h.app));
    h.app.push(std::make_unique<ProbeScreen>(log, "dialog", &h.app));
    log.events.clear();
    // TearDown calls shutdown again after this, so a second call on an emptied app has to be
    // harmless.
    h.app.shutdown();
    EXPECT_EQ(log.events, (std::vector<std::string>{"dialog hide", "main hide"}));
    EXPECT_EQ(h.app.screenCount(), 0u);
    EXPECT_FALSE(h.app.hasWindow());
}

TEST(AppWindowLoop, RunsCallsFromOtherThreadsAndEndsOnQuitAfterEarlierMessages) {
    UiHarness h;
    EventLog log;
    h.app.setRoot(std::make_unique<ProbeScreen>(log, "main", &h.app));
    int result = -1;
    std::thread ui([&] { result = h.app.run(); });
    int seen = 0;
    // The call blocks until the UI thread has run the lambda or the time limit passes. A true
    // result means it has run, so seen may be read here although another thread wrote it.
    EXPECT_TRUE(h.app.callOnUiThread([&] { seen = int(h.app.screenCount()); }, std::chrono::seconds(5)));
    EXPECT_EQ(seen, 1);
    h.app.postRefresh();
    h.app.postRefresh();
    // Messages are handled in the order they were posted, so both refreshes run before the quit
    // ends the loop with 3 as its result.
    h.app.postQuit(3);
    // The UI thread writes result and the log; reading either before the join would be a data
    // race.
    ui.join();
    EXPECT_EQ(result, 3);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "main refresh"), 2);
    // Once the loop has ended, calls are refused at once instead of waiting.
    EXPECT_FALSE(h.app.callOnUiThread([] {}, std::chrono::seconds(5)));
    h.app.shutdown();
}

TEST(AppWindowLoop, TheLoopWakesForTimersOnTheRealClock) {
    platform::SystemClock clock;
    platform::NullSoundService sound;
    ui::ResourceStore resources(resources::embeddedPack());
    ui::FontLibrary fonts;
    ui::AppWindow app({clock, sound, resources, fonts}, {}, {});
    EventLog log;
    auto* screen = new ProbeScreen(log, "main", &app);
    auto* ticker = new ProbeWidget(log, "ticker", &app, 0, 0, 1, 1);
    screen->addChild(ticker);
    app.setRoot(std::unique_ptr<ui::Screen>(screen));
    int ticks = 0;
    ticker->timerAction = [&] {
        if (++ticks == 3)
            app.postQuit(0);
    };
    app.startTimer(ticker, 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.run(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ticks, 3);
    // Three periods of 20 ms make 60. The start is read just after the timer was armed, so the
    // bound is a little lower.
    EXPECT_GE(took, std::chrono::milliseconds(55));
    EXPECT_LT(took, std::chrono::milliseconds(900)) << "the wait must end at the timer, not the idle limit";
    app.shutdown();
}

} // namespace
