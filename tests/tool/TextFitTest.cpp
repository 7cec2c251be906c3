// Every page of the service tool, and every box it opens, draws every text inside the rectangle it is drawn
// into.
#include "tool/ToolSheet.h"
#include "ui/ScreenTour.h"
#include "ui/UiHarness.h"

#include <gtest/gtest.h>

namespace {

// One run of the tool for the tour, built anew by the factory below. The destructor body calls
// shutdown() while state and h still exist; members are destroyed after it.
struct ToolSession final : uitest::TourSession {
    uitest::UiHarness h{true};
    tool::ToolState state;

    explicit ToolSession(bool saveWorks) {
        auto* sheet = new tool::ToolSheet(
            &h.app, state,
            {[] { return std::string("Нет подключения!"); },
             [saveWorks](tool::SheetEnd how) { return how == tool::SheetEnd::Discard || saveWorks; }});
        h.app.setRoot(std::unique_ptr<ui::Screen>(sheet));
        h.app.dispatchPending();
    }
    ~ToolSession() override { h.app.shutdown(); }
    ui::AppWindow& app() override { return h.app; }
    void advance(std::int64_t ms) override { h.advance(ms); }
};

TEST(ToolTextFit, NoTextOfAnyPageOrBoxIsWiderThanItsRectangle) {
    // A failing save opens an error box that a working one does not, so both outcomes are toured
    // to reach its texts.
    for (const bool saveWorks : {true, false}) {
        SCOPED_TRACE(saveWorks ? "saving works" : "saving fails");
        uitest::ScreenTour tour([saveWorks] { return std::make_unique<ToolSession>(saveWorks); }, 3000);
        const auto findings = tour.run();
        EXPECT_FALSE(tour.exhausted());
        // A tour that got stuck early would also report no findings; the tap count rules that out.
        EXPECT_GT(tour.taps(), 100u) << "every page and its buttons";
        for (const auto& f : findings)
            ADD_FAILURE() << f;
    }
}

} // namespace
