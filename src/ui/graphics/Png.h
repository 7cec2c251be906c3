#pragma once

#include "ui/graphics/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ui {

// An 8-bit RGB PNG of the bitmap.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);
// Writes the PNG atomically (a reader never sees half a file); false on any failure.
bool writePng(const Bitmap& bitmap, const std::filesystem::path& path);
// Reads an 8-bit RGB or RGBA PNG (alpha ignored); null on failure.
std::optional<Bitmap> readPng(const std::filesystem::path& path);

} // namespace ui
