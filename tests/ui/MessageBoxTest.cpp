// The message box: its kinds, the result reported after the pop, and the box closing itself.
#include "ui/widgets/MessageBox.h"

#include "KitFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

namespace {

// Each result is stored with the stack depth seen while the closure runs, so a test can tell that
// the box has already been popped: 1 is the root screen alone, while 2 would mean the box was
// still on the stack.
class MessageBoxTest : public uitest::KitTest {
protected:
    // Hands back a borrowed pointer: the window owns the box after the push, so the pointer is
    // good until the box is closed and the dispatch that deletes it has ended.
    ui::MessageBox* open(ui::MessageBoxKind kind) {
        auto box = std::make_unique<ui::MessageBox>(&h.app);
        box->build("ВНИМАНИЕ", "Сохранить изменения?", kind);
        box->onResult([this](bool cancelled) { results.push_back({cancelled, h.app.screenCount()}); });
        auto* shown = h.app.push(std::move(box));
        // Ending a dispatch also deletes a box closed earlier outside one, which LayoutOfTheKinds
        // does between its calls.
        h.app.dispatchPending();
        return shown;
    }
    std::vector<std::pair<bool, std::size_t>> results; // cancelled, screens on the stack at the time
};

TEST_F(MessageBoxTest, EachButtonReportsItsChoiceAfterThePopAndTheBoxIsGone) {
    struct Case {
        ui::MessageBoxKind kind;
        bool pressCancel;
        bool cancelled;
    };
    const Case cases[] = {
        {ui::MessageBoxKind::Ok, false, false},
        {ui::MessageBoxKind::OkCancel, false, false},
        {ui::MessageBoxKind::OkCancel, true, true},
    };
    for (const auto& c : cases) {
        // The rounds share one fixture, and without this the second comparison would find two
        // entries.
        results.clear();
        auto* box = open(c.kind);
        ui::Button* button = c.pressCancel ? box->cancelButton() : box->okButton();
        ASSERT_NE(button, nullptr);
        // From here on box and button dangle, so the checks below ask the window alone.
        tap(centre(*button)); // the release closes the box, the button with it
        EXPECT_EQ(results, (std::vector<std::pair<bool, std::size_t>>{{c.cancelled, 1u}}));
        EXPECT_EQ(h.app.topScreen(), screen);
        // A capture left behind would point at the deleted button.
        EXPECT_EQ(h.app.captured(), nullptr);
        EXPECT_EQ(h.app.timerCount(), 0u);
    }
}

// The window is 320 wide and a button 94 by 52. One button is centred at (320 - 94) / 2 = 113; two
// leave equal gaps of (320 - 2 * 94) / 3 = 44, so they start at 44 and 44 + 94 + 44 = 182. The
// message ends at 175, where the buttons begin.
TEST_F(MessageBoxTest, LayoutOfTheKinds) {
    auto* box = open(ui::MessageBoxKind::Ok);
    EXPECT_EQ(box->okButton()->rect(), (ui::Rect{113, 175, 207, 227}));
    EXPECT_EQ(box->cancelButton(), nullptr);
    EXPECT_EQ(box->titleLabel()->rect(), (ui::Rect{0, 0, 320, 25}));
    EXPECT_EQ(box->messageLabel()->rect(), (ui::Rect{0, 25, 320, 175}));
    std::vector<std::string> texts;
    for (const auto& t : h.app.collectTexts())
        texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"ВНИМАНИЕ", "Сохранить изменения?", "ОК"}));
    // A direct close reports through the closure as a button does, which the count at the end
    // relies on.
    box->close(false);

    box = open(ui::MessageBoxKind::OkCancel);
    EXPECT_EQ(box->okButton()->rect().topLeft(), (ui::Point{44, 175}));
    EXPECT_EQ(box->cancelButton()->rect().topLeft(), (ui::Point{182, 175}));
    EXPECT_EQ(box->cancelButton()->text(), "ОТМЕНА");
    box->close(true);

    box = open(ui::MessageBoxKind::NoButtons);
    EXPECT_EQ(box->okButton(), nullptr);
    EXPECT_EQ(box->cancelButton(), nullptr);
    // The point lies inside the place the single button takes in the Ok kind, 113 to 207 across
    // and 175 to 227 down.
    tap({160, 200}); // nothing there closes it
    EXPECT_EQ(h.app.topScreen(), box);
    box->close(false);
    // One result for each of the three direct closes, and none from the tap on the box without
    // buttons.
    EXPECT_EQ(results.size(), 3u);
}

TEST_F(MessageBoxTest, WithoutAResultClosureTheBoxStillClosesItself) {
    auto owned = std::make_unique<ui::MessageBox>(&h.app);
    owned->build("", "", ui::MessageBoxKind::Ok);
    auto* box = h.app.push(std::move(owned));
    tap(centre(*box->okButton()));
    EXPECT_EQ(h.app.topScreen(), screen);
    EXPECT_EQ(h.app.closingCount(), 0u) << "deleted when the touch's dispatch ended";
}

// A question whose answer opens the next screen: the closure runs while the box is closed but not yet
// deleted, inside the touch's dispatch, and what it pushes lands on the opener, not under the box.
TEST_F(MessageBoxTest, AnAnswerMayOpenTheNextScreenFromInsideTheDispatch) {
    ui::MessageBox* first = open(ui::MessageBoxKind::OkCancel);
    ui::MessageBox* second = nullptr;
    // Capturing the locals by reference works because the closure runs during the tap below, while
    // they are still alive.
    first->onResult([&](bool cancelled) {
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(h.app.closingCount(), 1u) << "the answered box waits for the dispatch to end";
        EXPECT_EQ(first->okButton()->text(), "ОК") << "and may still be read";
        auto next = std::make_unique<ui::MessageBox>(&h.app);
        next->build("ГОТОВО", "", ui::MessageBoxKind::Ok);
        // This closure outlives the one that creates it, and can, because it reaches results and h
        // through the fixture and uses no local of the outer closure.
        next->onResult([&](bool) { results.push_back({false, h.app.screenCount()}); });
        second = h.app.push(std::move(next));
    });
    tap(centre(*first->okButton()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(h.app.topScreen(), second);
    // The root and the second box; the answered one has left the stack.
    EXPECT_EQ(h.app.screenCount(), 2u);
    EXPECT_EQ(h.app.closingCount(), 0u);
    tap(centre(*second->okButton()));
    EXPECT_EQ(h.app.topScreen(), screen);
    EXPECT_EQ(results, (std::vector<std::pair<bool, std::size_t>>{{false, 1u}}));
    EXPECT_EQ(h.app.captured(), nullptr);
}

} // namespace
