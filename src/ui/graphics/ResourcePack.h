#pragma once

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Dib.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ui {

enum class ResourceKind : std::uint16_t { Bitmap = 1, Sound = 2 };

struct ResourceEntry {
    ResourceKind kind = ResourceKind::Bitmap;
    std::int32_t id = 0;
    std::span<const std::uint8_t> data; // a DIB for bitmaps, a RIFF WAVE file for sounds
};

// The program's resources as one blob: "TVRS", version, entry count, then (kind, id, offset, size) per entry
// and the data. Built by the artwork generator at build time and linked into the program.
std::vector<std::uint8_t> buildResourcePack(const std::vector<ResourceEntry>& entries);
// Null when the blob is malformed (bad magic or an entry outside the blob).
std::optional<std::vector<ResourceEntry>> parseResourcePack(std::span<const std::uint8_t> pack);

// Bitmaps and sounds by id. Bitmaps are decoded on first use and kept for the life of the store, so the
// pointers it hands out stay valid as long as the store. UI thread only for bitmaps; sounds() may be read
// from any thread once constructed.
class ResourceStore {
public:
    // pack: not owned; must outlive the store (the linked-in blob lives for the whole program).
    explicit ResourceStore(std::span<const std::uint8_t> pack);

    bool valid() const { return m_valid; }
    // Null for an id that is not a bitmap resource (a missing bitmap draws nothing).
    const Bitmap* bitmap(std::int32_t id);
    std::optional<DibInfo> bitmapInfo(std::int32_t id) const;
    std::span<const std::uint8_t> sound(std::int32_t id) const;
    std::vector<std::int32_t> ids(ResourceKind kind) const;

private:
    bool m_valid = false;
    std::map<std::int32_t, std::span<const std::uint8_t>> m_bitmapData;
    std::map<std::int32_t, std::span<const std::uint8_t>> m_soundData;
    std::map<std::int32_t, std::unique_ptr<Bitmap>> m_bitmaps;
};

} // namespace ui
