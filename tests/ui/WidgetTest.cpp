// The base classes: hit-testing, the children sequence, coordinates, ownership, the control's handler.
#include "Probes.h"

#include <gtest/gtest.h>

namespace {

using ui::Point;
using ui::Rect;
using ui::Widget;
using uitest::EventLog;
using uitest::ProbeWidget;
using uitest::UiHarness;

class WidgetTest : public ::testing::Test {
protected:
    // Destroyed after the widgets a test body declares, so their application pointer stays valid
    // to the end.
    UiHarness h;
    EventLog log;
};

TEST_F(WidgetTest, HitTestAsksVisibleChildrenInOrderThenAnswersItself) {
    Widget root(&h.app, 10, 10, 200, 100);
    Widget first(&h.app, 0, 0, 50, 50);
    Widget second(&h.app, 20, 20, 50, 50); // overlaps the first
    Widget nested(&h.app, 5, 5, 10, 10);
    second.addChild(&nested);
    root.addChild(&first);
    root.addChild(&second);
    struct Case {
        Point p;
        Widget* expected;
    };
    // Points are in the coordinates of the root's parent, so subtract 10 to get the root's own:
    // (75, 75) becomes (65, 65), past the first child's 50 but inside the second's 20 to 70.
    const Case cases[] = {
        {{5, 5}, nullptr},                       // outside the root (parent coordinates)
        {{15, 15}, &first},  {{35, 35}, &first}, // both overlap: the first child wins
        {{75, 75}, &second}, {{36, 36}, &first},
        {{150, 90}, &root},  {{210, 50}, nullptr}, // right edge is exclusive
    };
    for (const auto& c : cases)
        EXPECT_EQ(root.hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;
    // Once hidden, the first child no longer covers the second: (32, 32) is (2, 2) inside the
    // second, short of nested, which starts at 5.
    first.setVisible(false, ui::Redraw::No);
    EXPECT_EQ(root.hitTest({32, 32}), &second);
    EXPECT_EQ(root.hitTest({36, 36}), &nested); // (36 - 10 - 20, ...) = (6, 6): inside nested
}

TEST_F(WidgetTest, CoordinatesConvertThroughEveryAncestor) {
    Widget root(&h.app, 10, 20, 300, 200);
    Widget mid(&h.app, 30, 40, 100, 100);
    Widget leaf(&h.app, 5, 6, 20, 20);
    root.addChild(&mid);
    mid.addChild(&leaf);
    // Origins add up along the chain: 10 + 30 + 5 = 45 and 20 + 40 + 6 = 66, so window point (50,
    // 70) is (5, 4) in the leaf.
    EXPECT_EQ(leaf.toLocal({50, 70}), (Point{5, 4}));
    EXPECT_EQ(leaf.toWindow({0, 0, 20, 20}), (Rect{45, 66, 65, 86}));
    // The position is relative to the parent, so the leaf now starts at the window's (40, 60), the
    // corner of mid.
    leaf.moveTo(0, 0);
    EXPECT_EQ(leaf.rect(), (Rect{0, 0, 20, 20})) << "moving keeps the size";
    EXPECT_EQ(leaf.toWindow({1, 1, 2, 2}), (Rect{41, 61, 42, 62}));
}

TEST_F(WidgetTest, RemovingAChildHidesItAndLeavesItAlive) {
    ProbeWidget parent(log, "parent", &h.app, 0, 0, 100, 100);
    ProbeWidget child(log, "child", &h.app, 0, 0, 10, 10);
    parent.addChild(&child);
    parent.addChild(&child); // no duplicates
    EXPECT_EQ(parent.children().size(), 1u);
    EXPECT_EQ(child.parent(), &parent);
    parent.removeChild(&child);
    EXPECT_EQ(log.events, (std::vector<std::string>{"child hide"}));
    EXPECT_TRUE(parent.children().empty());
    EXPECT_EQ(child.parent(), nullptr);
    parent.removeChild(&child); // not a child any more: nothing
    EXPECT_EQ(log.events.size(), 1u);
    // Moving a widget to another parent takes it out of the first.
    ProbeWidget other(log, "other", &h.app, 0, 0, 10, 10);
    parent.addChild(&child);
    other.addChild(&child);
    EXPECT_TRUE(parent.children().empty());
    EXPECT_EQ(child.parent(), &other);
}

TEST_F(WidgetTest, AScreenDeletesItsChildrenAndAPlainWidgetDoesNot) {
    struct Counted : Widget {
        Counted(ui::AppWindow* app, int& deaths) : Widget(app, 0, 0, 1, 1), deaths(deaths) {}
        ~Counted() override { ++deaths; }
        int& deaths;
    };
    int deaths = 0;
    // Lives on the stack, so a plain widget that deleted its children would destroy it twice.
    Counted survivor(&h.app, deaths);
    {
        Widget plain(&h.app, 0, 0, 10, 10);
        plain.addChild(&survivor);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(survivor.parent(), nullptr) << "a deleted parent is forgotten";
    {
        ui::Screen screen(&h.app);
        // The screen takes ownership either way, from a raw pointer or a unique_ptr, so both are
        // deleted with it.
        screen.addChild(new Counted(&h.app, deaths));
        screen.adopt(std::make_unique<Counted>(&h.app, deaths));
    }
    EXPECT_EQ(deaths, 2);
    // A child deleted on its own leaves its parent's list.
    ui::Screen screen(&h.app);
    auto* doomed = screen.adopt(std::make_unique<Counted>(&h.app, deaths));
    // The child's destructor has to take it off the screen's list; otherwise the screen would
    // delete it again when it goes.
    delete doomed;
    EXPECT_TRUE(screen.children().empty());
}

TEST_F(WidgetTest, ShowAndHideReachEveryDescendant) {
    ProbeWidget a(log, "a", &h.app, 0, 0, 10, 10);
    ProbeWidget b(log, "b", &h.app, 0, 0, 10, 10);
    ProbeWidget c(log, "c", &h.app, 0, 0, 10, 10);
    a.addChild(&b);
    b.addChild(&c);
    // Each event reaches a parent before its children, and hiding keeps that same order instead of
    // reversing it.
    a.onShow();
    a.onHide();
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"a show", "b show", "c show", "a hide", "b hide", "c hide"}));
}

