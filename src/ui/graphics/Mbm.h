#pragma once

#include "ui/graphics/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace ui {

// The frames of an .mbm animation file, expanded to 32-bit pixels once at load.
struct MbmAnimation {
    std::uint16_t frameCount = 0; // as stored; 0: nothing loaded
    std::uint16_t periodMs = 0;
    // frameCount entries; frames after the first one that could not be read stay null.
    std::vector<std::unique_ptr<Bitmap>> frames;
    Colour keyColour = kBlack; // frame 0's top-left pixel
    std::int32_t maxWidth = 0; // of the frames read
    std::int32_t maxHeight = 0;
};

// Reads an .mbm image from memory: frame count, period, then 8-bit frames each made of a 40-byte bitmap
// header, a colour table of "colours used" entries (256 when 0) and rows padded to 4 bytes. Reading stops at
// the first frame that is malformed or truncated; the frames before it are kept.
MbmAnimation parseMbm(std::span<const std::uint8_t> data);
// Maps the file read-only and parses it; a missing or unreadable file gives an empty animation.
MbmAnimation loadMbm(const std::filesystem::path& path);

// One frame to write: palette indices row by row from the top.
struct MbmFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Colour> palette;      // at most 256
    std::vector<std::uint8_t> pixels; // width × height
    bool writeColoursUsed = true;     // false: store "colours used" 0 and a full 256-entry table
};

std::vector<std::uint8_t> encodeMbm(std::uint16_t periodMs, const std::vector<MbmFrame>& frames);

} // namespace ui
