/*
 * Builds a pixel buffer and gives bounds-checked access to single pixels, converting between
 * Colour and the stored Pixel layout on the way in and out.
 */
#include "ui/graphics/Bitmap.h"

#include <algorithm>

namespace ui {

Bitmap::Bitmap(std::int32_t width, std::int32_t height, Colour fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(std::size_t(m_width) * std::size_t(m_height), pixelFromColour(fill)) {
    // A request of 0 by 5 ends as 0 by 0, so no side stays positive without pixels behind it.
    if (m_width == 0 || m_height == 0) {
        m_width = m_height = 0;
        m_pixels.clear();
    }
}

Colour Bitmap::colourAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return kBlack;
    return colourFromPixel(pixelAt(x, y));
}

void Bitmap::setColourAt(std::int32_t x, std::int32_t y, Colour c) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    row(y)[x] = pixelFromColour(c);
}

void Bitmap::fill(Colour c) {
    std::fill(m_pixels.begin(), m_pixels.end(), pixelFromColour(c));
}

} // namespace ui
