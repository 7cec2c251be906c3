#pragma once

#include <cstdint>
#include <vector>

namespace resources {

struct SoundSpec {
    std::int32_t id;
    std::uint32_t sampleRate;
    std::uint16_t bitsPerSample;
    const char* role;
    std::vector<float> samples; // mono, -1..1
};

// The four sounds: the touch click (132), the open-hopper chime (238), the expansion-module notification
// (240) and the fault alarm (245, played in a loop, so it ends where it can start again without a click).
std::vector<SoundSpec> soundCatalogue();

} // namespace resources
