// Every screen of the panel, reached by touch from the main screen in several plant states, draws every
// text inside the rectangle it is drawn into: nothing quoted on a screen loses letters to the clip.
#include "control/Controller.h"
#include "records/FuelRecords.h"
#include "screens/MainMenu.h"
#include "screens/MainScreen.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "ui/ScreenTour.h"
#include "ui/UiHarness.h"

#include <gtest/gtest.h>

namespace {

using runtime::PlantState;

// The panel as tevo builds it: the main screen at the root, "МЕНЮ" opening the settings menu.
struct PanelSession final : uitest::TourSession {
    uitest::UiHarness h{true};
    testsupport::TestContext t;
    testsupport::TempDir dir;
    control::Controller controller{t.ctx};
    records::FuelRecords fuel{t.ctx, dir / "fuel.cfg"};
    std::int32_t burnerHeld = 0;
    screens::MenuServices services{t.ctx, controller, [] { return std::optional<platform::ServiceCode>{}; },
                                   [] { return false; }};

    explicit PanelSession(const std::function<void(runtime::AppContext&)>& prepare) {
        t.ctx.configDir = dir.path();
        services.fuel = &fuel; // "ТОПЛИВО" and the dialogs behind it join the tour
        if (prepare)
            prepare(t.ctx);
        auto* main = new screens::MainScreen(&h.app, t.ctx, &burnerHeld);
        main->build();
        main->setMenuOpener([this] {
            auto* menu = new screens::MainMenu(&h.app, services);
            menu->build();
            h.app.push(std::unique_ptr<ui::Screen>(menu));
        });
        h.app.setRoot(std::unique_ptr<ui::Screen>(main));
        main->onRefresh();
        h.app.dispatchPending();
    }
    ~PanelSession() override { h.app.shutdown(); }
    ui::AppWindow& app() override { return h.app; }
    void advance(std::int64_t ms) override { h.advance(ms); }
};

void tourPanel(const std::function<void(runtime::AppContext&)>& prepare) {
    uitest::ScreenTour tour([&] { return std::make_unique<PanelSession>(prepare); }, 3000);
    const auto findings = tour.run();
    EXPECT_FALSE(tour.exhausted()) << "the tour ended before every screen was seen";
    EXPECT_GT(tour.screens(), 30u) << "the tour must reach the menus' dialogs";
    for (const auto& f : findings)
        ADD_FAILURE() << f;
}

// Every screen, as far as touches reach, in three plant states: no text is wider than its rectangle.
TEST(PanelTextFit, EveryScreenWithDefaultsInAutomaticMode) {
    tourPanel(nullptr);
}

TEST(PanelTextFit, EveryScreenSemiAutomaticBurningWithAFault) {
    tourPanel([](runtime::AppContext& ctx) {
        ctx.settings.user.BURN_MODE = 1;
        ctx.plant.burnState = 3;
        ctx.plant.faults = 1;
    });
}

TEST(PanelTextFit, EveryScreenInManualFiringWithParallelPumpsAndAWarning) {
    tourPanel([](runtime::AppContext& ctx) {
        ctx.settings.user.BURN_MODE = 2;
        ctx.settings.user.HEAT_MODE = 2;
        ctx.settings.user.USE_HYDROSEP = 1;
        ctx.plant.warnings = 1;
    });
}

// States no touch brings about: the hopper warning blinking on the boiler page, and every heating mode on the
// data page.
TEST(PanelTextFit, TheMainScreensStateTextsFit) {
    for (std::int32_t heatMode = 0; heatMode < 4; ++heatMode) {
        PanelSession s([heatMode](runtime::AppContext& ctx) {
            ctx.settings.user.HEAT_MODE = heatMode;
            ctx.plant.boardStatus = runtime::kStatusHopperOpen;
        });
        auto* main = dynamic_cast<screens::MainScreen*>(s.h.app.topScreen());
        ASSERT_NE(main, nullptr);
        for (screens::MainPage page : {screens::MainPage::Boiler, screens::MainPage::Pumps,
                                       screens::MainPage::Data, screens::MainPage::Info}) {
            main->selectPage(page);
            // Over a whole blink of the hopper warning.
            for (int step = 0; step < 4; ++step) {
                main->onRefresh();
                s.h.advance(250);
                for (const auto& f : uitest::overwideTexts(s.h.app))
                    ADD_FAILURE() << "heating mode " << heatMode << ", page " << int(page) << ": " << f;
                // The wrapped warning must keep both its lines inside its box.
                for (const auto& t : s.h.app.collectTexts()) {
                    if (t.text == "БУНКЕР ОТКРЫТ!") {
                        EXPECT_LE(t.height, t.rect.height());
                    }
                }
            }
        }
    }
}

} // namespace
