#pragma once

// A panel window on virtual time with a bare root screen, a control core on a test context, and the menu
// services with a recording service-tool launcher.
#include "control/Controller.h"
#include "screens/MainMenu.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"
#include "ui/widgets/Widget.h"

#include <gtest/gtest.h>
#include <optional>

namespace screenstest {

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        t.ctx.configDir = dir.path();
        root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app));
    }
    void TearDown() override { h.app.shutdown(); }

    static ui::Point centre(const ui::Widget& w) {
        const ui::Rect r = w.toWindow({0, 0, w.width(), w.height()});
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void tap(const ui::Widget& w) {
        const ui::Point p = centre(w);
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    // Presses w, keeps it pressed for ms of virtual time, and releases it.
    void hold(const ui::Widget& w, std::int64_t ms) {
        const ui::Point p = centre(w);
        h.app.touchDown(p);
        h.advance(ms);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    // One refresh message, as the control thread posts after every cycle.
    void refresh() {
        h.app.postRefresh();
        h.app.dispatchPending();
    }
    screens::MainMenu* openMenu() {
        auto* menu = new screens::MainMenu(&h.app, services);
        menu->build();
        h.app.push(std::unique_ptr<ui::Screen>(menu));
        h.app.dispatchPending();
        return menu;
    }
    template <class S>
    S* top() const {
        return dynamic_cast<S*>(h.app.topScreen());
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    testsupport::TempDir dir;
    control::Controller controller{t.ctx};
    std::optional<platform::ServiceCode> storedCode;
    bool launchStarts = true;
    int launches = 0;
    screens::MenuServices services{t.ctx, controller, [this] { return storedCode; },
                                   [this] {
                                       ++launches;
                                       return launchStarts;
                                   }};
    ui::Screen* root = nullptr;
};

} // namespace screenstest
