#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ui {

// A PCM WAVE sound: its format and its sample bytes (inside the parsed data).
struct WaveSound {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0; // 8 (unsigned) or 16 (signed)
    std::span<const std::uint8_t> samples;
};

// Reads a RIFF WAVE file with a PCM "fmt " chunk; null for anything else or when chunks run past the end.
std::optional<WaveSound> parseWave(std::span<const std::uint8_t> data);

// Mono PCM from samples in -1..1: 16-bit signed or 8-bit unsigned.
std::vector<std::uint8_t> encodeWave(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                                     const std::vector<float>& samples);

} // namespace ui
