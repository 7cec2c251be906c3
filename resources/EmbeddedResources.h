#pragma once

#include <cstdint>
#include <span>

namespace resources {

// The resource pack linked into the program (bitmaps and sounds), valid for the whole run.
std::span<const std::uint8_t> embeddedPack();

} // namespace resources
