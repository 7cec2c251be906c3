#pragma once

#include "protocol/Frame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace net {

// One frame in flight: how much of it has been received or sent, and room for the largest frame.
struct FrameBuffer {
    std::uint32_t progress = 0;
    std::array<std::uint8_t, protocol::maxFrame> bytes{};

    protocol::FrameHeader header() const { return protocol::decodeHeader(bytes); }
    std::size_t frameSize() const { return protocol::headerSize + header().length; }
    std::span<const std::uint8_t> payload() const {
        return std::span(bytes).subspan(protocol::headerSize, header().length);
    }
    // Fills in a whole outbound frame; a payload longer than the largest is cut to it.
    void setFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload);
};

using FrameBufferPtr = std::unique_ptr<FrameBuffer>;

} // namespace net
