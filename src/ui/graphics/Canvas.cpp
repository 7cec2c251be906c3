/*
 * Draws rectangles, lines, bitmaps and text into a bitmap, and breaks text into positioned lines.
 * Drawing shifts logical coordinates by the origin, cuts the result to m_clip and then writes rows
 * directly, so the clip must stay inside the target. Bitmap transfers share clipTransfer, which
 * moves the source start by whatever the clip removes. drawText hands its device rectangle to
 * layoutText, which measures with the same FontLibrary and Font that supply the glyphs, and then
 * blends each glyph's coverage over what is already there.
 */
#include "ui/graphics/Canvas.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

bool isBreak(char32_t c) {
    return c == U'\n' || c == U'\r';
}

std::int32_t measure(FontLibrary& fonts, const Font& font, const std::u32string& text, std::size_t b,
                     std::size_t e) {
    std::int32_t w = 0;
    for (std::size_t i = b; i < e; ++i)
        w += fonts.advance(font, text[i]);
    return w;
}

// Greedy word wrap of text[b, e) into lines no wider than width; words wider than a line are split between
// characters so no text is lost.
void wrapParagraph(FontLibrary& fonts, const Font& font, const std::u32string& text, std::size_t b,
                   std::size_t e, std::int32_t width, std::vector<TextLine>& out) {
    std::size_t lineStart = b;
    // A pass emits at most one line and the next restarts at lineEnd. With 10-pixel characters and
    // width 50, "ab cdef" stops at the e, goes back to the space and yields "ab", then "cdef".
    while (true) {
        // Skip the spaces a wrap leaves at the start of a line (but keep an entirely blank paragraph).
        if (lineStart != b)
            while (lineStart < e && text[lineStart] == U' ')
                ++lineStart;
        // Only spaces remained after a wrap, so no further line is added; an empty paragraph, with
        // b equal to e, still gets its one empty line.
        if (lineStart >= e) {
            if (lineStart == b)
                out.push_back({b, b, {}, 0});
            return;
        }
        std::int32_t w = 0;
        std::size_t i = lineStart;
        std::size_t lastSpace = std::u32string::npos;
        while (i < e) {
            const std::int32_t a = fonts.advance(font, text[i]);
            // A space may overhang the width, since it is trimmed if the line breaks there, and
            // the first character is taken even when it is too wide, so the loop always advances.
            if (w + a > width && i > lineStart && text[i] != U' ')
                break;
            if (text[i] == U' ')
                lastSpace = i;
            w += a;
            ++i;
        }
        if (i >= e) {
            out.push_back({lineStart, e, {}, 0});
            return;
        }
        // Breaking at the last space keeps words whole; without a usable space the word is split
        // before character i.
        std::size_t lineEnd = (lastSpace != std::u32string::npos && lastSpace > lineStart) ? lastSpace : i;
        // Trailing spaces do not count towards the line.
        std::size_t trimmed = lineEnd;
        while (trimmed > lineStart && text[trimmed - 1] == U' ')
            --trimmed;
        out.push_back({lineStart, trimmed, {}, 0});
        lineStart = lineEnd;
    }
}

} // namespace

std::vector<TextLine> layoutText(FontLibrary& fonts, const Font& font, const std::u32string& text,
                                 const Rect& rect, unsigned format) {
    std::vector<TextLine> lines;
    if (format & kTextSingleLine) {
        lines.push_back({0, text.size(), {}, 0});
    } else {
        std::size_t start = 0;
        // Running i up to text.size() closes the last paragraph as well, so empty text gives one
        // empty line and "a\n" gives two.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isBreak(text[i]))
                continue;
            if (format & kTextWordWrap)
                wrapParagraph(fonts, font, text, start, i, rect.width(), lines);
            else
                lines.push_back({start, i, {}, 0});
            if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n')
                ++i;
            start = i + 1;
        }
    }
    const FontMetrics m = fonts.metrics(font);
    const std::int32_t total = m.lineHeight() * std::int32_t(lines.size());
    std::int32_t y = rect.top;
    // A block taller than rect gets a negative offset and overflows above and below alike.
    if (format & kTextVCentre)
        y += (rect.height() - total) / 2;
    for (auto& line : lines) {
        line.width = measure(fonts, font, text, line.begin, line.end);
        std::int32_t x = rect.left;
        if (format & kTextCentre)
            x += (rect.width() - line.width) / 2;
        else if (format & kTextRight)
            x += rect.width() - line.width;
        line.position = {x, y};
        y += m.lineHeight();
    }
    return lines;
}

