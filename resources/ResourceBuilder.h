#pragma once

#include "ui/graphics/Font.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace resources {

// The resource pack of the panel program: every bitmap of the catalogue in its stored format and every sound.
std::vector<std::uint8_t> buildPack(ui::FontLibrary& fonts);

// Writes the four .mbm files into dir; false on the first failure.
bool writeAnimations(const std::filesystem::path& dir);

// Writes every bitmap and every animation frame as PNG, and the sounds as WAVE files, for review.
bool writeReview(const std::filesystem::path& dir, ui::FontLibrary& fonts);

} // namespace resources
