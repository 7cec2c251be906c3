#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

enum class FontWeight : std::uint16_t { Normal = 400, Bold = 700 };

// One face of the UI's single family at a size in pixels (the character height). Cheap to copy: glyphs
// live in the FontLibrary.
struct Font {
    std::int32_t size = 12;
    FontWeight weight = FontWeight::Bold;

    bool operator==(const Font&) const = default;
};

struct FontMetrics {
    std::int32_t ascent = 0;  // baseline below the top of a line
    std::int32_t descent = 0; // below the baseline
    std::int32_t lineHeight() const { return ascent + descent; }
};

// A rendered glyph: 8-bit coverage, placed relative to the pen position on the baseline.
struct Glyph {
    std::int32_t left = 0; // from the pen to the first column
    std::int32_t top = 0;  // from the baseline up to the first row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t advance = 0; // pen movement in whole pixels
    std::vector<std::uint8_t> coverage;
};

// The UI's fonts: Liberation Sans regular and bold (metrically compatible with the Arial the screens are laid
// out for), rendered by FreeType, with Cyrillic. Glyphs are cached; the cache holds at most
// kGlyphCacheCapacity glyphs and drops the least recently used one when full. UI thread only.
class FontLibrary {
public:
    static constexpr std::size_t kGlyphCacheCapacity = 1024;

    // Looks for LiberationSans-Regular.ttf and LiberationSans-Bold.ttf in the given folders, in order.
    explicit FontLibrary(const std::vector<std::filesystem::path>& searchDirs = defaultFontDirectories());
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    static std::vector<std::filesystem::path> defaultFontDirectories();

    // False when a face is missing: text then draws nothing.
    bool ok() const;

    FontMetrics metrics(const Font& font);
    // Null when the font is unusable; the pointer stays valid until the next glyph() call.
    const Glyph* glyph(const Font& font, char32_t codePoint);
    std::int32_t advance(const Font& font, char32_t codePoint);

    std::size_t cachedGlyphs() const { return m_lru.size(); }

private:
    struct Face;
    struct CacheEntry {
        std::uint64_t key;
        Glyph glyph;
    };

    Face* face(const Font& font);
    bool render(Face& face, const Font& font, char32_t codePoint, Glyph& out);

    struct Library;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Face> m_regular;
    std::unique_ptr<Face> m_bold;
    std::list<CacheEntry> m_lru; // most recently used first
    std::unordered_map<std::uint64_t, std::list<CacheEntry>::iterator> m_index;
    std::unordered_map<std::uint32_t, FontMetrics> m_metrics;
};

// UTF-8 to code points; every malformed byte becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);

} // namespace ui
