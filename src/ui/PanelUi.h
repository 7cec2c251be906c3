#pragma once

#include "runtime/AppContext.h"
#include "ui/automation/ControlSocketServer.h"
#include "ui/graphics/Font.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/widgets/AppWindow.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ui {

// Auto: an SDL window when a desktop is there (DISPLAY or WAYLAND_DISPLAY set), else no window.
enum class DisplayKind { Auto, Sdl, Headless };

struct PanelUiOptions {
    DisplayKind display = DisplayKind::Auto;
    int scale = 1;
    std::filesystem::path controlSocket; // empty: none
};

// The panel program's UI as start-up sees it: the fonts, the application window with its display, the root
// screen, the automation socket, and the touch click wired to the EN_SOUNDPRESS setting.
class PanelUi {
public:
    // ctx and resources: not owned; both outlive the UI.
    PanelUi(runtime::AppContext& ctx, ResourceStore& resources, PanelUiOptions options);
    ~PanelUi();

    AppWindow& window() { return m_window; }

    // Opens the display and the automation socket; false (with the reason) when an explicitly requested one
    // cannot be opened.
    bool createWindow(std::string& error);
    int run() { return m_window.run(); }
    // Closes the socket, then deletes the screens and closes the window.
    void shutdown();

private:
    runtime::AppContext& m_ctx;
    PanelUiOptions m_options;
    FontLibrary m_fonts;
    AppWindow m_window;
    std::unique_ptr<ControlSocketServer> m_controlSocket;
};

} // namespace ui
