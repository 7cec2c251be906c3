// The message box: its kinds, the result reported after the pop, and the box deleting itself.
#include "ui/widgets/MessageBox.h"

#include "KitFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

namespace {

struct Opener : ui::Widget {
    using Widget::Widget;
    std::vector<std::pair<int, std::size_t>> results; // cancelled, screens on the stack at the time
    static void onResult(ui::Widget* receiver, int cancelled) {
        auto* self = static_cast<Opener*>(receiver);
        self->results.push_back({cancelled, self->app()->screenCount()});
    }
};

class MessageBoxTest : public uitest::KitTest {
protected:
    ui::MessageBox* open(ui::MessageBoxKind kind) {
        auto* box = new ui::MessageBox(&h.app);
        box->build("ВНИМАНИЕ", "Сохранить изменения?", kind);
        box->setResultHandler(&opener, &Opener::onResult);
        h.app.pushScreen(box);
        h.app.dispatchPending();
        return box;
    }
    Opener opener{&h.app, 0, 0, 1, 1};
};

TEST_F(MessageBoxTest, EachButtonReportsItsChoiceAfterThePopAndTheBoxIsGone) {
    struct Case {
        ui::MessageBoxKind kind;
        bool pressCancel;
        int cancelled;
    };
    const Case cases[] = {
        {ui::MessageBoxKind::Ok, false, 0},
        {ui::MessageBoxKind::OkCancel, false, 0},
        {ui::MessageBoxKind::OkCancel, true, 1},
    };
    for (const auto& c : cases) {
        opener.results.clear();
        auto* box = open(c.kind);
        ui::Button* button = c.pressCancel ? box->cancelButton() : box->okButton();
        ASSERT_NE(button, nullptr);
        tap(centre(*button)); // the release deletes the box and the button with it
        EXPECT_EQ(opener.results, (std::vector<std::pair<int, std::size_t>>{{c.cancelled, 1u}}));
        EXPECT_EQ(h.app.topScreen(), screen);
        EXPECT_EQ(h.app.captured(), nullptr);
        EXPECT_EQ(h.app.timerCount(), 0u);
    }
}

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
    box->close(false);

    box = open(ui::MessageBoxKind::OkCancel);
    EXPECT_EQ(box->okButton()->rect().topLeft(), (ui::Point{44, 175}));
    EXPECT_EQ(box->cancelButton()->rect().topLeft(), (ui::Point{182, 175}));
    EXPECT_EQ(box->cancelButton()->text(), "ОТМЕНА");
    box->close(true);

    box = open(ui::MessageBoxKind::NoButtons);
    EXPECT_EQ(box->okButton(), nullptr);
    EXPECT_EQ(box->cancelButton(), nullptr);
    tap({160, 200}); // nothing there closes it
    EXPECT_EQ(h.app.topScreen(), box);
    box->close(false);
    EXPECT_EQ(opener.results.size(), 3u);
}

TEST_F(MessageBoxTest, WithoutAResultHandlerTheBoxStillClosesItself) {
    auto* box = new ui::MessageBox(&h.app);
    box->build("", "", ui::MessageBoxKind::Ok);
    h.app.pushScreen(box);
    tap(centre(*box->okButton()));
    EXPECT_EQ(h.app.topScreen(), screen);
}

} // namespace
