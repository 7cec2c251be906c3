/*
 * Converts history samples, and the request and page that carry them, to and from bytes. A sample
 * has fixed offsets within 34 bytes, while a page is a 14-byte header followed by its samples. The
 * page functions call the sample functions for each entry, so the layout of a sample is written
 * down once for each direction.
 */
#include "protocol/History.h"

#include "protocol/Bytes.h"

namespace protocol {

void encodeHistorySample(const HistorySample& s, std::span<std::uint8_t, historySampleSize> out) {
    putU32(out, 0, s.utcSeconds);
    // The cast keeps the bit pattern, so an offset of -3600 travels as 0xFFFFF1F0 and the
    // decoder's cast brings the sign back.
    putU32(out, 4, static_cast<std::uint32_t>(s.localOffset));
    // The eight temperatures fill bytes 8..23. A ninth would move the fields after them, whose
    // offsets are plain numbers here and in the decoder.
    for (std::size_t i = 0; i < historyTempCount; ++i)
        putU16(out, 8 + 2 * i, static_cast<std::uint16_t>(s.temps[i]));
    out[24] = s.waterTarget;
    out[25] = s.burnerPower;
    out[26] = s.burnState;
    out[27] = s.fanPower;
    out[28] = s.augerSeconds;
    putU16(out, 29, s.faults);
    putU16(out, 31, s.warnings);
    out[33] = s.flags;
}

HistorySample decodeHistorySample(std::span<const std::uint8_t, historySampleSize> in) {
    HistorySample s;
    s.utcSeconds = getU32(in, 0);
    s.localOffset = static_cast<std::int32_t>(getU32(in, 4));
    for (std::size_t i = 0; i < historyTempCount; ++i)
        s.temps[i] = static_cast<std::int16_t>(getU16(in, 8 + 2 * i));
    s.waterTarget = in[24];
    s.burnerPower = in[25];
    s.burnState = in[26];
    s.fanPower = in[27];
    s.augerSeconds = in[28];
    s.faults = getU16(in, 29);
    s.warnings = getU16(in, 31);
    s.flags = in[33];
    return s;
}

std::vector<std::uint8_t> encodeHistoryRequest(const HistoryRequest& r) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(r.from));
    appendU32(out, r.value);
    appendU16(out, r.maxSamples);
    return out;
}

std::optional<HistoryRequest> decodeHistoryRequest(std::span<const std::uint8_t> args) {
    // The mode is checked against the last enumerator before the cast below, so a request holds
    // one of the named modes.
    if (args.size() != historyRequestSize || args[0] > static_cast<std::uint8_t>(HistoryFrom::LastSeconds))
        return std::nullopt;
    HistoryRequest r;
    r.from = static_cast<HistoryFrom>(args[0]);
    r.value = getU32(args, 1);
    r.maxSamples = getU16(args, 5);
    // A request for zero samples is refused, not answered with an empty page.
    if (r.maxSamples == 0)
        return std::nullopt;
    return r;
}

std::vector<std::uint8_t> encodeHistoryPage(const HistoryPage& page) {
    std::vector<std::uint8_t> out;
    appendU32(out, page.firstNumber);
    appendU32(out, page.nextNumber);
    appendU32(out, page.oldestNumber);
    // Count and sample size take one byte each. The caller should pass at most
    // historyPageMaxSamples, (246 - 14) / 34 = 6, for the page to fit a reply.
    out.push_back(static_cast<std::uint8_t>(page.samples.size()));
    out.push_back(static_cast<std::uint8_t>(historySampleSize));
    for (const HistorySample& s : page.samples) {
        std::array<std::uint8_t, historySampleSize> b{};
        encodeHistorySample(s, b);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::optional<HistoryPage> decodeHistoryPage(std::span<const std::uint8_t> data) {
    if (data.size() < historyPageHeaderSize)
        return std::nullopt;
    HistoryPage page;
    page.firstNumber = getU32(data, 0);
    page.nextNumber = getU32(data, 4);
    page.oldestNumber = getU32(data, 8);
    const std::size_t count = data[12];
    const std::size_t size = data[13];
    // A larger sample from a later panel keeps our fields in front; a smaller one is not ours to guess at.
    if (size < historySampleSize || data.size() != historyPageHeaderSize + count * size)
        return std::nullopt;
    // Steps by the sender's sample size but reads the first 34 bytes of each: with a size of 40,
    // the second sample starts at 14 + 40 = 54.
    for (std::size_t i = 0; i < count; ++i)
        page.samples.push_back(
            decodeHistorySample(data.subspan(historyPageHeaderSize + i * size).first<historySampleSize>()));
    return page;
}

} // namespace protocol
