/*
 * Builds an outbound frame in place, header first and payload behind it, with progress reset so
 * that sending starts at byte 0.
 */
#include "net/FrameBuffer.h"

#include <algorithm>

namespace net {

void FrameBuffer::setFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload) {
    const std::size_t n = std::min(payload.size(), protocol::maxPayload);
    protocol::encodeHeader({kind, static_cast<std::uint16_t>(n)}, bytes);
    std::copy_n(payload.begin(), n, bytes.begin() + protocol::headerSize);
    progress = 0;
}

} // namespace net
