// The panel's drawing speed: a full-frame paint of a busy screen, and a touch-down until the pressed button's
// pixels are on the screen (headless, and through SDL's offscreen window).
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "resources/EmbeddedResources.h"
#include "ui/AppWindow.h"
#include "ui/Control.h"
#include "ui/HeadlessDisplay.h"
#include "ui/Screen.h"
#include "ui/SdlDisplay.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

// A button as the widget kit draws one: keyed bitmaps, its text, redrawn at once when pressed.
class BenchButton : public ui::Control {
public:
    BenchButton(ui::Widget* parent, int left, int top, int normal, int pressed, std::string text)
        : Control(parent), m_normal(m_app->bitmap(normal)), m_pressed(m_app->bitmap(pressed)),
          m_text(std::move(text)) {
        moveTo(left, top);
        setSize(m_normal->width(), m_normal->height());
    }
    void paint(ui::Canvas& dc) override {
        dc.blitKeyed(m_down ? *m_pressed : *m_normal, m_rect.topLeft());
        dc.drawText(m_text, m_rect, {20, ui::FontWeight::Bold}, m_down ? ui::kWhite : 0xC37C00, 5);
    }
    void onPress(ui::Point) override {
        m_down = true;
        drawNow();
    }
    void onRelease(ui::Point) override {
        m_down = false;
        drawNow();
    }

private:
    const ui::Bitmap* m_normal;
    const ui::Bitmap* m_pressed;
    std::string m_text;
    bool m_down = false;
};

// Static text in its rectangle, as labels draw it.
class BenchLabel : public ui::Widget {
public:
    BenchLabel(ui::AppWindow* app, int left, int top, std::string text)
        : Widget(app, left, top, 150, 20), m_text(std::move(text)) {}
    void paint(ui::Canvas& dc) override {
        dc.drawText(m_text, m_rect, {12, ui::FontWeight::Bold}, ui::kBlack, 4);
    }

private:
    std::string m_text;
};

struct Panel {
    platform::VirtualClock clock;
    platform::NullSoundService sound;
    ui::ResourceStore resources{resources::embeddedPack()};
    ui::FontLibrary fonts;
    ui::AppWindow app{{clock, sound, resources, fonts}, {}, {}};
    BenchButton* ok = nullptr;

    explicit Panel(std::unique_ptr<ui::Display> display) {
        app.createWindow(std::move(display));
        auto* screen = new ui::Screen(&app);
        screen->setBackground(167);
        // Twenty bitmaps: plates, icons, tiles and buttons of the real artwork.
        const int ids[] = {225, 226, 217, 283, 284, 285, 239, 202, 203, 214,
                           215, 216, 201, 219, 218, 247, 249, 233, 231};
        int x = 0, y = 0;
        for (int id : ids) {
            auto* w = new ui::Widget(&app, x, y, 0, 0);
            w->setBackground(id, ui::BackgroundMode::Keyed);
            screen->adopt(std::unique_ptr<ui::Widget>(w));
            x = (x + 37) % 280;
            y = (y + 23) % 200;
        }
        // Twenty texts (the button's is the twentieth).
        for (int i = 0; i < 19; ++i)
            screen->adopt(std::make_unique<BenchLabel>(&app, (i % 2) * 160, 10 + (i / 2) * 11,
                                                       "ТЕМПЕРАТУРА " + std::to_string(40 + i) + "°C"));
        ok = screen->adopt(std::make_unique<BenchButton>(screen, 113, 175, 173, 172, "ОК"));
        app.setRootScreen(screen);
        app.dispatchPending();
        // Every glyph is in the cache, as after the first minutes of a real run.
    }
    ~Panel() { app.shutdown(); }
};

void BM_FullFramePaint(benchmark::State& state) {
    Panel panel(std::make_unique<ui::HeadlessDisplay>());
    for (auto _ : state) {
        panel.app.invalidate({0, 0, 320, 240});
        panel.app.paint();
        benchmark::DoNotOptimize(panel.app.windowPixels().pixels().data());
    }
}
BENCHMARK(BM_FullFramePaint)->Unit(benchmark::kMicrosecond);

void BM_TouchDownToPressedPixels(benchmark::State& state) {
    Panel panel(std::make_unique<ui::HeadlessDisplay>());
    const ui::Bitmap* pressed = panel.resources.bitmap(172);
    for (auto _ : state) {
        panel.app.touchDown({140, 180});
        panel.app.dispatchPending();
        if (panel.app.windowPixels().colourAt(113 + 47, 175 + 48) != pressed->colourAt(47, 48))
            state.SkipWithError("the pressed button is not on the screen");
        state.PauseTiming();
        panel.app.touchUp({140, 180});
        panel.app.dispatchPending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TouchDownToPressedPixels)->Unit(benchmark::kMicrosecond);

// An SDL window on SDL's offscreen video driver; null (and the benchmark skipped) when SDL cannot open one.
auto openOffscreenSdl(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    auto display = ui::SdlDisplay::open(1, nullptr, error);
    if (!display)
        state.SkipWithError(("no SDL window: " + error).c_str());
    return display;
}

// The same through an SDL window (SDL's offscreen video driver): the frame's texture upload and render too.
void BM_TouchDownToPressedPixelsSdl(benchmark::State& state) {
    auto display = openOffscreenSdl(state);
    if (!display)
        return;
    Panel panel(std::move(display));
    for (auto _ : state) {
        panel.app.touchDown({140, 180});
        panel.app.dispatchPending();
        state.PauseTiming();
        panel.app.touchUp({140, 180});
        panel.app.dispatchPending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TouchDownToPressedPixelsSdl)->Unit(benchmark::kMicrosecond);

void BM_FullFramePaintSdl(benchmark::State& state) {
    auto display = openOffscreenSdl(state);
    if (!display)
        return;
    Panel panel(std::move(display));
    for (auto _ : state) {
        panel.app.invalidate({0, 0, 320, 240});
        panel.app.dispatchPending();
    }
}
BENCHMARK(BM_FullFramePaintSdl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
