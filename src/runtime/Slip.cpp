/*
 * Frames data for the wire and recovers it byte by byte. encode() fills the caller's buffer, while
 * feed() gathers unescaped bytes and a running sum in the decoder and judges them at the closing
 * delimiter. A broken frame returns the decoder to idle, where bytes are skipped until the next
 * delimiter.
 */
#include "runtime/Slip.h"

namespace runtime {
namespace slip {

std::uint8_t checksum(std::span<const std::uint8_t> data) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : data)
        sum = static_cast<std::uint8_t>(sum + b);
    return sum;
}

std::size_t encode(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    // Checking the worst case first lets put() write without bounds checks: 3 data bytes need room
    // for 12, even if none is escaped.
    if (out.size() < encodedCapacity(data.size()))
        return 0;
    std::size_t n = 0;
    const auto put = [&](std::uint8_t b) {
        if (b == kEnd) {
            out[n++] = kEsc;
            out[n++] = kEscEnd;
        } else if (b == kEsc) {
            out[n++] = kEsc;
            out[n++] = kEscEsc;
        } else {
            out[n++] = b;
        }
    };
    out[n++] = kEnd;
    out[n++] = kEnd;
    for (const std::uint8_t b : data)
        put(b);
    put(checksum(data));
    out[n++] = kEnd;
    out[n++] = kEnd;
    return n;
}

} // namespace slip

void SlipDecoder::reset() {
    m_count = 0;
    m_sum = 0;
    m_inFrame = false;
    m_escape = false;
}

std::optional<std::span<const std::uint8_t>> SlipDecoder::feed(std::uint8_t byte) {
    if (byte == slip::kEnd) {
        // A delimiter always ends an escape; one that cuts an escape short breaks the frame.
        const bool broken = m_escape;
        if (m_count == 0) {
            reset();
            m_inFrame = true; // an opening delimiter; repeated ones change nothing
            return std::nullopt;
        }
        const std::size_t count = m_count;
        const std::uint8_t last = m_buffer[count - 1];
        // m_sum already includes the checksum byte, so it is taken out again: 01 02 03 sums to 6,
        // and 6 - 3 matches 3.
        const auto sumBefore = static_cast<std::uint8_t>(m_sum - last);
        // Clears the counters but not m_buffer, so the span returned below still finds its bytes.
        reset();
        if (broken || last != sumBefore)
            return std::nullopt;
        return std::span<const std::uint8_t>(m_buffer.data(), count - 1);
    }
    if (!m_inFrame)
        return std::nullopt; // noise between frames
    if (byte == slip::kEsc) {
        if (m_escape)
            reset(); // an escape must be followed by 0xDC or 0xDD
        else
            m_escape = true;
        return std::nullopt;
    }
    // A full buffer still accepts a closing delimiter, handled above; a 37th byte drops the frame.
    if (m_count == kMaxFrameBytes) {
        reset();
        return std::nullopt;
    }
    if (m_escape) {
        const auto original = slip::unescaped(byte);
        if (!original) {
            reset();
            return std::nullopt;
        }
        byte = *original;
        m_escape = false;
    }
    m_buffer[m_count++] = byte;
    m_sum = static_cast<std::uint8_t>(m_sum + byte);
    return std::nullopt;
}

} // namespace runtime
