#pragma once

#include "ui/graphics/Bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ui {

inline constexpr std::size_t kDibHeaderSize = 40;
inline constexpr std::uint32_t kDibRgb = 0;       // uncompressed
inline constexpr std::uint32_t kDibBitfields = 3; // 16/32-bit with colour masks after the header
inline constexpr std::int32_t kDibMaxSide = 4096; // larger sides are taken as corrupt data

// The fields of a device-independent bitmap's information header that decoding needs.
struct DibInfo {
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: rows stored bottom-up
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue, for bit-field bitmaps
    std::size_t tableEntries = 0;         // colour-table entries after the header (and masks)
    std::size_t pixelOffset = 0;          // from the start of the header
    std::size_t stride = 0;               // bytes per stored row, a multiple of 4

    std::int32_t absHeight() const { return height < 0 ? -height : height; }
    std::size_t pixelBytes() const { return stride * std::size_t(absHeight()); }
    PixelFormat format() const;
};

// Row stride of a DIB row: the bits rounded up to whole 32-bit words.
constexpr std::size_t dibStride(std::int32_t width, unsigned bitsPerPixel) {
    return ((std::size_t(width) * bitsPerPixel + 31) / 32) * 4;
}

// Reads and checks the header; null when it is not a DIB we can draw (8, 16 (565), 24 or 32 bits per pixel)
// or when data is too short for its colour table and pixels.
std::optional<DibInfo> parseDib(std::span<const std::uint8_t> data);
// Expands a DIB to 32-bit pixels; false when parseDib rejects it.
bool decodeDib(std::span<const std::uint8_t> data, Bitmap& out);

// Encodes a bitmap in the given stored format, bottom-up. An 8-bit bitmap gets a colour table of the colours
// it uses, or of its 256 most used colours (others mapped to the nearest) when it has more. A colour table of
// at most 256 entries for the bitmap and each pixel's index in it: the colours it uses, or its most used ones
// with every other colour mapped to the nearest. The top-left pixel's colour is entry 0, exactly, so keying
// survives the reduction.
void indexColours(const Bitmap& bitmap, std::vector<Pixel>& table, std::vector<std::uint8_t>& indices);

std::vector<std::uint8_t> encodeDib(const Bitmap& bitmap, PixelFormat format);

} // namespace ui
