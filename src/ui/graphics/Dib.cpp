/*
 * Converts between device-independent bitmaps held in memory and Bitmap. parseDib checks the
 * header, colour layout and data size and works out where the pixels start; decodeDib relies on
 * those checks and reads the data without repeating them. encodeDib goes the other way and, for
 * 8-bit output, first has indexColours build a table of at most 256 colours, with medianCut
 * merging colours when there are too many. In that table the top-left pixel's colour counts as the
 * transparency key and has entry 0 to itself.
 */
#include "ui/graphics/Dib.h"

#include "protocol/Bytes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace ui {

PixelFormat DibInfo::format() const {
    switch (bitsPerPixel) {
    case 8:
        return PixelFormat::Indexed8;
    case 16:
        return PixelFormat::Rgb565;
    case 24:
        return PixelFormat::Rgb24;
    default:
        return PixelFormat::Rgb32;
    }
}

std::optional<DibInfo> parseDib(std::span<const std::uint8_t> data) {
    if (data.size() < kDibHeaderSize)
        return std::nullopt;
    DibInfo info;
    info.width = protocol::getI32(data, 4);
    info.height = protocol::getI32(data, 8);
    info.bitsPerPixel = protocol::getU16(data, 14);
    info.compression = protocol::getU32(data, 16);
    info.coloursUsed = protocol::getU32(data, 32);
    // The height may be negative, which marks rows stored from the top down; the width may not.
    if (info.width <= 0 || info.width > kDibMaxSide || info.height == 0 || info.height < -kDibMaxSide ||
        info.height > kDibMaxSide)
        return std::nullopt;
    std::size_t offset = kDibHeaderSize;
    switch (info.bitsPerPixel) {
    case 8:
        if (info.compression != kDibRgb || info.coloursUsed > 256)
            return std::nullopt;
        // By the DIB convention, a count of 0 stands for the full 256 entries.
        info.tableEntries = info.coloursUsed == 0 ? 256 : info.coloursUsed;
        break;
    case 16:
        if (info.compression != kDibBitfields || data.size() < offset + 12)
            return std::nullopt;
        info.masks = {protocol::getU32(data, offset), protocol::getU32(data, offset + 4),
                      protocol::getU32(data, offset + 8)};
        // Only the 5-6-5 layout passes, because decodeDib hands 16-bit values straight to
        // colourFromRgb565.
        if (info.masks != std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F})
            return std::nullopt;
        offset += 12;
        break;
    case 24:
    case 32:
        if (info.compression != kDibRgb)
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    info.pixelOffset = offset + 4 * info.tableEntries;
    info.stride = dibStride(info.width, info.bitsPerPixel);
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (data.size() < info.pixelOffset || data.size() - info.pixelOffset < info.pixelBytes())
        return std::nullopt;
    return info;
}

bool decodeDib(std::span<const std::uint8_t> data, Bitmap& out) {
    const auto info = parseDib(data);
    if (!info)
        return false;
    const std::int32_t h = info->absHeight();
    Bitmap bm(info->width, h);
    std::vector<Pixel> table(info->tableEntries);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The colour table ends where the pixels begin, so its start is found by counting back
        // from pixelOffset; the fourth byte of an entry is ignored.
        const std::size_t at = info->pixelOffset - 4 * info->tableEntries + 4 * i;
        table[i] = (Pixel(data[at + 2]) << 16) | (Pixel(data[at + 1]) << 8) | data[at];
    }
    for (std::int32_t y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first: with h = 10, output row 0 reads
        // stored row 9.
        const std::int32_t stored = info->height > 0 ? h - 1 - y : y;
        const std::uint8_t* src = data.data() + info->pixelOffset + std::size_t(stored) * info->stride;
        Pixel* dst = bm.row(y);
        for (std::int32_t x = 0; x < info->width; ++x) {
            switch (info->bitsPerPixel) {
            case 8:
                // A table may hold fewer than 256 colours; an index past its end gives black.
                dst[x] = src[x] < table.size() ? table[src[x]] : 0;
                break;
            case 16:
                dst[x] = pixelFromColour(colourFromRgb565(std::uint16_t(src[2 * x] | (src[2 * x + 1] << 8))));
                break;
            case 24:
                dst[x] = (Pixel(src[3 * x + 2]) << 16) | (Pixel(src[3 * x + 1]) << 8) | src[3 * x];
                break;
            default:
                dst[x] = (Pixel(src[4 * x + 2]) << 16) | (Pixel(src[4 * x + 1]) << 8) | src[4 * x];
                break;
            }
        }
    }
    bm.setSourceFormat(info->format());
    out = std::move(bm);
    return true;
}

