#pragma once

#include <cstdint>

namespace ui {

// Colours as the rest of the program names them: 0x00BBGGRR, red in the low byte.
using Colour = std::uint32_t;

// A pixel of our frame buffers: 0x00RRGGBB, the byte order SDL's ARGB8888 textures take without conversion.
using Pixel = std::uint32_t;

constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr std::uint8_t redOf(Colour c) {
    return std::uint8_t(c & 0xFF);
}
constexpr std::uint8_t greenOf(Colour c) {
    return std::uint8_t((c >> 8) & 0xFF);
}
constexpr std::uint8_t blueOf(Colour c) {
    return std::uint8_t((c >> 16) & 0xFF);
}

constexpr Pixel pixelFromColour(Colour c) {
    return (Pixel(redOf(c)) << 16) | (Pixel(greenOf(c)) << 8) | Pixel(blueOf(c));
}
constexpr Colour colourFromPixel(Pixel p) {
    return rgb(std::uint8_t((p >> 16) & 0xFF), std::uint8_t((p >> 8) & 0xFF), std::uint8_t(p & 0xFF));
}

// The key colour of all artwork: bitmaps drawn keyed treat it as transparent.
inline constexpr Colour kMagenta = rgb(255, 0, 255);
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;

// What a colour becomes on a 16-bit (RGB565) bitmap: the low bits are replicated from the high ones, so
// pure colours (black, white, magenta) survive unchanged and keying stays exact.
constexpr std::uint16_t rgb565FromColour(Colour c) {
    return std::uint16_t(((redOf(c) >> 3) << 11) | ((greenOf(c) >> 2) << 5) | (blueOf(c) >> 3));
}
constexpr Colour colourFromRgb565(std::uint16_t v) {
    const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return rgb(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 2) | (g >> 4)),
               std::uint8_t((b << 3) | (b >> 2)));
}

} // namespace ui
