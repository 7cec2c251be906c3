#pragma once

#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "resources/EmbeddedResources.h"
#include "ui/widgets/AppWindow.h"
#include "ui/graphics/Font.h"
#include "ui/widgets/HeadlessDisplay.h"
#include "ui/graphics/ResourcePack.h"

#include <memory>
#include <string>
#include <vector>

namespace uitest {

// The program's own resources and fonts, loaded once for tests that open many windows in a row.
struct SharedUiAssets {
    ui::ResourceStore resources{resources::embeddedPack()};
    ui::FontLibrary fonts;
    static SharedUiAssets& get() {
        static SharedUiAssets assets;
        return assets;
    }
};

// An application window on virtual time with the program's own resources and fonts, rendering headless.
// shared: take the resources and fonts loaded once for the whole test program instead of its own.
struct UiHarness {
    platform::VirtualClock clock;
    platform::RecordingSoundService sound;
    std::unique_ptr<ui::ResourceStore> ownResources;
    std::unique_ptr<ui::FontLibrary> ownFonts;
    ui::ResourceStore& resources;
    ui::FontLibrary& fonts;
    ui::AppWindow app;

    explicit UiHarness(bool shared = false)
        : ownResources(shared ? nullptr : std::make_unique<ui::ResourceStore>(resources::embeddedPack())),
          ownFonts(shared ? nullptr : std::make_unique<ui::FontLibrary>()),
          resources(shared ? SharedUiAssets::get().resources : *ownResources),
          fonts(shared ? SharedUiAssets::get().fonts : *ownFonts),
          app({clock, sound, resources, fonts}, "/nonexistent/program", "/nonexistent/program/CFG") {
        app.createWindow(std::make_unique<ui::HeadlessDisplay>());
    }

    // Moves virtual time forward by ms, stopping at every timer that falls due on the way so each fires at
    // its exact time, as on the panel.
    void advance(std::int64_t ms) {
        const std::int64_t end = clock.monotonicMs() + ms;
        for (;;) {
            const auto due = app.nextTimerDueMs();
            if (!due || *due > end)
                break;
            clock.advance(std::max<std::int64_t>(0, *due - clock.monotonicMs()));
            app.dispatchPending();
        }
        clock.advance(end - clock.monotonicMs());
        app.dispatchPending();
    }

    ui::Colour at(int x, int y) const { return app.windowPixels().colourAt(x, y); }
};

// Remembers what happened to widgets, in order, across all of them.
struct EventLog {
    std::vector<std::string> events;
    void add(std::string e) { events.push_back(std::move(e)); }
};

} // namespace uitest
