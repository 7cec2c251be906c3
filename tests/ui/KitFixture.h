#pragma once

#include "UiHarness.h"
#include "ui/graphics/Bitmap.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Screen.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace uitest {

// A root screen that records every firing of the controls it listens to, with the control and the time.
class RecordingScreen : public ui::Screen {
public:
    using Screen::Screen;

    struct Call {
        ui::Control* control;
        std::int64_t atMs;
        bool operator==(const Call&) const = default;
    };
    // Makes control's firing a call recorded here.
    void listen(ui::Control* control) {
        control->onClick([this, control] { calls.push_back({control, now ? now() : 0}); });
    }

    std::vector<Call> calls;
    std::function<std::int64_t()> now;
};

// A harness with a recording root screen on the dialog background; shutdown deletes it.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = h.app.setRoot(std::make_unique<RecordingScreen>(&h.app));
        screen->setBackground(193);
        screen->now = [this] { return h.clock.monotonicMs(); };
        h.app.dispatchPending();
    }
    void TearDown() override { h.app.shutdown(); }

    template <class W>
    W* add(std::unique_ptr<W> w) {
        return screen->adopt(std::move(w));
    }
    template <class W>
    W* make() {
        return add(std::make_unique<W>(screen));
    }
    void tap(ui::Point p) {
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    static ui::Point centre(const ui::Widget& w) {
        const ui::Rect r = w.toWindow({0, 0, w.width(), w.height()});
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A pixel (in the bitmaps' own coordinates) where the two bitmaps differ and neither is keyed out.
    static std::optional<ui::Point> telltale(const ui::Bitmap& a, const ui::Bitmap& b) {
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                if (a.colourAt(x, y) != b.colourAt(x, y) && a.colourAt(x, y) != a.keyColour() &&
                    b.colourAt(x, y) != b.keyColour())
                    return ui::Point{x, y};
        return std::nullopt;
    }
    // Which of the two bitmaps the window shows at w's place.
    int shows(const ui::Widget& w, int firstId, int secondId) {
        const ui::Bitmap* a = h.resources.bitmap(firstId);
        const ui::Bitmap* b = h.resources.bitmap(secondId);
        const auto p = telltale(*a, *b);
        if (!p)
            return 0;
        const ui::Rect r = w.toWindow({0, 0, w.width(), w.height()});
        const ui::Colour c = h.at(r.left + p->x, r.top + p->y);
        return c == a->colourAt(p->x, p->y) ? firstId : c == b->colourAt(p->x, p->y) ? secondId : 0;
    }

    UiHarness h;
    RecordingScreen* screen = nullptr;
};

} // namespace uitest
