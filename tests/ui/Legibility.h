#pragma once

// Whether a text reads on what it is drawn over, measured on the pixels the window shows.
#include "ui/widgets/Button.h"
#include "ui/UiHarness.h"

#include <algorithm>
#include <cmath>

namespace uitest {

// Relative luminance of a colour (sRGB).
inline double luminance(ui::Colour c) {
    const auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(ui::redOf(c)) + 0.7152 * channel(ui::greenOf(c)) +
           0.0722 * channel(ui::blueOf(c));
}

// Contrast ratio of two colours: 1 (none) to 21 (black on white).
inline double contrast(ui::Colour a, ui::Colour b) {
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// A text should reach this against its plate to read on a small panel (large text, WCAG AA).
inline constexpr double kReadableContrast = 3.0;

// The contrast of a button's text as the window shows it now: its most distinct pixel against the plate
// pixel under it. 1 when no text pixel shows.
inline double shownTextContrast(const UiHarness& h, const ui::Button& b) {
    const ui::Bitmap* plate = b.shownBitmap();
    if (!plate)
        return 1;
    const ui::Rect r = b.toWindow({0, 0, b.width(), b.height()});
    double best = 1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const ui::Colour under = plate->colourAt(x - r.left, y - r.top);
            if (under == plate->keyColour())
                continue;
            const ui::Colour shown = h.at(x, y);
            if (shown != under)
                best = std::max(best, contrast(shown, under));
        }
    return best;
}

} // namespace uitest
