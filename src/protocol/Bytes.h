#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace protocol {

// Every wire format of the remote protocol is little-endian, and so are the picture, sound and resource
// files the panel reads. Readers expect the caller to have checked bounds.
inline std::uint16_t getU16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
inline std::uint32_t getU32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
           (std::uint32_t(d[at + 3]) << 24);
}
inline std::int32_t getI32(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::int32_t>(getU32(d, at));
}
inline std::int8_t getS8(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::int8_t>(d[at]);
}
inline void putU16(std::span<std::uint8_t> d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<std::uint8_t>(v & 0xFF);
    d[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void putU32(std::span<std::uint8_t> d, std::size_t at, std::uint32_t v) {
    putU16(d, at, v & 0xFFFF);
    putU16(d, at + 2, v >> 16);
}
inline void appendU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    appendU16(out, v & 0xFFFF);
    appendU16(out, v >> 16);
}

} // namespace protocol
