#include "ui/graphics/ResourcePack.h"

#include "protocol/Bytes.h"

#include <cstring>

namespace ui {

namespace {
constexpr char kMagic[4] = {'T', 'V', 'R', 'S'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 16;
} // namespace

std::vector<std::uint8_t> buildResourcePack(const std::vector<ResourceEntry>& entries) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    protocol::appendU16(out, kVersion);
    protocol::appendU16(out, 0);
    protocol::appendU32(out, std::uint32_t(entries.size()));
    std::size_t offset = kHeaderSize + kEntrySize * entries.size();
    for (const auto& e : entries) {
        protocol::appendU16(out, std::uint32_t(e.kind));
        protocol::appendU16(out, 0);
        protocol::appendU32(out, std::uint32_t(e.id));
        protocol::appendU32(out, std::uint32_t(offset));
        protocol::appendU32(out, std::uint32_t(e.data.size()));
        offset += (e.data.size() + 3) & ~std::size_t(3);
    }
    for (const auto& e : entries) {
        out.insert(out.end(), e.data.begin(), e.data.end());
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    return out;
}

std::optional<std::vector<ResourceEntry>> parseResourcePack(std::span<const std::uint8_t> pack) {
    if (pack.size() < kHeaderSize || std::memcmp(pack.data(), kMagic, 4) != 0 ||
        protocol::getU16(pack, 4) != kVersion)
        return std::nullopt;
    const std::size_t count = protocol::getU32(pack, 8);
    if (count > (pack.size() - kHeaderSize) / kEntrySize)
        return std::nullopt;
    std::vector<ResourceEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        const std::size_t offset = protocol::getU32(pack, at + 8);
        const std::size_t size = protocol::getU32(pack, at + 12);
        if (offset > pack.size() || size > pack.size() - offset)
            return std::nullopt;
        entries.push_back({ResourceKind(protocol::getU16(pack, at)), protocol::getI32(pack, at + 4),
                           pack.subspan(offset, size)});
    }
    return entries;
}

ResourceStore::ResourceStore(std::span<const std::uint8_t> pack) {
    const auto entries = parseResourcePack(pack);
    if (!entries)
        return;
    for (const auto& e : *entries) {
        if (e.kind == ResourceKind::Bitmap)
            m_bitmapData[e.id] = e.data;
        else if (e.kind == ResourceKind::Sound)
            m_soundData[e.id] = e.data;
    }
    m_valid = true;
}

const Bitmap* ResourceStore::bitmap(std::int32_t id) {
    if (auto it = m_bitmaps.find(id); it != m_bitmaps.end())
        return it->second.get();
    const auto data = m_bitmapData.find(id);
    if (data == m_bitmapData.end())
        return nullptr;
    auto bm = std::make_unique<Bitmap>();
    if (!decodeDib(data->second, *bm))
        bm.reset();
    return m_bitmaps.emplace(id, std::move(bm)).first->second.get();
}

std::optional<DibInfo> ResourceStore::bitmapInfo(std::int32_t id) const {
    const auto it = m_bitmapData.find(id);
    if (it == m_bitmapData.end())
        return std::nullopt;
    return parseDib(it->second);
}

std::span<const std::uint8_t> ResourceStore::sound(std::int32_t id) const {
    const auto it = m_soundData.find(id);
    return it == m_soundData.end() ? std::span<const std::uint8_t>{} : it->second;
}

std::vector<std::int32_t> ResourceStore::ids(ResourceKind kind) const {
    std::vector<std::int32_t> out;
    for (const auto& [id, data] : kind == ResourceKind::Bitmap ? m_bitmapData : m_soundData)
        out.push_back(id);
    return out;
}

} // namespace ui
