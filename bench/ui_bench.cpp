// The panel's drawing speed: a full-frame paint of a busy screen, a touch-down until the pressed button's
// pixels are on the screen (headless, and through SDL's offscreen window), and a value tile's new value.
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "resources/EmbeddedResources.h"
#include "runtime/AppContext.h"
#include "screens/HistoryPlot.h"
#include "screens/MainScreen.h"
#include "ui/sdl/SdlDisplay.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/HeadlessDisplay.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/ValueTile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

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
    ui::Button* ok = nullptr;
    ui::ValueTile* tile = nullptr;

    explicit Panel(std::unique_ptr<ui::Display> display) {
        app.createWindow(std::move(display));
        auto* screen = app.setRoot(std::make_unique<ui::Screen>(&app));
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
        ok = screen->adopt(std::make_unique<ui::Button>(screen));
        ui::styleDialogButton(*ok, 113, 175, "ОК");
        tile = screen->adopt(std::make_unique<ui::ValueTile>(screen));
        tile->setup(10, 130, 229, 228);
        tile->setKind(0);
        tile->setText("ТЕМПЕРАТУРА КОТЛА");
        tile->setValue(65, ui::Redraw::No);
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

// A week of the history as the plot screen shows it: 10,080 samples put into their pixel columns (as when
// the window moves) and the whole plot drawn with its scale, ticks, band and five lines.
void BM_HistoryPlotWeek(benchmark::State& state) {
    ui::FontLibrary fonts;
    ui::Bitmap frame(320, 176, ui::kBlack);
    ui::Canvas dc(frame, &fonts);
    screens::HistoryPlot plot(nullptr, 0, 0, 320, 176);
    const std::int64_t end = 1'705'300'000;
    std::vector<protocol::HistorySample> week;
    for (std::int64_t m = 0; m < 7 * 24 * 60; ++m) {
        protocol::HistorySample s;
        s.utcSeconds = static_cast<std::uint32_t>(end - 7 * 86400 + m * 60);
        const double day = static_cast<double>(m % 1440) / 1440.0;
        s.temps = {static_cast<std::int16_t>(65 + m % 11),
                   50,
                   static_cast<std::int16_t>(110 + m % 37),
                   21,
                   static_cast<std::int16_t>(-8 + 6 * day),
                   45,
                   protocol::historyTempAbsent,
                   protocol::historyTempAbsent};
        s.waterTarget = 75;
        s.burnState = m % 300 < 40 ? 5 : 3;
        week.push_back(s);
    }
    for (auto _ : state) {
        plot.setData(week, {end, 7 * 86400, 3600});
        plot.paint(dc);
        benchmark::DoNotOptimize(frame.pixels().data());
    }
}
BENCHMARK(BM_HistoryPlotWeek)->Unit(benchmark::kMicrosecond);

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

// A settings tile's new value until its value box is on the screen (the box only, no full-frame paint).
void BM_ValueTileChange(benchmark::State& state) {
    Panel panel(std::make_unique<ui::HeadlessDisplay>());
    std::int32_t v = 0;
    for (auto _ : state) {
        panel.tile->setValue(v++ % 100, ui::Redraw::Yes);
        panel.app.dispatchPending();
        if (panel.app.paintPending())
            state.SkipWithError("a value change asked for a full repaint");
    }
}
BENCHMARK(BM_ValueTileChange)->Unit(benchmark::kMicrosecond);

// The main screen on its boiler page, after a board frame that changed every value it shows: the four
// temperatures, the state name, the power bar, the flue gas and the flame.
void BM_BoilerPageRefresh(benchmark::State& state) {
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::NullSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx({clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{});
    ui::ResourceStore resources{resources::embeddedPack()};
    ui::FontLibrary fonts;
    ui::AppWindow app{{clock, sound, resources, fonts}, {}, {}};
    app.createWindow(std::make_unique<ui::HeadlessDisplay>());
    auto owned = std::make_unique<screens::MainScreen>(&app, ctx);
    auto* main = owned.get();
    main->build();
    app.setRoot(std::move(owned));
    app.dispatchPending();
    std::int32_t i = 0;
    for (auto _ : state) {
        {
            runtime::PlantLockGuard lock(ctx);
            auto& p = ctx.plant;
            const std::int32_t d = i++ % 2;
            p.waterTemp = 60 + d;
            p.roomTemp = 20 + d;
            p.returnTemp = 50 + d;
            p.outdoorTemp = -5 - d;
            p.fluegasTemp = 120 + d * 40;
            p.burnState = d ? runtime::kStateBurning : runtime::kStateIgnition;
            p.burnerPower = 40 + d * 30;
        }
        main->onRefresh();
        app.dispatchPending();
        if (app.paintPending())
            state.SkipWithError("a refresh asked for a full repaint");
    }
    app.shutdown();
}
BENCHMARK(BM_BoilerPageRefresh)->Unit(benchmark::kMicrosecond);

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
