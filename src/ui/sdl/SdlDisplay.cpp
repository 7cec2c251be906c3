/*
 * Shows the program's frames in an SDL2 window and turns SDL events into InputEvents. open()
 * chooses the video drivers, then builds window, renderer and texture into an Impl that the
 * display owns. present() copies the changed part of a frame into the texture and redraw() shows
 * the whole texture, so the last picture is at hand for later repaints. waitEvents() sleeps on
 * SDL's queue and feeds translate(); wake() ends that sleep with an event of its own.
 */
#include "ui/sdl/SdlDisplay.h"

#include "ui/graphics/Bitmap.h"
#include "ui/widgets/Screen.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ui {

// Created only once SDL's video has started, so that its destructor can undo that start. A null
// member marks a step open() did not reach.
struct SdlDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 wakeEvent = 0;
    bool buttonDown = false;

    // Children go before their owners: the texture belongs to the renderer, and the renderer draws
    // on the window.
    ~Impl() {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user shuts SDL down whole, which also releases what it set up on the side (D-Bus).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
};

namespace {

// Drivers that own the whole screen of a device rather than a window on a desktop.
bool isDeviceDriver(std::string_view name) {
    return name == "kmsdrm" || name == "directfb" || name == "vivante";
}

// A variable that is set but empty counts as not set.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::open(std::int32_t scale, const Bitmap* icon, std::string& error) {
    // A scale of 0 becomes 1 and 12 becomes 8, so the window has a usable size whatever the caller
    // passes.
    scale = std::clamp(scale, 1, 8);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT and SIGTERM are the program's own
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Left to itself SDL ends up with its off-screen driver where there is no display: a window nobody
    // sees. Unless the user picked drivers, only real displays are tried: the desktops the environment
    // names and a device's own screen. (Trying Wayland without one also makes its library complain on
    // stderr.)
    const bool x11 = isSet("DISPLAY");
    const bool wayland = isSet("WAYLAND_DISPLAY");
    const bool userChoice = isSet("SDL_VIDEODRIVER");
    if (!userChoice) {
        std::string drivers =
            std::string(x11 ? "x11," : "") + (wayland ? "wayland," : "") + "KMSDRM,directfb,vivante";
        // SDL tries the listed drivers in order. Override priority is needed because an empty
        // SDL_VIDEODRIVER counts as no choice here, while SDL would still let it win over a hint
        // of normal priority.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    }
    // On failure no Impl exists yet, so nothing calls SDL_QuitSubSystem for a start that did not
    // happen.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error =
            userChoice || x11 || wayland
                ? std::string(SDL_GetError())
                : "no display (neither DISPLAY nor WAYLAND_DISPLAY is set, and no screen device was found)";
        return nullptr;
    }
    // From here on each early return cleans up through Impl's destructor. The error text is copied
    // first, before that cleanup makes further SDL calls.
    auto impl = std::make_unique<Impl>();
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool device = driver && isDeviceDriver(driver);
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (device)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    impl->window = SDL_CreateWindow("TevoAppWindow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth * scale, kScreenHeight * scale, flags);
    if (!impl->window) {
        error = SDL_GetError();
        return nullptr;
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer)
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL now scales the drawing and also converts mouse positions to logical pixels. At scale 2,
    // a click at 500, 300 in the window arrives as 250, 150.
    SDL_RenderSetLogicalSize(impl->renderer, kScreenWidth, kScreenHeight);
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      kScreenWidth, kScreenHeight);
    if (!impl->texture) {
        error = SDL_GetError();
        return nullptr;
    }
    impl->wakeEvent = SDL_RegisterEvents(1);
    if (icon && !icon->empty()) {
        // The icon's key colour is transparent, as everywhere else.
        std::vector<Uint32> argb(icon->pixels().size());
        // Pixels equal to the key become 0, fully transparent; the others get alpha 0xFF, since
        // the surface below reads the top byte as alpha.
        const Pixel key = pixelFromColour(icon->keyColour());
        for (std::size_t i = 0; i < argb.size(); ++i)
            argb[i] = icon->pixels()[i] == key ? 0 : (0xFF000000u | icon->pixels()[i]);
        if (SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon->width(), icon->height(), 32,
                                                   icon->width() * 4, SDL_PIXELFORMAT_ARGB8888)) {
            // The surface only borrows argb's memory. SDL takes its own copy of the icon, so both
            // may go right after this call.
            SDL_SetWindowIcon(impl->window, s);
            SDL_FreeSurface(s);
        }
    }
    SDL_ShowCursor(device ? SDL_DISABLE : SDL_ENABLE);
    return std::unique_ptr<SdlDisplay>(new SdlDisplay(std::move(impl)));
}

