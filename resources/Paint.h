#pragma once

#include "ui/graphics/Canvas.h"

#include <functional>
#include <string_view>
#include <vector>

namespace resources {

using ui::Canvas;
using ui::Colour;
using ui::Point;
using ui::Rect;

// The drawing vocabulary of the artwork, on top of the UI's canvas. Nothing is anti-aliased except text, so
// the magenta key around irregular outlines stays exact.

// t = 0 gives a, 255 gives b.
Colour mix(Colour a, Colour b, int t);
// Moves every channel towards white (amount > 0) or black (amount < 0), amount in -255..255.
Colour shade(Colour c, int amount);

void gradient(Canvas& dc, const Rect& r, Colour top, Colour bottom);
void hgradient(Canvas& dc, const Rect& r, Colour left, Colour right);

// Fills the pixels of r whose centre satisfies inside(x, y), with colour(x, y).
void fillShape(Canvas& dc, const Rect& r, const std::function<bool(double, double)>& inside,
               const std::function<Colour(int, int)>& colour);

bool insideRoundRect(const Rect& r, int radius, double x, double y);
void roundRect(Canvas& dc, const Rect& r, int radius, Colour c);
void roundRectGradient(Canvas& dc, const Rect& r, int radius, Colour top, Colour bottom);
void disc(Canvas& dc, double cx, double cy, double radius, Colour c);
void ring(Canvas& dc, double cx, double cy, double outer, double inner, Colour c);
// Even-odd fill of a polygon with vertices in pixel units.
void polygon(Canvas& dc, const std::vector<std::pair<double, double>>& points, Colour c);

enum class Direction { Up, Down, Left, Right };
// A solid triangle arrow centred in r.
void arrow(Canvas& dc, const Rect& r, Direction d, Colour c);

// A raised (or, pressed, sunken) rounded button face with a dark outline over a magenta surround.
void buttonFace(Canvas& dc, const Rect& r, int radius, Colour face, bool pressed);
// A flat plate with a thin darker frame.
void plate(Canvas& dc, const Rect& r, int radius, Colour face, Colour frame);

void text(Canvas& dc, std::string_view utf8, const Rect& r, int size, bool bold, Colour c, unsigned format);

// Palette of the artwork.
namespace palette {
inline constexpr Colour key = ui::kMagenta;
inline constexpr Colour ink = ui::rgb(30, 34, 40);
inline constexpr Colour steel = ui::rgb(112, 122, 134);
inline constexpr Colour steelLight = ui::rgb(200, 206, 214);
inline constexpr Colour steelDark = ui::rgb(62, 68, 78);
inline constexpr Colour paper = ui::rgb(236, 238, 241);
inline constexpr Colour accent = ui::rgb(0, 124, 195); // the blue of the "ОК" text, 0xC37C00
inline constexpr Colour accentLight = ui::rgb(92, 178, 232);
inline constexpr Colour warning = ui::rgb(250, 204, 21);
inline constexpr Colour fault = ui::rgb(215, 38, 38);
inline constexpr Colour flame = ui::rgb(255, 140, 0);
inline constexpr Colour water = ui::rgb(40, 132, 222);
inline constexpr Colour green = ui::rgb(46, 160, 67);
} // namespace palette

} // namespace resources
