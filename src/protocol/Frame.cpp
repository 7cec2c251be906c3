/*
 * Packs messages into frames, a 6-byte header (group, type, payload length) and up to 250 payload
 * bytes, and cuts a received stream back into them. feed just collects bytes; next takes one frame
 * off the front, so a caller repeats it until it returns nothing.
 */
#include "protocol/Frame.h"

#include "protocol/Bytes.h"

#include <algorithm>

namespace protocol {

void encodeHeader(const FrameHeader& h, std::span<std::uint8_t> out) {
    putU16(out, 0, h.kind.group);
    putU16(out, 2, h.kind.type);
    putU16(out, 4, h.length);
}

FrameHeader decodeHeader(std::span<const std::uint8_t> in) {
    return {{getU16(in, 0), getU16(in, 2)}, getU16(in, 4)};
}

std::vector<std::uint8_t> encodeFrame(MessageKind k, std::span<const std::uint8_t> payload) {
    const std::size_t n = std::min(payload.size(), maxPayload);
    std::vector<std::uint8_t> out(headerSize + n);
    encodeHeader({k, static_cast<std::uint16_t>(n)}, out);
    std::copy_n(payload.begin(), n, out.begin() + headerSize);
    return out;
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

std::optional<FrameReader::Frame> FrameReader::next() {
    if (m_broken || m_pending.size() < headerSize)
        return std::nullopt;
    const FrameHeader h = decodeHeader(m_pending);
    if (h.length > maxPayload) {
        // Nothing here clears the flag, so later calls return nothing, whatever is fed.
        m_broken = true;
        return std::nullopt;
    }
    // The header stays in m_pending until its payload is whole: a length of 10 needs 16 bytes.
    if (m_pending.size() < headerSize + h.length)
        return std::nullopt;
    Frame f{h.kind, std::vector<std::uint8_t>(m_pending.begin() + headerSize,
                                              m_pending.begin() + headerSize + h.length)};
    m_pending.erase(m_pending.begin(),
                    m_pending.begin() + static_cast<std::ptrdiff_t>(headerSize + h.length));
    return f;
}

} // namespace protocol