SdlDisplay::SdlDisplay(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

SdlDisplay::~SdlDisplay() = default;

std::string SdlDisplay::driverName() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

// Draws from the texture alone, so it needs no frame from the caller. The clear also covers any
// bars beside the logical area, which the copy does not reach.
void SdlDisplay::redraw() {
    SDL_RenderClear(m_impl->renderer);
    SDL_RenderCopy(m_impl->renderer, m_impl->texture, nullptr, nullptr);
    SDL_RenderPresent(m_impl->renderer);
}

void SdlDisplay::present(const Bitmap& frame, const Rect& dirty) {
    // The part outside the frame is cut off, because the source pointer below is computed from
    // this rectangle and must stay inside the bitmap.
    const Rect r = dirty.intersect(frame.bounds());
    if (r.empty())
        return;
    const SDL_Rect area{r.left, r.top, r.width(), r.height()};
    // The pointer starts at the area's first pixel, but the pitch is a row of the whole frame. For
    // an area at 10, 20 it is row 20 plus 10 pixels, and each further row lies one full frame
    // width on.
    SDL_UpdateTexture(m_impl->texture, &area, frame.row(r.top) + r.left, frame.width() * int(sizeof(Pixel)));
    redraw();
}

void SdlDisplay::translate(const void* raw, std::vector<InputEvent>& out) {
    const auto& e = *static_cast<const SDL_Event*>(raw);
    // Positions beyond the picture are pulled to its edge: x = -5 becomes 0 and x = 400 becomes
    // 319.
    auto point = [](int x, int y) {
        return Point{std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)};
    };
    switch (e.type) {
    case SDL_QUIT:
        out.push_back({InputKind::Close, {}});
        break;
    case SDL_WINDOWEVENT:
        // The window system may have lost the picture; the texture still has it, so the widgets
        // need not paint again.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            redraw();
        break;
    case SDL_MOUSEBUTTONDOWN:
        // A finger arrives as the left button too (SDL's touch-to-mouse translation).
        if (e.button.button == SDL_BUTTON_LEFT) {
            m_impl->buttonDown = true;
            out.push_back({InputKind::Press, point(e.button.x, e.button.y)});
        }
        break;
    case SDL_MOUSEMOTION:
        // A touch panel reports movement only while touched.
        if (m_impl->buttonDown)
            out.push_back({InputKind::Move, point(e.motion.x, e.motion.y)});
        break;
    case SDL_MOUSEBUTTONUP:
        // A release counts only after a press seen here, so Press and Release stay paired for the
        // receiver.
        if (e.button.button == SDL_BUTTON_LEFT && m_impl->buttonDown) {
            m_impl->buttonDown = false;
            out.push_back({InputKind::Release, point(e.button.x, e.button.y)});
        }
        break;
    default:
        break;
    }
}

void SdlDisplay::waitEvents(std::chrono::milliseconds timeout, std::vector<InputEvent>& out) {
    SDL_Event e;
    // A negative timeout would make SDL wait without end, so it becomes 0, a plain poll. The upper
    // bound keeps the value within int.
    const int ms = int(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60000));
    if (!SDL_WaitEventTimeout(&e, ms))
        return;
    // Empties the queue in one go, so input that piled up is delivered together and several wake
    // events cost one return. Wake events yield no InputEvent; out may stay empty.
    do {
        if (e.type != m_impl->wakeEvent)
            translate(&e, out);
    } while (SDL_PollEvent(&e));
}

// SDL_PushEvent may be called from any thread, which lets posters interrupt a wait on the UI
// thread.
void SdlDisplay::wake() {
    SDL_Event e{};
    e.type = m_impl->wakeEvent;
    SDL_PushEvent(&e);
}

bool desktopPresent() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace ui
