/*
 * Reads and appends little-endian integers in byte buffers, the 32-bit versions keeping the low
 * half first.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ui {

// Little-endian reads from a byte span; the caller checks bounds first.
inline std::uint16_t readU16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}
inline std::uint32_t readU32(std::span<const std::uint8_t> d, std::size_t at) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
           (std::uint32_t(d[at + 3]) << 24);
}
inline std::int32_t readI32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::int32_t>(readU32(d, at));
}

inline void appendU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}
// 0x12345678 is appended as 78 56 34 12.
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    appendU16(out, v & 0xFFFF);
    appendU16(out, v >> 16);
}

} // namespace ui
