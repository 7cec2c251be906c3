#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

inline constexpr std::size_t headerSize = 6;
inline constexpr std::size_t maxPayload = 250;
inline constexpr std::size_t maxFrame = headerSize + maxPayload;

// The device type code of this boiler panel, in logins, hellos and discovery.
inline constexpr std::uint16_t deviceTypeCode = 3;

// A (group, type) pair.
struct MessageKind {
    std::uint16_t group = 0;
    std::uint16_t type = 0;
    bool operator==(const MessageKind&) const = default;
};

namespace kind {
inline constexpr MessageKind loginRequest{0, 0};
inline constexpr MessageKind loginReply{0, 1};
inline constexpr MessageKind commandRequest{1, 0}; // a reply is wanted
inline constexpr MessageKind commandReply{1, 1};
inline constexpr MessageKind commandNoReply{1, 2};
inline constexpr MessageKind stateEvent{1, 3};
inline constexpr MessageKind commandKeepAlive{1, 4};
inline constexpr MessageKind hello{2, 2};
inline constexpr MessageKind keepAlive{2, 4};
} // namespace kind

struct FrameHeader {
    MessageKind kind;
    std::uint16_t length = 0; // payload bytes after the header
};

void encodeHeader(const FrameHeader& h, std::span<std::uint8_t> out); // out: at least headerSize bytes
FrameHeader decodeHeader(std::span<const std::uint8_t> in);           // in: at least headerSize bytes

// A whole frame; payloads longer than maxPayload are cut to it.
std::vector<std::uint8_t> encodeFrame(MessageKind k, std::span<const std::uint8_t> payload);

// Reassembles frames from a byte stream, for clients. Bytes go in as they arrive; whole frames come out.
class FrameReader {
public:
    struct Frame {
        MessageKind kind;
        std::vector<std::uint8_t> payload;
    };
    void feed(std::span<const std::uint8_t> bytes);
    // The next complete frame, if one has arrived.
    std::optional<Frame> next();
    // A header announced more than maxPayload bytes: the stream cannot be trusted any more.
    bool broken() const { return m_broken; }

private:
    std::vector<std::uint8_t> m_pending;
    bool m_broken = false;
};

} // namespace protocol
