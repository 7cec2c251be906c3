#pragma once

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Color.h"
#include "ui/graphics/Font.h"
#include "ui/graphics/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Text format flags, combined by addition.
inline constexpr unsigned kTextCentre = 1;      // centred horizontally
inline constexpr unsigned kTextRight = 2;       // against the right edge (when not centred)
inline constexpr unsigned kTextVCentre = 4;     // the block of lines centred vertically
inline constexpr unsigned kTextWordWrap = 16;   // lines broken at spaces to fit the width
inline constexpr unsigned kTextSingleLine = 32; // line breaks in the text do not break the line

// Receives every text a canvas draws, for automation and tests.
class TextSink {
public:
    virtual ~TextSink() = default;
    // rect: the rectangle the text was drawn into, in the canvas's device (window) coordinates.
    virtual void textDrawn(const Rect& rect, std::string_view utf8) = 0;
    // The extent of the text just reported as laid out (its widest line and its lines' height), when the
    // fonts are loaded: what a text wider or taller than its rectangle loses to the clip shows here.
    virtual void textMeasured(std::int32_t /*widest*/, std::int32_t /*height*/) {}
};

// One laid-out line of text: code points [begin, end) of the decoded text, and where it starts.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    Point position; // top-left of the line box
    std::int32_t width = 0;
};

// Lays out text inside rect by the format flags.
std::vector<TextLine> layoutText(FontLibrary& fonts, const Font& font, const std::u32string& text,
                                 const Rect& rect, unsigned format);

// A drawing context over a pixel buffer: the window's frame, or any off-screen bitmap. Drawing happens in
// logical coordinates, shifted by the origin and clipped to the clip rectangle (kept in device coordinates)
// and to the buffer. save()/restore() keep a stack of origin and clip so every widget draws from its own
// (0, 0).
class Canvas {
public:
    // target and fonts: not owned; fonts may be null when nothing draws text.
    explicit Canvas(Bitmap& target, FontLibrary* fonts = nullptr);

    Bitmap& target() { return *m_target; }
    FontLibrary* fonts() const { return m_fonts; }

    Point origin() const { return m_origin; }
    void setOrigin(Point deviceOrigin) { m_origin = deviceOrigin; }
    void translate(std::int32_t dx, std::int32_t dy) { m_origin = m_origin + Point{dx, dy}; }
    // Device coordinates.
    Rect clip() const { return m_clip; }
    void setClip(const Rect& deviceRect) { m_clip = deviceRect.intersect(m_target->bounds()); }
    // Narrows the clip to a rectangle given in logical coordinates.
    void intersectClip(const Rect& logical) { m_clip = m_clip.intersect(toDevice(logical)); }

    Point toDevice(Point p) const { return p + m_origin; }
    Rect toDevice(const Rect& r) const { return r.offset(m_origin); }

    struct State {
        Point origin;
        Rect clip;
    };
    State save() const { return {m_origin, m_clip}; }
    void restore(const State& s) {
        m_origin = s.origin;
        m_clip = s.clip;
    }

    void setTextSink(TextSink* sink) { m_textSink = sink; }
    TextSink* textSink() const { return m_textSink; }

    void fillRect(const Rect& r, Colour c);
    void setPixel(Point p, Colour c);
    // The colour under a logical point; black outside the buffer.
    Colour pixel(Point p) const;

    // Copies src's part srcRect to dst (its top-left), opaque.
    void copy(const Bitmap& src, const Rect& srcRect, Point dst);
    void copy(const Bitmap& src, Point dst) { copy(src, src.bounds(), dst); }
    // As copy, but pixels of src's key colour (its top-left pixel's) are left out.
    void blitKeyed(const Bitmap& src, const Rect& srcRect, Point dst);
    void blitKeyed(const Bitmap& src, Point dst) { blitKeyed(src, src.bounds(), dst); }
    // As blitKeyed, with a key colour chosen by the caller (an animation keys every frame by its first's).
    void blitWithKey(const Bitmap& src, const Rect& srcRect, Point dst, Colour key);

    // A line from a to b, both ends included, with a square pen of the given width centred on the path;
    // horizontal and vertical lines end flat at their end points.
    void drawLine(Point a, Point b, Colour c, std::int32_t width = 1);

    // Text with a transparent background, clipped to rect.
    void drawText(std::string_view utf8, const Rect& rect, const Font& font, Colour c, unsigned format);

private:
    // Where a transfer of srcRect of src to dst lands once both are clipped: the device rectangle and the
    // source pixel that goes to its top-left corner. Empty when nothing is drawn.
    struct Transfer {
        Rect target;
        std::int32_t sx = 0;
        std::int32_t sy = 0;
    };
    Transfer clipTransfer(const Bitmap& src, const Rect& srcRect, Point dst) const;

    void blend(std::int32_t x, std::int32_t y, Pixel p, unsigned alpha);

    Bitmap* m_target;
    FontLibrary* m_fonts;
    Point m_origin;
    Rect m_clip;
    TextSink* m_textSink = nullptr;
};

// Restores a canvas's origin and clip when it goes out of scope.
class CanvasSaver {
public:
    explicit CanvasSaver(Canvas& c) : m_canvas(c), m_state(c.save()) {}
    ~CanvasSaver() { m_canvas.restore(m_state); }
    CanvasSaver(const CanvasSaver&) = delete;
    CanvasSaver& operator=(const CanvasSaver&) = delete;

private:
    Canvas& m_canvas;
    Canvas::State m_state;
};

} // namespace ui