Canvas::Canvas(Bitmap& target, FontLibrary* fonts)
    : m_target(&target), m_fonts(fonts), m_clip(target.bounds()) {}

void Canvas::fillRect(const Rect& r, Colour c) {
    const Rect d = toDevice(r).intersect(m_clip);
    if (d.empty())
        return;
    const Pixel p = pixelFromColour(c);
    for (std::int32_t y = d.top; y < d.bottom; ++y)
        std::fill(m_target->row(y) + d.left, m_target->row(y) + d.right, p);
}

void Canvas::setPixel(Point p, Colour c) {
    const Point d = toDevice(p);
    if (m_clip.contains(d))
        m_target->row(d.y)[d.x] = pixelFromColour(c);
}

Colour Canvas::pixel(Point p) const {
    const Point d = toDevice(p);
    return m_target->colourAt(d.x, d.y);
}

Canvas::Transfer Canvas::clipTransfer(const Bitmap& src, const Rect& srcRect, Point dst) const {
    const Rect s = srcRect.intersect(src.bounds());
    if (s.empty())
        return {};
    // Where the (clamped) source lands, clipped.
    const Point shift = toDevice(dst) + Point{s.left - srcRect.left, s.top - srcRect.top};
    // With srcRect {-4, 0, 16, 16} and dst at device (0, 0), s.left is 0 and shift.x is 4; a clip
    // starting at x = 6 then makes the source start at column 2.
    const Rect d = Rect::fromSize(shift.x, shift.y, s.width(), s.height()).intersect(m_clip);
    if (d.empty())
        return {};
    return {d, s.left + (d.left - shift.x), s.top + (d.top - shift.y)};
}

void Canvas::copy(const Bitmap& src, const Rect& srcRect, Point dst) {
    const Transfer t = clipTransfer(src, srcRect, dst);
    const Rect& d = t.target;
    for (std::int32_t y = 0; y < d.height(); ++y) {
        const Pixel* from = src.row(t.sy + y) + t.sx;
        std::copy(from, from + d.width(), m_target->row(d.top + y) + d.left);
    }
}

void Canvas::blitKeyed(const Bitmap& src, const Rect& srcRect, Point dst) {
    if (!src.empty())
        blitWithKey(src, srcRect, dst, src.keyColour());
}

void Canvas::blitWithKey(const Bitmap& src, const Rect& srcRect, Point dst, Colour keyColour) {
    // Pixels are compared exactly, so a colour one step off the key is drawn.
    const Pixel key = pixelFromColour(keyColour);
    const Transfer t = clipTransfer(src, srcRect, dst);
    const Rect& d = t.target;
    for (std::int32_t y = 0; y < d.height(); ++y) {
        const Pixel* from = src.row(t.sy + y) + t.sx;
        Pixel* to = m_target->row(d.top + y) + d.left;
        for (std::int32_t x = 0; x < d.width(); ++x)
            if (from[x] != key)
                to[x] = from[x];
    }
}