class Clicker : public ui::Control {
public:
    using Control::Control;
    void onRelease(Point) override {
        setSize(1, 1);
        // Keeps what fire() returns, which tells the test whether an action was set and run.
        fired = fire();
    }
    bool fired = false;
};

TEST_F(WidgetTest, AControlTakesItsApplicationFromItsParentAndRunsItsActionOnlyWhenSet) {
    ui::Screen screen(&h.app);
    auto* button = screen.adopt(std::make_unique<Clicker>(&screen));
    EXPECT_EQ(button->app(), &h.app);
    EXPECT_EQ(button->rect(), (Rect{0, 0, 0, 0})) << "the size comes later";
    // Called directly, with no hit test in between, so the control's empty rectangle does not
    // matter.
    button->onRelease({0, 0});
    EXPECT_FALSE(button->fired) << "no action yet";
    int runs = 0;
    button->onClick([&] { ++runs; });
    button->onRelease({0, 0});
    EXPECT_TRUE(button->fired);
    EXPECT_EQ(runs, 1);
}

TEST_F(WidgetTest, AnUnknownBackgroundIdLeavesNoBackground) {
    Widget w(&h.app, 0, 0, 10, 10);
    w.setBackground(167);
    EXPECT_NE(w.background(), nullptr);
    // An unknown id clears the background set before; it does not keep the old one.
    w.setBackground(4242);
    EXPECT_EQ(w.background(), nullptr);
    ui::Bitmap target(10, 10, ui::kWhite);
    ui::Canvas dc(target);
    w.paint(dc); // draws nothing, and does not fail
    EXPECT_EQ(target.colourAt(5, 5), ui::kWhite);
}

} // namespace
