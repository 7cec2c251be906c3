#pragma once

#include "ui/graphics/Bitmap.h"

#include <memory>
#include <string>

namespace uitest {

// An Xvfb of our own (640×480, 24-bit) on a display number nobody uses, and a look at its screen. Kept apart
// from the tests because Xlib's macros clash with GoogleTest's names.
class XServer {
public:
    XServer();
    ~XServer();
    // False when Xvfb is not installed or would not start.
    bool running() const;
    const std::string& name() const;
    // The share of the 320×240 screen area at (x, y) whose pixels equal the bitmap's.
    double matching(int x, int y, const ui::Bitmap& expected) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace uitest
