/*
 * Paints gradients, shapes and button faces straight onto a canvas as whole, opaque pixels.
 * Rounded rectangles, discs and rings each hand fillShape a bounding box, a test on the pixel
 * centre and a colour function, while polygon computes its own spans row by row and arrow builds
 * on it. Colours are derived through mix, which shade and the gradients share. Nothing is kept
 * between calls, so the order of painting alone decides what ends up on top.
 */
#include "resources/Paint.h"

#include <algorithm>
#include <cmath>

namespace resources {

// Clamping t keeps both weights within 0..255, so the narrowing to eight bits cannot wrap. Adding
// 127 rounds to the nearest value: channels 100 and 200 with t = 128 give 38427 / 255 = 150.
Colour mix(Colour a, Colour b, int t) {
    t = std::clamp(t, 0, 255);
    auto m = [t](int x, int y) { return std::uint8_t((x * (255 - t) + y * t + 127) / 255); };
    return ui::rgb(m(ui::redOf(a), ui::redOf(b)), m(ui::greenOf(a), ui::greenOf(b)),
                   m(ui::blueOf(a), ui::blueOf(b)));
}

Colour shade(Colour c, int amount) {
    return amount >= 0 ? mix(c, ui::kWhite, amount) : mix(c, ui::kBlack, -amount);
}

void gradient(Canvas& dc, const Rect& r, Colour top, Colour bottom) {
    // Dividing by the height less one lets the last row reach bottom exactly: five rows get t = 0,
    // 63, 127, 191, 255. The minimum of 1 avoids dividing by zero for a single row, which then
    // takes the top colour.
    const int h = std::max(r.height() - 1, 1);
    for (int y = r.top; y < r.bottom; ++y)
        dc.fillRect({r.left, y, r.right, y + 1}, mix(top, bottom, (y - r.top) * 255 / h));
}

void hgradient(Canvas& dc, const Rect& r, Colour left, Colour right) {
    const int w = std::max(r.width() - 1, 1);
    for (int x = r.left; x < r.right; ++x)
        dc.fillRect({x, r.top, x + 1, r.bottom}, mix(left, right, (x - r.left) * 255 / w));
}

void fillShape(Canvas& dc, const Rect& r, const std::function<bool(double, double)>& inside,
               const std::function<Colour(int, int)>& colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (inside(x + 0.5, y + 0.5))
                dc.setPixel({x, y}, colour(x, y));
}

bool insideRoundRect(const Rect& r, int radius, double x, double y) {
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return false;
    const double cx = std::clamp(x, double(r.left + radius), double(r.right - radius));
    const double cy = std::clamp(y, double(r.top + radius), double(r.bottom - radius));
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= double(radius) * radius;
}

void roundRect(Canvas& dc, const Rect& r, int radius, Colour c) {
    fillShape(
        dc, r, [&](double x, double y) { return insideRoundRect(r, radius, x, y); },
        [c](int, int) { return c; });
}

void roundRectGradient(Canvas& dc, const Rect& r, int radius, Colour top, Colour bottom) {
    const int h = std::max(r.height() - 1, 1);
    fillShape(
        dc, r, [&](double x, double y) { return insideRoundRect(r, radius, x, y); },
        [&](int, int y) { return mix(top, bottom, (y - r.top) * 255 / h); });
}

void disc(Canvas& dc, double cx, double cy, double radius, Colour c) {
    // Rounded outwards, since right and bottom are exclusive; the distance test trims the surplus
    // pixels.
    const Rect box{int(std::floor(cx - radius)), int(std::floor(cy - radius)),
                   int(std::ceil(cx + radius)) + 1, int(std::ceil(cy + radius)) + 1};
    fillShape(
        dc, box,
        [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; },
        [c](int, int) { return c; });
}

void ring(Canvas& dc, double cx, double cy, double outer, double inner, Colour c) {
    const Rect box{int(std::floor(cx - outer)), int(std::floor(cy - outer)), int(std::ceil(cx + outer)) + 1,
                   int(std::ceil(cy + outer)) + 1};
    fillShape(
        dc, box,
        [&](double x, double y) {
            // The inner limit is exclusive, so a disc of radius inner at the same centre meets the
            // ring without gap or overlap.
            const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d > inner * inner;
        },
        [c](int, int) { return c; });
}

void polygon(Canvas& dc, const std::vector<std::pair<double, double>>& pts, Colour c) {
    if (pts.size() < 3)
        return;
    double minY = pts[0].second, maxY = pts[0].second;
    for (auto& p : pts) {
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            // Each edge includes one end and excludes the other, so a vertex lying on the scan
            // line is not counted twice where the outline passes through it. Horizontal edges
            // never match, which also keeps the division below from being by zero.
            if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy))
                xs.push_back(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A pixel belongs to the span if its centre is at or after the left crossing and
            // before the right one. Crossings at 2.3 and 5.5 fill pixels 2, 3 and 4, so polygons
            // sharing an edge do not both paint the same pixel.
            const int x0 = int(std::ceil(xs[i] - 0.5));
            const int x1 = int(std::ceil(xs[i + 1] - 0.5));
            if (x1 > x0)
                dc.fillRect({x0, y, x1, y + 1}, c);
        }
    }
}

