#include "ui/graphics/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ui {

struct FontLibrary::Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle)
            FT_Done_FreeType(handle);
    }
};

struct FontLibrary::Face {
    FT_Face handle = nullptr;
    std::int32_t currentSize = 0;
    ~Face() {
        if (handle)
            FT_Done_Face(handle);
    }
};

namespace {

constexpr std::int32_t kMinSize = 1;
constexpr std::int32_t kMaxSize = 255;

std::uint64_t cacheKey(const Font& font, char32_t cp) {
    return (std::uint64_t(cp) << 16) | (std::uint64_t(font.size & 0xFF) << 1) |
           (font.weight == FontWeight::Bold ? 1u : 0u);
}

bool validSize(const Font& font) {
    return font.size >= kMinSize && font.size <= kMaxSize;
}

} // namespace

std::vector<std::filesystem::path> FontLibrary::defaultFontDirectories() {
    return {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
            "/usr/share/fonts/liberation-sans", "/usr/share/fonts/TTF"};
}

FontLibrary::FontLibrary(const std::vector<std::filesystem::path>& searchDirs)
    : m_library(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&m_library->handle) != 0) {
        m_library->handle = nullptr;
        return;
    }
    auto open = [&](const char* fileName) -> std::unique_ptr<Face> {
        for (const auto& dir : searchDirs) {
            const auto path = (dir / fileName).string();
            FT_Face f = nullptr;
            if (FT_New_Face(m_library->handle, path.c_str(), 0, &f) == 0) {
                auto face = std::make_unique<Face>();
                face->handle = f;
                FT_Select_Charmap(f, FT_ENCODING_UNICODE);
                return face;
            }
        }
        return nullptr;
    };
    m_regular = open("LiberationSans-Regular.ttf");
    m_bold = open("LiberationSans-Bold.ttf");
}

FontLibrary::~FontLibrary() {
    // Faces before the library that owns them.
    m_regular.reset();
    m_bold.reset();
}

bool FontLibrary::ok() const {
    return m_regular && m_bold;
}

FontLibrary::Face* FontLibrary::face(const Font& font) {
    if (!validSize(font))
        return nullptr;
    Face* f = font.weight == FontWeight::Bold ? m_bold.get() : m_regular.get();
    if (!f)
        return nullptr;
    if (f->currentSize != font.size) {
        if (FT_Set_Pixel_Sizes(f->handle, 0, FT_UInt(font.size)) != 0)
            return nullptr;
        f->currentSize = font.size;
    }
    return f;
}

FontMetrics FontLibrary::metrics(const Font& font) {
    const std::uint32_t key =
        std::uint32_t(font.size & 0xFF) << 1 | (font.weight == FontWeight::Bold ? 1u : 0u);
    if (auto it = m_metrics.find(key); it != m_metrics.end())
        return it->second;
    FontMetrics m;
    if (Face* f = face(font)) {
        const auto& sm = f->handle->size->metrics;
        m.ascent = std::int32_t((sm.ascender + 63) >> 6);
        m.descent = std::int32_t((-sm.descender + 63) >> 6);
    }
    m_metrics.emplace(key, m);
    return m;
}

bool FontLibrary::render(Face& f, const Font&, char32_t cp, Glyph& out) {
    const FT_UInt index = FT_Get_Char_Index(f.handle, FT_ULong(cp));
    if (FT_Load_Glyph(f.handle, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    if (FT_Render_Glyph(f.handle->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = f.handle->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = std::int32_t(bm.width);
    out.height = std::int32_t(bm.rows);
    out.advance = std::int32_t((slot->advance.x + 32) >> 6);
    out.coverage.assign(std::size_t(out.width) * std::size_t(out.height), 0);
    for (std::int32_t y = 0; y < out.height; ++y) {
        const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        for (std::int32_t x = 0; x < out.width; ++x)
            out.coverage[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = src[x];
    }
    return true;
}

const Glyph* FontLibrary::glyph(const Font& font, char32_t cp) {
    const std::uint64_t key = cacheKey(font, cp);
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return &it->second->glyph;
    }
    Face* f = face(font);
    if (!f)
        return nullptr;
    Glyph g;
    if (!render(*f, font, cp, g))
        return nullptr;
    if (m_lru.size() >= kGlyphCacheCapacity) {
        m_index.erase(m_lru.back().key);
        m_lru.pop_back();
    }
    m_lru.push_front({key, std::move(g)});
    m_index.emplace(key, m_lru.begin());
    return &m_lru.front().glyph;
}

std::int32_t FontLibrary::advance(const Font& font, char32_t cp) {
    const Glyph* g = glyph(font, cp);
    return g ? g->advance : 0;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = i + std::size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

} // namespace ui
