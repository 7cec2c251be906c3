// The check of text widths and the tour that applies it to every screen a touch reaches.
#include "ui/ScreenTour.h"

#include "ui/UiHarness.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"

#include <gtest/gtest.h>

namespace {

// A root screen whose one button opens a dialog with a caption too wide for its rectangle.
struct Session final : uitest::TourSession {
    uitest::UiHarness h{true};
    explicit Session(std::int32_t captionWidth) {
        auto* root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app));
        auto* open = root->adopt(std::make_unique<ui::Button>(root));
        ui::styleDialogButton(*open, 10, 10, "ОК");
        open->onClick([this] { onOpen(); });
        // The dialog reads this value only when it opens, so it must be set before the first
        // touch. The tour's factory passes the same number to each session of a run, so writing
        // the shared static again changes nothing.
        width = captionWidth;
        h.app.dispatchPending();
    }
    // The body runs before the members are destroyed, so the application is shut down while the
    // harness still exists.
    ~Session() override { h.app.shutdown(); }
    void onOpen() {
        auto dialog = std::make_unique<ui::MessageBox>(&h.app);
        dialog->build("ВНИМАНИЕ!", "", ui::MessageBoxKind::Ok);
        // The label needs its parent's address, so it is built and adopted before the dialog is
        // moved into push below.
        auto* caption = dialog->adopt(std::make_unique<ui::Label>(dialog.get()));
        caption->setup(20, 60, width, 20, 0, "ПАРАЛЛЕЛЬНЫЕ НАСОСЫ");
        h.app.push(std::move(dialog));
    }
    ui::AppWindow& app() override { return h.app; }
    void advance(std::int64_t ms) override { h.advance(ms); }
    static inline std::int32_t width = 0;
};

TEST(ScreenTour, FindsATextWiderThanItsRectangleOnAScreenOneTouchAway) {
    struct Case {
        std::int32_t width;
        bool found;
    };
    // The same caption is tried in both rectangles, which shows that the check reports 60 and
    // stays silent at 280.
    for (const Case c : {Case{60, true}, Case{280, false}}) {
        SCOPED_TRACE(c.width);
        uitest::ScreenTour tour([&] { return std::make_unique<Session>(c.width); }, 50);
        const auto findings = tour.run();
        EXPECT_FALSE(tour.exhausted());
        EXPECT_EQ(tour.screens(), 2u) << "the root and the dialog";
        // This stops the test on a wrong count, because front() below must not be called on an
        // empty list.
        ASSERT_EQ(findings.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_NE(findings.front().find("ПАРАЛЛЕЛЬНЫЕ НАСОСЫ"), std::string::npos) << findings.front();
        }
    }
}

} // namespace
