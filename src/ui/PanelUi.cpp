/*
 * Ties the application window to the program's settings, its display and the optional control
 * socket. The constructor wires the touch hooks, createWindow() picks a display and then opens the
 * socket, and shutdown() undoes this in reverse.
 */
#include "ui/PanelUi.h"

#include "platform/InstallLayout.h"
#include "platform/ProgramPaths.h"
#include "ui/sdl/SdlDisplay.h"
#include "ui/widgets/HeadlessDisplay.h"

#include <cstdlib>
#include <memory>

namespace ui {

namespace {

constexpr std::int32_t kProgramIcon = 101;

} // namespace

PanelUi::PanelUi(runtime::AppContext& ctx, ResourceStore& resources, PanelUiOptions options)
    : m_ctx(ctx), m_options(std::move(options)),
      // The animation files lie beside the program in a build tree and in share/tevo once installed.
      m_window({ctx.clock(), ctx.sound(), resources, m_fonts},
               platform::programLayout(platform::programDirectory()).dataDir, ctx.paths().configDir) {
    // Read on every touch-down, under the lock that guards the settings.
    m_window.setTouchSoundEnabled([&ctx] {
        // Held just for the read of the setting, up to the return.
        runtime::PlantLockGuard lock(ctx);
        return ctx.settings.user.EN_SOUNDPRESS != 0;
    });
    m_window.setTouchDownHook([&ctx] { ctx.backlight().touched(); });
}

PanelUi::~PanelUi() {
    // Ends the socket's thread while the window it calls into still exists.
    m_controlSocket.reset();
}

bool PanelUi::createWindow(std::string& error) {
    m_window.setConfigDirectory(m_ctx.configDir);
    std::unique_ptr<Display> display;
    const bool wantSdl =
        m_options.display == DisplayKind::Sdl || (m_options.display == DisplayKind::Auto && desktopPresent());
    if (wantSdl) {
        std::string why;
        display = SdlDisplay::open(m_options.scale, m_window.bitmap(kProgramIcon), why);
        if (!display && m_options.display == DisplayKind::Sdl) {
            error = "cannot open the SDL window: " + why;
            return false;
        }
    }
    if (!display)
        display = std::make_unique<HeadlessDisplay>();
    m_window.createWindow(std::move(display));
    // Comes after the window has its display, since a client may send commands as soon as the
    // socket listens. On failure the window stays created, though the result is false.
    if (!m_options.controlSocket.empty()) {
        std::string why;
        m_controlSocket = ControlSocketServer::open(m_window, m_options.controlSocket, why);
        if (!m_controlSocket) {
            error = "cannot open the control socket '" + m_options.controlSocket.string() + "': " + why;
            return false;
        }
    }
    return true;
}

void PanelUi::shutdown() {
    // The socket goes first so that no client command reaches screens being deleted. The
    // destructor's later reset then finds a null pointer and does nothing.
    m_controlSocket.reset();
    m_window.shutdown();
}

} // namespace ui
