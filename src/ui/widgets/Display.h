#pragma once

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Geometry.h"

#include <chrono>
#include <vector>

namespace ui {

enum class InputKind { Press, Move, Release, Close };

struct InputEvent {
    InputKind kind = InputKind::Press;
    Point point; // window coordinates
};

// Where the window's pixels go and where touches come from: an SDL window, or nothing at all.
class Display {
public:
    virtual ~Display() = default;

    // Shows the frame; only dirty (window coordinates) changed since the last call.
    virtual void present(const Bitmap& frame, const Rect& dirty) = 0;
    // Waits until input arrives, wake() is called or the timeout passes; appends the input received.
    virtual void waitEvents(std::chrono::milliseconds timeout, std::vector<InputEvent>& out) = 0;
    // Ends a waitEvents early. Any thread.
    virtual void wake() = 0;
};

} // namespace ui
