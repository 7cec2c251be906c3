// The window's screen stack: owned screens, a close that pops at once and deletes when the dispatch ends,
// closes from handlers, timers and messages, nested pushes, and closures as control handlers.
#include "KitFixture.h"
#include "Probes.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MessageBox.h"

#include <gtest/gtest.h>

namespace {

using uitest::EventLog;

// A screen that logs its own destruction and holds one button filling its top-left 100×50.
class LoggedScreen : public uitest::ProbeScreen {
public:
    LoggedScreen(EventLog& log, std::string name, ui::AppWindow* app)
        : uitest::ProbeScreen(log, name, app), m_log(log), m_name(std::move(name)) {
        button = adopt(std::make_unique<ui::Button>(this));
        button->setBitmaps(0, 0, 173, 172);
    }
    ~LoggedScreen() override { m_log.add(m_name + " deleted"); }

    ui::Button* button = nullptr;

private:
    EventLog& m_log;
    std::string m_name;
};

class ScreenStackTest : public uitest::KitTest {
protected:
    LoggedScreen* push(const std::string& name) {
        return static_cast<LoggedScreen*>(h.app.push(std::make_unique<LoggedScreen>(log, name, &h.app)));
    }
    EventLog log;
};

TEST_F(ScreenStackTest, AHandlerThatClosesItsOwnScreenKeepsItUntilTheDispatchEnds) {
    auto* dialog = push("dialog");
    bool usedAfterClose = false;
    dialog->button->onClick([&, dialog] {
        h.app.close(dialog);
        log.add("closed");
        // Still whole: its own members and its button are usable until the touch is handled.
        usedAfterClose = dialog->button->parent() == dialog && dialog->app() == &h.app;
        EXPECT_EQ(h.app.topScreen(), screen) << "popped at once";
        EXPECT_EQ(h.app.closingCount(), 1u);
    });
    log.events.clear();
    tap(centre(*dialog->button));
    EXPECT_TRUE(usedAfterClose);
    EXPECT_EQ(log.events, (std::vector<std::string>{"dialog hide", "closed", "dialog deleted"}));
    EXPECT_EQ(h.app.closingCount(), 0u);
    EXPECT_EQ(h.app.captured(), nullptr);
    EXPECT_EQ(h.app.screenCount(), 1u);
}

TEST_F(ScreenStackTest, AScreenClosedByATimerOrAMessageGoesWhenThatDispatchEnds) {
    struct Case {
        const char* name;
        bool byTimer;
    };
    for (const Case c : {Case{"timer", true}, Case{"message", false}}) {
        SCOPED_TRACE(c.name);
        auto* dialog = push("dialog");
        log.events.clear();
        if (c.byTimer) {
            dialog->button->onClick([] {});
            auto* ticker =
                dialog->adopt(std::make_unique<uitest::ProbeWidget>(log, "ticker", &h.app, 0, 0, 1, 1));
            ticker->timerAction = [&, dialog] { h.app.close(dialog); };
            h.app.startTimer(ticker, 100);
            h.advance(100);
        } else {
            h.app.post([&, dialog] { h.app.close(dialog); });
            h.app.dispatchPending();
        }
        EXPECT_EQ(log.events.back(), "dialog deleted");
        EXPECT_EQ(h.app.topScreen(), screen);
        EXPECT_EQ(h.app.timerCount(), 0u);
        EXPECT_EQ(h.app.closingCount(), 0u);
    }
}

TEST_F(ScreenStackTest, ACoveredScreenClosedDuringADispatchLeavesTheTopShown) {
    auto* lower = push("lower");
    auto* upper = push("upper");
    upper->button->onClick([&, lower] { h.app.close(lower); });
    log.events.clear();
    tap(centre(*upper->button));
    EXPECT_EQ(log.events, (std::vector<std::string>{"lower deleted"})) << "no hide or show: it was covered";
    EXPECT_EQ(h.app.topScreen(), upper);
    EXPECT_EQ(h.app.screenCount(), 2u);
    // Closing the top now shows the root again, not the screen that is gone.
    h.app.close(upper);
    EXPECT_EQ(h.app.topScreen(), screen);
    h.app.dispatchPending();
    EXPECT_EQ(log.events.back(), "upper deleted");
}

TEST_F(ScreenStackTest, NestedPushesAndAReplaceFromAHandlerShowAndHideInOrder) {
    auto* menu = push("menu");
    // The menu replaces itself with a page that at once opens a notice above it.
    menu->button->onClick([&, menu] {
        h.app.close(menu);
        auto* page = push("page");
        push("notice");
        page->button->onClick([] {});
    });
    log.events.clear();
    tap(centre(*menu->button));
    EXPECT_EQ(log.events, (std::vector<std::string>{"menu hide", "page show", "page hide", "notice show",
                                                    "menu deleted"}));
    EXPECT_EQ(h.app.screenCount(), 3u);
    EXPECT_EQ(h.app.closingCount(), 0u);
    // Closing a screen twice, or one never pushed, changes nothing.
    auto* notice = static_cast<LoggedScreen*>(h.app.topScreen());
    h.app.close(notice);
    h.app.close(notice);
    LoggedScreen stray(log, "stray", &h.app);
    h.app.close(&stray);
    EXPECT_EQ(h.app.screenCount(), 2u);
    EXPECT_EQ(h.app.closingCount(), 1u);
    h.app.dispatchPending();
    EXPECT_EQ(h.app.closingCount(), 0u);
}

TEST_F(ScreenStackTest, ShutdownDeletesClosedScreensTooAndAReplacedRootGoesAfterTheDispatch) {
    auto* dialog = push("dialog");
    h.app.close(dialog); // outside a dispatch: kept until one ends, or until shutdown
    EXPECT_EQ(h.app.closingCount(), 1u);
    log.events.clear();
    h.app.shutdown();
    EXPECT_EQ(log.events, (std::vector<std::string>{"dialog deleted"}));

    // A fresh window stack: the root replaced from a handler of the root itself.
    auto* first =
        static_cast<LoggedScreen*>(h.app.setRoot(std::make_unique<LoggedScreen>(log, "first", &h.app)));
    first->button->onClick([&] { h.app.setRoot(std::make_unique<LoggedScreen>(log, "second", &h.app)); });
    log.events.clear();
    h.app.touchDown(centre(*first->button));
    h.app.touchUp(centre(*first->button));
    EXPECT_EQ(log.events, (std::vector<std::string>{"second show", "first deleted"}));
    EXPECT_EQ(h.app.screenCount(), 1u);
}

TEST_F(ScreenStackTest, AClosureMayGiveItsControlANewOne) {
    auto* b = make<ui::Button>();
    b->setBitmaps(10, 10, 173, 172);
    int first = 0, second = 0;
    b->onClick([&, b] {
        ++first;
        b->onClick([&] { ++second; }); // the running closure is a copy: it survives this
    });
    tap(centre(*b));
    tap(centre(*b));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    b->onClick(nullptr);
    tap(centre(*b));
    EXPECT_EQ(second, 1) << "without an action nothing runs";
    EXPECT_FALSE(b->acts());
}

TEST_F(ScreenStackTest, AMessageBoxReportsItsAnswerToAClosureAfterItIsOffTheStack) {
    auto box = std::make_unique<ui::MessageBox>(&h.app);
    box->build("ВНИМАНИЕ", "Удалить?", ui::MessageBoxKind::OkCancel);
    std::vector<std::pair<bool, std::size_t>> answers;
    box->onResult([&](bool cancelled) { answers.push_back({cancelled, h.app.screenCount()}); });
    auto* shown = static_cast<ui::MessageBox*>(h.app.push(std::move(box)));
    tap(centre(*shown->cancelButton()));
    EXPECT_EQ(answers, (std::vector<std::pair<bool, std::size_t>>{{true, 1u}}));
    EXPECT_EQ(h.app.closingCount(), 0u);
}

} // namespace