void arrow(Canvas& dc, const Rect& r, Direction d, Colour c) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    // Half the shorter side, so the triangle keeps its proportions and stays within r. For a 20 by
    // 20 box, Up has its tip at y = 2 and its base at y = 16.
    const double s = std::min(r.width(), r.height()) / 2.0;
    switch (d) {
    case Direction::Up:
        polygon(dc, {{cx, cy - s * 0.8}, {cx + s, cy + s * 0.6}, {cx - s, cy + s * 0.6}}, c);
        break;
    case Direction::Down:
        polygon(dc, {{cx - s, cy - s * 0.6}, {cx + s, cy - s * 0.6}, {cx, cy + s * 0.8}}, c);
        break;
    case Direction::Left:
        polygon(dc, {{cx - s * 0.8, cy}, {cx + s * 0.6, cy - s}, {cx + s * 0.6, cy + s}}, c);
        break;
    case Direction::Right:
        polygon(dc, {{cx - s * 0.6, cy - s}, {cx + s * 0.8, cy}, {cx - s * 0.6, cy + s}}, c);
        break;
    }
}

void buttonFace(Canvas& dc, const Rect& r, int radius, Colour face, bool pressed) {
    // The key colour must go down first: it stays visible only in the corners that the rounded
    // shapes leave uncovered.
    dc.fillRect(r, palette::key);
    roundRect(dc, r, radius, shade(face, -110));
    // One pixel in with a radius one smaller, so the darker shape beneath remains as an even
    // outline.
    const Rect inner = r.inset(1, 1, 1, 1);
    const Colour top = pressed ? shade(face, -40) : shade(face, 70);
    const Colour bottom = pressed ? shade(face, 20) : shade(face, -35);
    roundRectGradient(dc, inner, std::max(radius - 1, 0), top, bottom);
    // A highlight along the upper edge of a raised face, a shadow inside a sunken one.
    const Colour edge = pressed ? shade(face, -70) : shade(face, 140);
    // Starts and ends a full radius in, clear of the rounded corners, so the line never spills
    // onto the outline.
    dc.fillRect({inner.left + radius, inner.top, inner.right - radius, inner.top + 1}, edge);
}

void plate(Canvas& dc, const Rect& r, int radius, Colour face, Colour frame) {
    dc.fillRect(r, palette::key);
    roundRect(dc, r, radius, frame);
    roundRectGradient(dc, r.inset(1, 1, 1, 1), std::max(radius - 1, 0), shade(face, 40), shade(face, -15));
}

void text(Canvas& dc, std::string_view utf8, const Rect& r, int size, bool bold, Colour c, unsigned format) {
    dc.drawText(utf8, r, ui::Font{size, bold ? ui::FontWeight::Bold : ui::FontWeight::Normal}, c, format);
}

} // namespace resources