void Canvas::drawLine(Point a, Point b, Colour c, std::int32_t width) {
    width = std::max(width, 1);
    // The division truncates towards zero: width 3 covers offsets -1 to 1, and width 4 covers -1
    // to 2, its extra pixel lying to the right and below.
    const std::int32_t lo = -(width - 1) / 2;
    // Axis-parallel lines (axes, ticks, chart steps) end flat at their end points.
    if (a.y == b.y) {
        fillRect({std::min(a.x, b.x), a.y + lo, std::max(a.x, b.x) + 1, a.y + lo + width}, c);
        return;
    }
    if (a.x == b.x) {
        fillRect({a.x + lo, std::min(a.y, b.y), a.x + lo + width, std::max(a.y, b.y) + 1}, c);
        return;
    }
    // Bresenham, stamping the pen at every step.
    std::int32_t dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
    std::int32_t dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
    // dy is held negative so one error term serves both axes. From (0, 0) to (3, 1), err starts at
    // 2 and the points are (0, 0), (1, 0), (2, 1) and (3, 1).
    std::int32_t err = dx + dy;
    Point p = a;
    while (true) {
        if (width == 1)
            setPixel(p, c);
        else
            fillRect(Rect::fromSize(p.x + lo, p.y + lo, width, width), c);
        if (p == b)
            break;
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.y += sy;
        }
    }
}

// The caller must keep (x, y) inside the target; nothing is checked here.
void Canvas::blend(std::int32_t x, std::int32_t y, Pixel p, unsigned alpha) {
    Pixel& d = m_target->row(y)[x];
    if (alpha >= 255) {
        d = p;
        return;
    }
    // Adding 127 rounds to nearest: from 100 to 200 at alpha 127 gives 38327 / 255 = 150, where
    // truncation alone would give 149.
    auto mix = [alpha](unsigned from, unsigned to) {
        return (from * (255 - alpha) + to * alpha + 127) / 255;
    };
    const unsigned r = mix((d >> 16) & 0xFF, (p >> 16) & 0xFF);
    const unsigned g = mix((d >> 8) & 0xFF, (p >> 8) & 0xFF);
    const unsigned b = mix(d & 0xFF, p & 0xFF);
    d = (r << 16) | (g << 8) | b;
}

void Canvas::drawText(std::string_view utf8, const Rect& rect, const Font& font, Colour c, unsigned format) {
    const Rect deviceRect = toDevice(rect);
    const Rect clip = deviceRect.intersect(m_clip);
    if (clip.empty())
        return;
    // The sink is told before the font check, so texts are reported even when no fonts are loaded,
    // but not when fully clipped.
    if (m_textSink)
        m_textSink->textDrawn(deviceRect, utf8);
    if (!m_fonts || !m_fonts->ok())
        return;
    const std::u32string text = decodeUtf8(utf8);
    // Layout uses the full device rectangle, not the clip, so partial clipping never moves or
    // rewraps the text.
    const auto lines = layoutText(*m_fonts, font, text, deviceRect, format);
    const std::int32_t ascent = m_fonts->metrics(font).ascent;
    if (m_textSink) {
        std::int32_t widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, line.width);
        m_textSink->textMeasured(widest, m_fonts->metrics(font).lineHeight() * std::int32_t(lines.size()));
    }
    const Pixel p = pixelFromColour(c);
    for (const auto& line : lines) {
        std::int32_t pen = line.position.x;
        const std::int32_t baseline = line.position.y + ascent;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            char32_t cp = text[i];
            if (isBreak(cp))
                cp = U' ';
            const Glyph* g = m_fonts->glyph(font, cp);
            if (!g)
                continue;
            const std::int32_t gx = pen + g->left;
            const std::int32_t gy = baseline - g->top;
            // Starts at the first glyph row inside the clip: with clip.top 10 and gy 7, at row 3.
            // These loop bounds are what keeps blend inside the target.
            for (std::int32_t y = std::max(0, clip.top - gy); y < g->height && gy + y < clip.bottom; ++y) {
                const std::uint8_t* cov = g->coverage.data() + std::size_t(y) * std::size_t(g->width);
                for (std::int32_t x = std::max(0, clip.left - gx); x < g->width && gx + x < clip.right; ++x)
                    if (cov[x])
                        blend(gx + x, gy + y, p, cov[x]);
            }
            pen += g->advance;
        }
    }
}

} // namespace ui
