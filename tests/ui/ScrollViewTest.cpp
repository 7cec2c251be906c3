// Drag-scrolled views and lists: the dead zone, cancelling the pressed child, the edges, item placement.
#include "ui/widgets/ScrollView.h"

#include "KitFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MessageBox.h"

namespace {

using uitest::RecordingScreen;

class ScrollListTest : public uitest::KitTest {
protected:
    // A vertical list 181 wide and 150 high at (20, 30) of menu entries 181×36 with a gap of 4.
    ui::ScrollList* menuList(int entries) {
        list =
            add(std::make_unique<ui::ScrollList>(&h.app, 20, 30, 181, 150, ui::ScrollOrientation::Vertical));
        list->setGap(4);
        for (int i = 0; i < entries; ++i) {
            // An item is set up before it is added: the list places it by its size.
            auto b = std::make_unique<ui::Button>(list);
            b->setBitmaps(0, 0, 183, 182);
            b->setText("ПУНКТ " + std::to_string(i));
            items.push_back(list->addItem(std::move(b)));
            screen->listen(items.back());
        }
        return list;
    }
    void drag(ui::Point from, ui::Point to) {
        h.app.touchDown(from);
        h.app.touchMove(to);
        h.app.touchUp(to);
        h.app.dispatchPending();
    }
    ui::ScrollList* list = nullptr;
    std::vector<ui::Button*> items;
};

TEST_F(ScrollListTest, ItemsArePlacedOneAfterTheOtherWithTheGap) {
    menuList(6);
    EXPECT_EQ(items[0]->rect(), (ui::Rect{0, 0, 181, 36}));
    EXPECT_EQ(items[1]->rect(), (ui::Rect{0, 40, 181, 76}));
    EXPECT_EQ(items[5]->rect().top, 200);
    EXPECT_EQ(list->contentHeight(), 236);
    EXPECT_EQ(list->indexOf(items[3]), 3);
    EXPECT_EQ(list->indexOf(list), -1);
}

TEST_F(ScrollListTest, ADragBeyondTheDeadZoneScrollsAndReleasesTheButtonWithoutFiring) {
    menuList(6);
    const ui::Point p = centre(*items[2]);
    h.app.touchDown(p);
    EXPECT_TRUE(items[2]->pressed());
    h.app.touchMove({p.x, p.y - 16});
    EXPECT_TRUE(list->scrolling());
    EXPECT_FALSE(items[2]->pressed());
    EXPECT_EQ(list->pressedChild(), nullptr);
    EXPECT_EQ(list->scroll().y, 16);
    h.app.touchUp({p.x, p.y - 16});
    EXPECT_TRUE(screen->calls.empty());
    // The item now shows 16 pixels higher.
    EXPECT_EQ(items[2]->toWindow({0, 0, 1, 1}).top, 30 + 80 - 16);
}

TEST_F(ScrollListTest, SmallDragsStayATapMeasuredFromThePress) {
    menuList(6);
    const ui::Point p = centre(*items[1]);
    h.app.touchDown(p);
    // Several small steps that add up to more than 15 from the first step, but never 16 from the press.
    for (int dy : {5, 10, 15, 10, 0})
        h.app.touchMove({p.x + dy, p.y - dy});
    EXPECT_FALSE(list->scrolling());
    h.app.touchUp({p.x, p.y});
    EXPECT_EQ(screen->calls, (std::vector<RecordingScreen::Call>{{items[1], h.clock.monotonicMs()}}));
    EXPECT_EQ(list->scroll().y, 0);
}

TEST_F(ScrollListTest, AnItemLeftWithinTheDeadZoneOrByANewTouchDoesNotFire) {
    menuList(6);
    // Slid from one item onto its neighbour's edge, never 16 pixels: still no scroll, and no item fires.
    const ui::Point p{centre(*items[1]).x, items[1]->toWindow({0, 0, 181, 36}).bottom - 3};
    h.app.touchDown(p);
    h.app.touchMove({p.x, p.y + 6});
    h.app.touchUp({p.x, p.y + 6});
    h.app.dispatchPending();
    EXPECT_FALSE(items[1]->pressed());
    EXPECT_TRUE(screen->calls.empty());

    // A press on an item, then a touch-down elsewhere before any release: the item's press is gone.
    h.app.touchDown(centre(*items[0]));
    EXPECT_TRUE(items[0]->pressed());
    h.app.touchDown({300, 5});
    EXPECT_FALSE(items[0]->pressed());
    EXPECT_EQ(list->pressedChild(), nullptr);
    h.app.touchUp(centre(*items[0]));
    EXPECT_TRUE(screen->calls.empty());
}

TEST_F(ScrollListTest, ScrollingStopsAtBothEdges) {
    menuList(6); // content 236 in a view of 150: at most 86
    drag(centre(*items[3]), {centre(*items[3]).x, centre(*items[3]).y - 120});
    EXPECT_EQ(list->scroll().y, 86);
    drag({100, 100}, {100, 60});
    EXPECT_EQ(list->scroll().y, 86);
    drag({100, 60}, {100, 170});
    EXPECT_EQ(list->scroll().y, 0);
}

TEST_F(ScrollListTest, ContentShorterThanTheViewNeverScrolls) {
    menuList(2);
    drag({100, 40}, {100, 10});
    EXPECT_EQ(list->scroll().y, 0);
    drag({100, 150}, {100, 179}); // a press between items scrolls at once
    EXPECT_EQ(list->scroll().y, 0);
    EXPECT_TRUE(screen->calls.empty());
}

TEST_F(ScrollListTest, AHorizontalListGrowsToItsTallestItemAndScrollsSideways) {
    list = add(std::make_unique<ui::ScrollList>(&h.app, 0, 50, 200, 20, ui::ScrollOrientation::Horizontal));
    for (int i = 0; i < 4; ++i) {
        auto b = std::make_unique<ui::Button>(list);
        b->setBitmaps(0, 0, 171, 170); // 80×40
        items.push_back(list->addItem(std::move(b)));
    }
    EXPECT_EQ(list->height(), 40);
    EXPECT_EQ(items[3]->rect().left, 240);
    EXPECT_EQ(list->contentWidth(), 320);
    drag({150, 70}, {20, 70});
    EXPECT_EQ(list->scroll().x, 120);
}

TEST_F(ScrollListTest, ClearDeletesTheItemsAndStartsOver) {
    menuList(6);
    drag(centre(*items[3]), {centre(*items[3]).x, centre(*items[3]).y - 50});
    list->clear();
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(list->scroll().y, 0);
    EXPECT_EQ(list->contentHeight(), 150);
    auto b = std::make_unique<ui::Button>(list);
    b->setBitmaps(0, 0, 183, 182);
    EXPECT_EQ(list->addItem(std::move(b))->rect().top, 0);
}

// A list inside a dialog whose item's action closes the dialog, list and all.
class ClosingDialog : public ui::Screen {
public:
    explicit ClosingDialog(ui::AppWindow* app) : Screen(app) {
        auto* list = adopt(std::make_unique<ui::ScrollList>(app, 0, 0, 320, 240));
        auto item = std::make_unique<ui::Button>(list);
        item->setBitmaps(0, 0, 183, 182);
        auto* b = list->addItem(std::move(item));
        b->onClick([this] { m_app->close(this); });
    }
};

TEST_F(ScrollListTest, AnItemMayCloseTheDialogThatHoldsTheList) {
    h.app.push(std::make_unique<ClosingDialog>(&h.app));
    tap({50, 10});
    EXPECT_EQ(h.app.topScreen(), screen);
    EXPECT_EQ(h.app.captured(), nullptr);
}

} // namespace
