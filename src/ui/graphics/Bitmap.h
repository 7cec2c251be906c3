#pragma once

#include "ui/graphics/Color.h"
#include "ui/graphics/Geometry.h"

#include <cstdint>
#include <vector>

namespace ui {

// How a bitmap is stored in the program's resources. Every bitmap is expanded to 32-bit pixels when loaded;
// the stored format only decides which colours it can hold.
enum class PixelFormat : std::uint8_t { Rgb32, Rgb565, Indexed8, Rgb24 };

// A rectangle of 32-bit pixels, row by row from the top.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(std::int32_t width, std::int32_t height, Colour fill = kBlack);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    Rect bounds() const { return {0, 0, m_width, m_height}; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }

    Pixel* row(std::int32_t y) { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }
    const Pixel* row(std::int32_t y) const { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }
    Pixel pixelAt(std::int32_t x, std::int32_t y) const { return row(y)[x]; }
    // The colour at (x, y); black outside the bitmap.
    Colour colourAt(std::int32_t x, std::int32_t y) const;
    void setColourAt(std::int32_t x, std::int32_t y, Colour c);
    void fill(Colour c);

    // The colour that keyed drawing treats as transparent: the top-left pixel's.
    Colour keyColour() const { return colourAt(0, 0); }

    PixelFormat sourceFormat() const { return m_format; }
    void setSourceFormat(PixelFormat f) { m_format = f; }

    const std::vector<Pixel>& pixels() const { return m_pixels; }

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<Pixel> m_pixels;
    PixelFormat m_format = PixelFormat::Rgb32;
};

} // namespace ui
