/*
 * Runs a private Xvfb process and compares parts of its screen with a bitmap. The constructor
 * finds a free display number, starts the server and opens an Xlib connection, which running()
 * then reports on. Check running() before matching(), which hands that connection straight to
 * Xlib. The destructor closes the connection before the server object goes.
 */
#include "XServer.h"

#include "support/ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <filesystem>

namespace uitest {

namespace fs = std::filesystem;

struct XServer::Impl {
    std::string name;
    std::unique_ptr<testsupport::ChildProcess> server;
    Display* display = nullptr;
};

XServer::XServer() : m_impl(std::make_unique<Impl>()) {
    if (!fs::exists("/usr/bin/Xvfb"))
        return;
    // Starting from the process id makes test programs running side by side likely to try
    // different numbers: id 1234 starts at 90 + 34 = 124.
    for (int n = 90 + ::getpid() % 50; n < 200 && !m_impl->display; ++n) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        m_impl->name = ":" + std::to_string(n);
        m_impl->server = std::make_unique<testsupport::ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{m_impl->name, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        // The server needs time to start listening, so this retries for about 5 s (200 × 25 ms)
        // before giving up on the number.
        for (int i = 0; i < 200 && !m_impl->display; ++i) {
            m_impl->display = XOpenDisplay(m_impl->name.c_str());
            if (!m_impl->display)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!m_impl->display)
            m_impl->server.reset();
    }
}

XServer::~XServer() {
    if (m_impl->display)
        XCloseDisplay(m_impl->display);
}

bool XServer::running() const {
    return m_impl->display != nullptr;
}

const std::string& XServer::name() const {
    return m_impl->name;
}

double XServer::matching(int x, int y, const ui::Bitmap& expected) const {
    Display* d = m_impl->display;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 320, 240, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int same = 0;
    for (int j = 0; j < 240; ++j)
        for (int i = 0; i < 320; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            const ui::Colour c = ui::rgb(std::uint8_t((p >> 16) & 0xFF), std::uint8_t((p >> 8) & 0xFF),
                                         std::uint8_t(p & 0xFF));
            same += c == expected.colourAt(i, j);
        }
    XDestroyImage(img);
    return same / (320.0 * 240.0);
}

} // namespace uitest