namespace {

// Squared difference with green weighted most and blue least. It is at most 585225, so int holds
// it, and only comparisons between results matter.
unsigned distance(Pixel a, Pixel b) {
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return unsigned(dr * dr * 3 + dg * dg * 4 + db * db * 2);
}

} // namespace

namespace {

// c is 0 for red, 1 for green and 2 for blue.
int channel(Pixel p, int c) {
    return int((p >> (16 - 8 * c)) & 0xFF);
}

// Median cut: the colours (with their pixel counts) are split into at most `boxes` groups, each time cutting
// the group with the widest channel range at its weighted median; each group becomes its average colour.
std::vector<Pixel> medianCut(std::vector<std::pair<Pixel, std::size_t>> colours, std::size_t boxes) {
    struct Box {
        std::size_t begin, end;
    };
    // Returns the largest spread of any channel in the group and stores that channel in widest; on
    // a tie the earlier channel stays.
    auto range = [&](const Box& b, int& widest) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (std::size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(colours[i].first, c));
                hi = std::max(hi, channel(colours[i].first, c));
            }
            if (hi - lo > best) {
                best = hi - lo;
                widest = c;
            }
        }
        return best;
    };
    std::vector<Box> list{{0, colours.size()}};
    while (list.size() < boxes) {
        std::size_t pick = list.size();
        int pickRange = 0, pickChannel = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            int c = 0;
            const int r = list[i].end - list[i].begin > 1 ? range(list[i], c) : 0;
            if (r > pickRange) {
                pick = i;
                pickRange = r;
                pickChannel = c;
            }
        }
        if (pick == list.size())
            break; // every group is a single colour
        Box& b = list[pick];
        std::sort(
            colours.begin() + std::ptrdiff_t(b.begin), colours.begin() + std::ptrdiff_t(b.end),
            [&](auto& x, auto& y) { return channel(x.first, pickChannel) < channel(y.first, pickChannel); });
        std::size_t total = 0;
        for (std::size_t i = b.begin; i < b.end; ++i)
            total += colours[i].second;
        // In a group starting at 0, counts 1, 1, 6 give a total of 8 and a cut at index 2, leaving
        // the heavy colour alone in the upper group.
        std::size_t half = 0, cut = b.begin;
        while (cut < b.end - 1 && half + colours[cut].second <= total / 2)
            half += colours[cut++].second;
        // Both halves must keep at least one colour: counts 6, 1, 1 leave cut at the start, and
        // the clamp moves it to 1.
        cut = std::clamp(cut, b.begin + 1, b.end - 1);
        // b refers into list and push_back may move its elements, so b is read and shortened
        // before the new group is added.
        const Box upper{cut, b.end};
        b.end = cut;
        list.push_back(upper);
    }
    std::vector<Pixel> out;
    for (const auto& b : list) {
        double sum[3] = {0, 0, 0};
        std::size_t n = 0;
        for (std::size_t i = b.begin; i < b.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[c] += double(channel(colours[i].first, c)) * double(colours[i].second);
            n += colours[i].second;
        }
        Pixel p = 0;
        for (int c = 0; c < 3; ++c)
            p |= Pixel(std::lround(sum[c] / double(n))) << (16 - 8 * c);
        out.push_back(p);
    }
    return out;
}

} // namespace

