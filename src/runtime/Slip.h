#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace runtime {

// SLIP byte framing with an 8-bit additive checksum, used on every serial link of the system. A frame is
// its data bytes and a checksum byte (their sum modulo 256); on the wire both are escaped and 0xC0
// delimits frames.
namespace slip {

inline constexpr std::uint8_t kEnd = 0xC0;
inline constexpr std::uint8_t kEsc = 0xDB;
inline constexpr std::uint8_t kEscEnd = 0xDC;
inline constexpr std::uint8_t kEscEsc = 0xDD;

std::uint8_t checksum(std::span<const std::uint8_t> data);

// The byte an escape stands for, given the byte after 0xDB; nothing when that pair is no escape (the frame
// is broken).
constexpr std::optional<std::uint8_t> unescaped(std::uint8_t afterEsc) {
    if (afterEsc == kEscEnd)
        return kEnd;
    if (afterEsc == kEscEsc)
        return kEsc;
    return std::nullopt;
}

// The most bytes encode() writes for dataBytes: every data byte and the checksum escaped, plus two
// delimiters on each side.
constexpr std::size_t encodedCapacity(std::size_t dataBytes) {
    return 2 * (dataBytes + 1) + 4;
}

// Writes 0xC0 0xC0, the escaped data, the escaped checksum and 0xC0 0xC0 into out. Returns the number of
// bytes written, or 0 (and writes nothing) when out is smaller than encodedCapacity(data.size()).
std::size_t encode(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

} // namespace slip

// Turns a received byte stream back into frames, one byte at a time. It never allocates: a frame longer
// than its bound is dropped, as are frames with a bad checksum or a broken escape, and nothing counts them.
// Frames end in the idle state, so the next frame needs its own opening delimiter.
class SlipDecoder {
public:
    // The longest frame the power board sends, checksum included.
    static constexpr std::size_t kMaxFrameBytes = 36;

    // Feeds one byte. When it closes a frame whose checksum is right, returns the frame's data bytes
    // (without the checksum); the span stays valid until the next call.
    std::optional<std::span<const std::uint8_t>> feed(std::uint8_t byte);
    // Drops a partial frame and goes back to idle (after a read that timed out or failed).
    void reset();

private:
    std::array<std::uint8_t, kMaxFrameBytes> m_buffer{};
    std::size_t m_count = 0;
    std::uint8_t m_sum = 0;
    bool m_inFrame = false;
    bool m_escape = false;
};

} // namespace runtime
