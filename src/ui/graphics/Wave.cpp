#include "ui/graphics/Wave.h"

#include "protocol/Bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

std::optional<WaveSound> parseWave(std::span<const std::uint8_t> data) {
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveSound sound;
    bool haveFormat = false;
    std::size_t at = 12;
    while (data.size() - at >= 8) {
        const std::uint32_t size = protocol::getU32(data, at + 4);
        if (size > data.size() - at - 8)
            return std::nullopt;
        const auto body = data.subspan(at + 8, size);
        if (std::memcmp(data.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || protocol::getU16(body, 0) != 1)
                return std::nullopt;
            sound.channels = protocol::getU16(body, 2);
            sound.sampleRate = protocol::getU32(body, 4);
            sound.bitsPerSample = protocol::getU16(body, 14);
            haveFormat = true;
        } else if (std::memcmp(data.data() + at, "data", 4) == 0) {
            if (!haveFormat || sound.channels == 0 || sound.sampleRate == 0 ||
                (sound.bitsPerSample != 8 && sound.bitsPerSample != 16))
                return std::nullopt;
            sound.samples = body;
            return sound;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> encodeWave(std::uint32_t sampleRate, std::uint16_t bits,
                                     const std::vector<float>& samples) {
    const std::uint32_t bytesPerSample = bits / 8;
    const std::uint32_t dataSize = std::uint32_t(samples.size()) * bytesPerSample;
    std::vector<std::uint8_t> out;
    auto tag = [&out](const char* four) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(four[i]));
    };
    tag("RIFF");
    protocol::appendU32(out, 36 + dataSize + (dataSize & 1));
    tag("WAVE");
    tag("fmt ");
    protocol::appendU32(out, 16);
    protocol::appendU16(out, 1);
    protocol::appendU16(out, 1);
    protocol::appendU32(out, sampleRate);
    protocol::appendU32(out, sampleRate * bytesPerSample);
    protocol::appendU16(out, bytesPerSample);
    protocol::appendU16(out, bits);
    tag("data");
    protocol::appendU32(out, dataSize);
    for (float s : samples) {
        const float v = std::clamp(s, -1.0f, 1.0f);
        if (bits == 8)
            out.push_back(std::uint8_t(std::lround(128.0f + v * 127.0f)));
        else
            protocol::appendU16(out, std::uint16_t(std::int16_t(std::lround(v * 32767.0f))));
    }
    if (dataSize & 1)
        out.push_back(0);
    return out;
}

} // namespace ui