// Fills table with up to 256 colours and indices with one entry per pixel, in bm's row order from
// the top. Entry 0 is the key, so pixels of that colour, and no others, get index 0.
void indexColours(const Bitmap& bm, std::vector<Pixel>& table, std::vector<std::uint8_t>& indices) {
    const Pixel key = bm.empty() ? 0 : bm.pixelAt(0, 0);
    std::unordered_map<Pixel, std::size_t> counts;
    for (Pixel p : bm.pixels())
        if (p != key)
            ++counts[p];
    std::vector<std::pair<Pixel, std::size_t>> colours(counts.begin(), counts.end());
    // The hash map's order is unspecified; sorting makes the order depend on the colours alone.
    std::sort(colours.begin(), colours.end());
    table.assign(1, key);
    if (colours.size() <= 255) {
        for (const auto& c : colours)
            table.push_back(c.first);
    } else {
        // An average that happens to equal the key is nudged off it, or its pixels would turn transparent.
        for (Pixel p : medianCut(colours, 255))
            table.push_back(p == key ? p ^ 1 : p);
    }
    std::unordered_map<Pixel, std::uint8_t> lookup{{key, 0}};
    // emplace keeps the first index if two averages came out equal.
    for (std::size_t i = 1; i < table.size(); ++i)
        lookup.emplace(table[i], std::uint8_t(i));
    indices.resize(bm.pixels().size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const Pixel p = bm.pixels()[i];
        auto it = lookup.find(p);
        if (it == lookup.end()) {
            // Never the key: a colour that is not the key must not turn transparent.
            std::size_t best = 1;
            for (std::size_t k = 2; k < table.size(); ++k)
                if (distance(table[k], p) < distance(table[best], p))
                    best = k;
            it = lookup.emplace(p, std::uint8_t(best)).first;
        }
        indices[i] = it->second;
    }
}

std::vector<std::uint8_t> encodeDib(const Bitmap& bm, PixelFormat format) {
    unsigned bpp = 32;
    std::uint32_t compression = kDibRgb;
    switch (format) {
    case PixelFormat::Indexed8:
        bpp = 8;
        break;
    case PixelFormat::Rgb565:
        bpp = 16;
        compression = kDibBitfields;
        break;
    case PixelFormat::Rgb24:
        bpp = 24;
        break;
    case PixelFormat::Rgb32:
        break;
    }
    std::vector<Pixel> table;
    std::vector<std::uint8_t> indices;
    if (bpp == 8)
        indexColours(bm, table, indices);
    const std::size_t stride = dibStride(bm.width(), bpp);
    std::vector<std::uint8_t> out;
    // The field order puts the bit count at offset 14, compression at 16 and the colour count at
    // 32, where parseDib reads them.
    protocol::appendU32(out, kDibHeaderSize);
    protocol::appendU32(out, std::uint32_t(bm.width()));
    protocol::appendU32(out, std::uint32_t(bm.height()));
    protocol::appendU16(out, 1);
    protocol::appendU16(out, bpp);
    protocol::appendU32(out, compression);
    protocol::appendU32(out, std::uint32_t(stride * std::size_t(bm.height())));
    protocol::appendU32(out, 2835); // 72 dpi
    protocol::appendU32(out, 2835);
    // For 8-bit output this is at least 1, as the key is always present, so it is never the 0 that
    // parseDib takes for 256.
    protocol::appendU32(out, std::uint32_t(table.size()));
    protocol::appendU32(out, 0);
    if (bpp == 16) {
        protocol::appendU32(out, 0xF800);
        protocol::appendU32(out, 0x07E0);
        protocol::appendU32(out, 0x001F);
    }
    for (Pixel p : table) {
        out.push_back(std::uint8_t(p & 0xFF));
        out.push_back(std::uint8_t((p >> 8) & 0xFF));
        out.push_back(std::uint8_t((p >> 16) & 0xFF));
        out.push_back(0);
    }
    // The height was written positive, so rows go out bottom first, while indices stays in
    // top-first order and is addressed by y.
    for (std::int32_t y = bm.height() - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (std::int32_t x = 0; x < bm.width(); ++x) {
            const Pixel p = bm.pixelAt(x, y);
            switch (bpp) {
            case 8:
                out.push_back(indices[std::size_t(y) * std::size_t(bm.width()) + std::size_t(x)]);
                break;
            case 16:
                // The low bits are lost: a red of 200 is stored as 25 and decodes as 206.
                protocol::appendU16(out, rgb565FromColour(colourFromPixel(p)));
                break;
            case 24:
                out.push_back(std::uint8_t(p & 0xFF));
                out.push_back(std::uint8_t((p >> 8) & 0xFF));
                out.push_back(std::uint8_t((p >> 16) & 0xFF));
                break;
            default:
                protocol::appendU32(out, p);
                break;
            }
        }
        // Pads the row to the stride; 3 pixels of 24 bits fill 9 bytes and are stored as 12.
        out.resize(rowStart + stride, 0);
    }
    return out;
}

} // namespace ui
