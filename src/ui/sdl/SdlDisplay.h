#pragma once

#include "ui/widgets/Display.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Bitmap;

// Whether a desktop session is there for a window to open on (DISPLAY or WAYLAND_DISPLAY set).
bool desktopPresent();

// The window on SDL2: 320×240 logical pixels, enlarged scale times on a desktop; full screen where SDL
// drives the device's display itself (KMS/DRM or a framebuffer). The left mouse button, or a finger, is the
// touch point. Construct and use on the UI thread; wake() may be called from any thread.
class SdlDisplay final : public Display {
public:
    // Null when SDL's video cannot start or the window cannot be made; error then says why.
    static std::unique_ptr<SdlDisplay> open(std::int32_t scale, const Bitmap* icon, std::string& error);
    ~SdlDisplay() override;

    void present(const Bitmap& frame, const Rect& dirty) override;
    void waitEvents(std::chrono::milliseconds timeout, std::vector<InputEvent>& out) override;
    void wake() override;

    // The SDL video driver in use ("x11", "wayland", "kmsdrm", "offscreen", ...).
    std::string driverName() const;

private:
    struct Impl;
    explicit SdlDisplay(std::unique_ptr<Impl> impl);
    void translate(const void* event, std::vector<InputEvent>& out);
    void redraw();

    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
