/*
 * Paints the program's bitmaps in code. One table pairs each bitmap's description with the
 * function that paints it: bitmapCatalogue hands out the descriptions, and drawBitmap looks up a
 * description's id, runs its painter on an image filled with the key colour and returns the
 * result. The painters share helpers such as raisedButton and iconBase and work in paint order,
 * later shapes covering earlier ones. Many use fixed pixel positions, so a size in the table and
 * the coordinates in its painter have to change together.
 */
#include "resources/Artwork.h"

#include "resources/Paint.h"

#include <cmath>
#include <functional>
#include <map>

namespace resources {

using ui::PixelFormat;
using ui::rgb;
namespace pal = palette;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- groups of bitmaps that share a look ----------------------------------------------------------------

void screenBackground(Canvas& dc, const Rect& r, Colour top, Colour bottom) {
    gradient(dc, r, top, bottom);
}

// Rows 40 and 41 form a groove, a dark line over a light one. It begins just past the 40-pixel
// height of the main-screen tab bitmaps, so tabs placed along the top edge leave it visible.
void mainBackground(Canvas& dc, const Rect& r) {
    screenBackground(dc, r, rgb(232, 235, 239), rgb(150, 158, 168));
    dc.fillRect({0, 40, r.right, 41}, rgb(120, 128, 138));
    dc.fillRect({0, 41, r.right, 42}, rgb(246, 247, 249));
}

// The foot, the last 56 of 240 rows, gets its own darker gradient on top of the first one. The
// line on row 184 has to come last, because the second gradient covers that row too.
void menuBackground(Canvas& dc, const Rect& r) {
    screenBackground(dc, r, rgb(224, 230, 238), rgb(164, 176, 192));
    gradient(dc, {0, 184, r.right, r.bottom}, rgb(150, 162, 178), rgb(118, 130, 146));
    dc.fillRect({0, 184, r.right, 185}, rgb(96, 106, 120));
}

// Sets off three zones: a title band of 25 rows closed by a dark and a light line, the body, and a
// foot below the thin line on row 170. The body gradient covers the full height, so it has to be
// painted first.
void dialogBackground(Canvas& dc, const Rect& r) {
    screenBackground(dc, r, rgb(242, 244, 247), rgb(196, 203, 212));
    gradient(dc, {0, 0, r.right, 25}, rgb(214, 221, 230), rgb(188, 198, 210));
    dc.fillRect({0, 25, r.right, 26}, rgb(132, 142, 156));
    dc.fillRect({0, 26, r.right, 27}, rgb(250, 251, 252));
    dc.fillRect({0, 170, r.right, 171}, rgb(170, 178, 188));
}

void tab(Canvas& dc, const Rect& r, Colour face) {
    dc.fillRect(r, pal::key);
    // Rounded at the top only: the shape runs past the bottom edge.
    const Rect shape{r.left + 1, r.top + 1, r.right - 1, r.bottom + 8};
    // The outline is the face grown by one pixel to the left, top and right, but not at the
    // bottom. In a tab 40 high the shape ends at 48, so corners of radius 7 begin to curve at row
    // 41, outside the image. A radius above 8 would bring the curve back into view.
    roundRect(dc, {shape.left - 1, shape.top - 1, shape.right + 1, shape.bottom}, 7, shade(face, -120));
    roundRectGradient(dc, shape, 6, shade(face, 60), shade(face, -30));
    // A highlight along the top edge, held 6 pixels in from either side to stay off the rounded
    // corners.
    dc.fillRect({r.left + 6, r.top + 1, r.right - 6, r.top + 2}, shade(face, 130));
}

// The face colour does not follow from pressed here. A caller that wants another colour for the
// pressed state has to pass it together with the flag, as the table does.
void raisedButton(Canvas& dc, const Rect& r, Colour face, bool pressed, int radius = 7) {
    buttonFace(dc, r, radius, face, pressed);
}

// A pressed button ignores face and takes the accent colour with a white arrow. The arrow gets the
// middle half of the button: 92 by 50 gives margins of 23 and 12, rounded down, and so a box of 46
// by 26.
void arrowButton(Canvas& dc, const Rect& r, Direction d, bool pressed, Colour face = pal::steelLight,
                 int radius = 7) {
    raisedButton(dc, r, pressed ? pal::accent : face, pressed, radius);
    const Rect a = r.inset(r.width() / 4, r.height() / 4, r.width() / 4, r.height() / 4);
    // Moving the arrow one pixel right and down makes the button look pushed in.
    arrow(dc, a.offset(pressed ? 1 : 0, pressed ? 1 : 0), d, pressed ? ui::kWhite : pal::ink);
}

// The centre comes from width and height alone, so r has to start at the origin. At 50 by 50 the
// centre is (25, 25) and the dark disc has radius 24; the face reaches radius 22, which leaves a
// rim of 2 pixels.
void roundArrowButton(Canvas& dc, const Rect& r, Direction d, bool pressed) {
    dc.fillRect(r, pal::key);
    const double cx = r.width() / 2.0, cy = r.height() / 2.0, rad = r.width() / 2.0 - 1;
    disc(dc, cx, cy, rad, shade(pal::steel, -90));
    const Colour top = pressed ? pal::accent : shade(pal::steelLight, 40);
    const Colour bottom = pressed ? shade(pal::accent, 30) : shade(pal::steelLight, -40);
    // disc takes a single colour, so the shaded face goes through fillShape: the first function
    // tells whether a point is inside, the second gives the colour of a row. The blend weight runs
    // from 0 in row 0 to 49 * 255 / 50 = 249 in row 49.
    fillShape(
        dc, r,
        [&](double x, double y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (rad - 2) * (rad - 2);
        },
        [&](int, int y) { return mix(top, bottom, y * 255 / r.height()); });
    // Margins of three tenths, 15 of 50, leave a 20-pixel box for the arrow. Pressing moves it
    // down only, not sideways as in arrowButton.
    const int m = r.width() * 3 / 10;
    arrow(dc, r.inset(m, m, m, m).offset(0, pressed ? 1 : 0), d, pressed ? ui::kWhite : pal::ink);
}

// A tile with a sunken white value box at its right end, where the value text goes.
void valueTile(Canvas& dc, const Rect& r, bool selected) {
    raisedButton(dc, r, selected ? pal::accentLight : pal::steelLight, false, 6);
    // Measured from the right edge, so the same 41 by 24 box serves tiles 233, 190 and 110 pixels
    // wide; at 233 it spans x 186 to 227. In a tile 36 high it leaves 6 pixels above and below.
    const Rect box{r.right - 47, r.top + 6, r.right - 6, r.top + 30};
    dc.fillRect(box, shade(pal::steel, -60));
    dc.fillRect(box.inset(1, 1, 1, 1), ui::kWhite);
    dc.fillRect({box.left + 1, box.top + 1, box.right - 1, box.top + 2}, rgb(210, 214, 220));
}

void plainPlate(Canvas& dc, const Rect& r, Colour face = pal::paper, int radius = 5) {
    plate(dc, r, radius, face, shade(pal::steel, -20));
}

// The inner radius is one less than the outer, so the one-pixel rim keeps its width round the
// corners. Other framed shapes here pair their radii the same way.
void valueBox(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 3, shade(pal::steel, -50));
    roundRect(dc, r.inset(1, 1, 1, 1), 2, ui::kWhite);
}

// Icon painters call this first, because their shapes do not fill the square and the rest has to
// stay in the key colour.
void iconBase(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
}

// The width gives the centre for both axes, so the icon has to be square. At 25 pixels the discs
// have radii 12 and 10.5, as in pumpon.mbm, so the still icon and the animation match in size.
// inUse changes the colours but not the shape.
void pumpIcon(Canvas& dc, const Rect& r, bool inUse) {
    iconBase(dc, r);
    const double c = r.width() / 2.0;
    const Colour body = inUse ? pal::water : rgb(150, 156, 164);
    disc(dc, c, c, c - 0.5, shade(body, -100));
    disc(dc, c, c, c - 2, body);
    // The pump's triangle points in the direction of flow.
    polygon(dc, {{c - 5, c - 7}, {c + 8, c}, {c - 5, c + 7}}, inUse ? ui::kWhite : rgb(224, 226, 230));
}

// Two triangles meet tip to tip. Each is drawn twice, first dark and then smaller in the body
// colour, which leaves the dark one as an outline. The hub goes last and covers the tips.
void valveIcon(Canvas& dc, const Rect& r, bool used) {
    iconBase(dc, r);
    const Colour body = used ? pal::green : rgb(128, 134, 142);
    const double w = r.width(), h = r.height();
    polygon(dc, {{1, 4}, {w / 2, h / 2}, {1, h - 4}}, shade(body, -80));
    polygon(dc, {{w - 1, 4}, {w / 2, h / 2}, {w - 1, h - 4}}, shade(body, -80));
    polygon(dc, {{2.5, 6}, {w / 2 - 1, h / 2}, {2.5, h - 6}}, body);
    polygon(dc, {{w - 2.5, 6}, {w / 2 + 1, h / 2}, {w - 2.5, h - 6}}, body);
    disc(dc, w / 2, h / 2, 3, shade(body, -80));
}

// Serves two sizes, 25 by 25 and 20 by 50, so the parts are worked out from r. The bulb takes the
// tighter of two limits: a fifth of the height, 5, in the square icon, and half the width less
// one, 9, in the tall one. The tube is about as wide as the bulb's radius.
void thermometer(Canvas& dc, const Rect& r, Colour liquid) {
    iconBase(dc, r);
    const double cx = r.width() / 2.0;
    const double bulbR = std::min(r.width() / 2.0 - 1, r.height() / 5.0);
    const double bulbY = r.height() - bulbR - 1;
    const Rect tube{int(cx - bulbR / 2), 1, int(cx + bulbR / 2) + 1, int(bulbY)};
    roundRect(dc, tube, tube.width() / 2, shade(pal::steel, -60));
    disc(dc, cx, bulbY, bulbR, shade(pal::steel, -60));
    // The bottom is not inset, so the white bore runs on into the bulb and no dark line cuts it
    // off. max keeps the radius at 1 or more in a very narrow tube.
    roundRect(dc, tube.inset(1, 1, 1, 0), std::max(tube.width() / 2 - 1, 1), ui::kWhite);
    disc(dc, cx, bulbY, bulbR - 1.5, liquid);
    // Painted last to join the bulb to the tube. The column starts a third of the way down, at row
    // 8 of 25 or row 16 of 50, and does not depend on a measured temperature.
    dc.fillRect({int(cx) - 1, r.height() / 3, int(cx) + 2, int(bulbY)}, liquid);
}

void lightning(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    disc(dc, 12.5, 12.5, 12, shade(pal::warning, -90));
    disc(dc, 12.5, 12.5, 10.5, pal::warning);
    polygon(dc, {{14, 3}, {6, 14}, {11.5, 14}, {10, 22}, {19, 10}, {13.5, 10}}, pal::ink);
}

void house(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    // Roof and walls are one polygon, drawn dark first and then smaller in a lighter colour, so
    // the dark one remains as a border.
    polygon(dc, {{12.5, 2}, {24, 12}, {21, 12}, {21, 23}, {4, 23}, {4, 12}, {1, 12}}, shade(pal::fault, -60));
    polygon(dc, {{12.5, 4.5}, {20, 11.5}, {19, 11.5}, {19, 21}, {6, 21}, {6, 11.5}, {5, 11.5}},
            rgb(236, 120, 70));
    dc.fillRect({10, 14, 15, 21}, rgb(110, 62, 36));
}

void clock(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    disc(dc, 12.5, 12.5, 12, pal::ink);
    disc(dc, 12.5, 12.5, 10, ui::kWhite);
    // The hands start at (12, 12), the pixel that holds the discs' centre of 12.5.
    dc.drawLine({12, 12}, {12, 5}, pal::ink, 2);
    dc.drawLine({12, 12}, {17, 14}, pal::ink, 2);
}

// The angle is in radians and turns the three blades together. Each blade spans 0.9 radians, about
// 52 degrees, and the next starts 120 degrees on, so gaps of about 68 degrees show the disc
// behind.
void fanIcon(Canvas& dc, const Rect& r, double angle) {
    iconBase(dc, r);
    const double c = r.width() / 2.0;
    disc(dc, c, c, c - 0.5, shade(pal::steel, -70));
    disc(dc, c, c, c - 2, rgb(220, 228, 236));
    for (int k = 0; k < 3; ++k) {
        const double a = angle + k * 2 * kPi / 3;
        const double a2 = a + 0.9;
        polygon(dc,
                {{c, c},
                 {c + std::cos(a) * (c - 3), c + std::sin(a) * (c - 3)},
                 {c + std::cos(a2) * (c - 3), c + std::sin(a2) * (c - 3)}},
                pal::accent);
    }
    disc(dc, c, c, 2.5, pal::ink);
}

void hopperIcon(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    polygon(dc, {{2, 3}, {23, 3}, {16, 15}, {9, 15}}, shade(pal::steel, -40));
    polygon(dc, {{4, 5}, {21, 5}, {15, 13}, {10, 13}}, rgb(70, 60, 52));
    dc.fillRect({2, 16, 24, 22}, shade(pal::steel, -60));
    // Gives five slanted strokes, at x 3, 7, 11, 15 and 19, as the screw in its trough.
    for (int x = 3; x < 23; x += 4)
        dc.drawLine({x, 21}, {x + 2, 17}, pal::steelLight, 1);
}

void tapIcon(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    dc.fillRect({3, 6, 19, 11}, shade(pal::steel, -50));
    dc.fillRect({15, 6, 19, 15}, shade(pal::steel, -50));
    dc.fillRect({9, 2, 13, 6}, shade(pal::steel, -50));
    dc.fillRect({6, 1, 16, 3}, pal::fault);
    polygon(dc, {{17, 16}, {19.5, 20}, {17, 23}, {14.5, 20}}, pal::water);
}

void gsmIcon(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    roundRect(dc, {7, 1, 19, 24}, 3, pal::ink);
    dc.fillRect({9, 4, 17, 14}, rgb(130, 200, 240));
    // Gives two rows of three keys: y is 16 and 19, x is 9, 12 and 15. Each key is 2 by 2 with one
    // pixel between neighbours.
    for (int y = 16; y < 22; y += 3)
        for (int x = 9; x < 17; x += 3)
            dc.fillRect({x, y, x + 2, y + 2}, pal::steelLight);
    dc.fillRect({16, 0, 18, 2}, pal::ink);
}

void envelope(Canvas& dc, const Rect& r) {
    iconBase(dc, r);
    dc.fillRect({1, 5, 24, 20}, pal::ink);
    dc.fillRect({2, 6, 23, 19}, ui::kWhite);
    dc.drawLine({2, 6}, {12, 13}, pal::ink, 1);
    dc.drawLine({22, 6}, {12, 13}, pal::ink, 1);
    // The lower creases stop at row 12, just below the flap's lines at that point, so the flap
    // seems to lie on top.
    dc.drawLine({2, 18}, {9, 12}, pal::steel, 1);
    dc.drawLine({22, 18}, {15, 12}, pal::steel, 1);
}

// Connection status: 0 no network, 1 home network only, 2 the remote server reached.
void connectionIcon(Canvas& dc, const Rect& r, int level) {
    iconBase(dc, r);
    // The table passes 0, 1 and 2. A new level needs a case here and in the branches below;
    // without one it would get the accent screen of level 2 with the symbol of level 1.
    const Colour screenColour = level == 0 ? rgb(160, 166, 172) : (level == 1 ? pal::green : pal::accent);
    roundRect(dc, {2, 3, 22, 17}, 2, pal::ink);
    dc.fillRect({4, 5, 20, 15}, screenColour);
    dc.fillRect({10, 17, 14, 20}, pal::ink);
    dc.fillRect({6, 20, 18, 22}, pal::ink);
    if (level == 0) {
        dc.drawLine({6, 6}, {17, 14}, pal::fault, 2);
        dc.drawLine({17, 6}, {6, 14}, pal::fault, 2);
    } else if (level == 2) {
        // A ring crossed by a level and an upright line makes a globe, which sets this state apart
        // by shape as well as colour.
        ring(dc, 12, 10, 4.5, 3.2, ui::kWhite);
        dc.fillRect({8, 10, 17, 11}, ui::kWhite);
        dc.fillRect({12, 6, 13, 15}, ui::kWhite);
    } else {
        dc.fillRect({7, 8, 11, 12}, ui::kWhite);
        dc.fillRect({13, 8, 17, 12}, ui::kWhite);
        dc.fillRect({11, 9, 13, 10}, ui::kWhite);
    }
}

// Both states share the box, so toggling changes only the tick. The box follows r, but the tick's
// points are fixed for a 36 by 36 image.
void checkBox(Canvas& dc, const Rect& r, bool checked) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r.inset(2, 2, 2, 2), 5, shade(pal::steel, -80));
    roundRectGradient(dc, r.inset(4, 4, 4, 4), 3, rgb(226, 230, 236), ui::kWhite);
    if (checked)
        polygon(dc, {{9, 17}, {13, 13.5}, {16, 18}, {25, 8}, {29, 11.5}, {16, 26}}, pal::green);
}

// Both states paint the same outline, so swapping one bitmap for the other changes the fill alone.
// The empty fill goes from darker to lighter, which makes it look hollow.
void levelBar(Canvas& dc, const Rect& r, bool full) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 3, shade(pal::steel, -80));
    if (full)
        roundRectGradient(dc, r.inset(1, 1, 1, 1), 2, rgb(255, 120, 80), rgb(200, 30, 20));
    else
        roundRectGradient(dc, r.inset(1, 1, 1, 1), 2, rgb(200, 204, 210), rgb(236, 238, 241));
}

void temperaturePanel(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 8, shade(pal::steel, -70));
    roundRectGradient(dc, r.inset(1, 1, 1, 1), 7, rgb(214, 220, 228), rgb(184, 192, 202));
    const Rect cells[] = {{3, 3, 52, 44}, {59, 3, 107, 44}, {3, 59, 52, 100}, {59, 59, 107, 100}};
    for (const auto& c : cells) {
        // A negative inset grows the rectangle, so the outline lies outside the cell and the cell
        // keeps its listed size: {3, 3, 52, 44} is framed by {2, 2, 53, 45}.
        roundRect(dc, c.inset(-1, -1, -1, -1), 4, shade(pal::steel, -30));
        roundRectGradient(dc, c, 3, rgb(250, 251, 252), rgb(228, 232, 238));
        dc.fillRect({c.left + 3, c.top + 16, c.right - 3, c.top + 17}, rgb(200, 206, 214));
    }
    roundRect(dc, {1, 115, 110, 129}, 4, shade(pal::steel, -30));
    roundRect(dc, {2, 116, 109, 128}, 3, rgb(244, 246, 248));
}

} // namespace

// Stands outside the unnamed namespaces because the animation catalogue calls it too. It draws the
// same kind of outline four times on one centre and base line, from the largest and darkest to the
// smallest and palest, so each layer covers the middle of the one before. The phase enters through
// sines of 2 pi times phase, so 0 and 1 give the same flame and a loop closes.
void drawFlame(Canvas& dc, double cx, double baseY, double width, double height, double phase) {
    struct Layer {
        double scale;
        Colour colour;
    };
    const Layer layers[] = {
        {1.0, rgb(210, 40, 10)}, {0.78, pal::flame}, {0.52, rgb(255, 210, 60)}, {0.28, rgb(255, 248, 200)}};
    for (const auto& l : layers) {
        const double w = width * l.scale / 2, h = height * l.scale;
        std::vector<std::pair<double, double>> pts;
        const int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            // Around the outline: a rounded base and a tongue whose tip sways with the phase.
            const double t = double(i) / steps;
            // Half a turn takes the point from the left edge, where the cosine is 1, to the right
            // edge, where it is -1. Since a stays within 0 and kPi, sin(a) does not fall below
            // zero; pow with the exponent 1.6 would give NaN for a negative base.
            const double a = kPi * t;
            // Sideways movement of up to 35 percent of the layer's half width. It is multiplied by
            // sin(a) below, so both ends of the base stay put while the top swings.
            const double sway = std::sin(2 * kPi * phase + t * 3) * w * 0.35;
            const double px = cx - w * std::cos(a);
            // The last factor moves between 0.1 and 1.0, so the flame flickers without vanishing
            // or rising above its height. In fire.mbm, with a height of 46 and the base at 49, no
            // point gets above row 3.
            const double lift =
                h * std::pow(std::sin(a), 1.6) * (0.55 + 0.45 * std::sin(2 * kPi * phase + t * 5));
            pts.push_back({px + sway * std::sin(a), baseY - lift});
        }
        // The curve ends at the right edge, so these two points lead back from right to left, one
        // pixel below the base. In the other order the polygon would cross itself.
        pts.push_back({cx + w * 0.6, baseY + 1});
        pts.push_back({cx - w * 0.6, baseY + 1});
        polygon(dc, pts, l.colour);
    }
}

namespace {

// Takes the unused font library so that it fits Painter without going through simple. Animations
// are laid over this picture, so its coordinates are tied to their sizes as well. Parts are
// painted from back to front.
void boilerIllustration(Canvas& dc, const Rect& r, ui::FontLibrary&) {
    dc.fillRect(r, pal::key);
    const Colour casing = rgb(214, 76, 48);
    // Chimney and flue: the flue-gas box sits on the flue at (13, 48).
    dc.fillRect({19, 0, 45, 50}, shade(pal::steel, -40));
    // The flue runs down to row 50 while the body starts at row 44, so the body, painted next,
    // covers its end and no gap shows.
    dc.fillRect({21, 0, 43, 50}, pal::steel);
    dc.fillRect({23, 0, 27, 50}, pal::steelLight);
    // Boiler body.
    roundRect(dc, {4, 44, 124, 182}, 8, shade(casing, -110));
    roundRectGradient(dc, {6, 46, 122, 180}, 7, shade(casing, 40), shade(casing, -40));
    dc.fillRect({10, 50, 118, 51}, shade(casing, 110));
    // Fire box window where the flame plays (15, 80).
    roundRect(dc, {12, 76, 80, 134}, 5, shade(pal::steel, -100));
    // The opening spans x 14 to 78 and y 78 to 132. fire.mbm is 62 by 50, so at (15, 80) it takes
    // x 15 to 77 and y 80 to 130 and stays inside the frame.
    roundRectGradient(dc, {14, 78, 78, 132}, 4, rgb(46, 34, 30), rgb(90, 48, 30));
    // Grate.
    for (int x = 16; x < 76; x += 6)
        dc.fillRect({x, 128, x + 3, 131}, rgb(30, 30, 30));
    // Hopper on the right.
    polygon(dc, {{126, 8}, {170, 8}, {160, 112}, {132, 112}}, shade(pal::steel, -80));
    polygon(dc, {{128, 10}, {168, 10}, {158, 110}, {134, 110}}, rgb(148, 158, 170));
    dc.fillRect({124, 4, 172, 12}, shade(pal::steel, -90));
    dc.fillRect({126, 5, 170, 10}, pal::steelLight);
    // Fuel inside.
    polygon(dc, {{136, 60}, {156, 60}, {152, 108}, {138, 108}}, rgb(62, 54, 50));
    // Scatters 14 grains by plain arithmetic, so the picture is the same on every run. For i = 4,
    // 28 % 16 = 12 and 44 % 42 = 2 put a grain at (150, 66).
    for (int i = 0; i < 14; ++i)
        disc(dc, 138 + (i * 7) % 16, 64 + (i * 11) % 42, 2, rgb(40, 36, 34));
    // Auger tube under the fire box, running to the hopper: the worm animation plays at (76, 131).
    dc.fillRect({74, 129, 164, 147}, shade(pal::steel, -90));
    // The inside of the tube spans x 75 to 163 and y 130 to 146. worm.mbm, 86 by 14 and placed at
    // (76, 131), leaves one pixel free on every side.
    dc.fillRect({75, 130, 163, 146}, rgb(170, 176, 184));
    // The chute between hopper and tube is painted after both and ends at row 130, so it covers
    // the tube's dark edge on row 129 and the parts look joined.
    dc.fillRect({140, 110, 152, 130}, shade(pal::steel, -60));
    // Fan housing: the fan animation plays at (78, 151).
    disc(dc, 91, 164, 17, shade(pal::steel, -90));
    // fan.mbm is 26 by 26, so at (78, 151) its centre falls on (91, 164), the centre of both
    // discs. Moving the housing means moving the animation too.
    disc(dc, 91, 164, 15.5, rgb(196, 204, 212));
    dc.fillRect({56, 158, 76, 170}, shade(pal::steel, -70));
    // Feet.
    dc.fillRect({10, 180, 24, 186}, pal::ink);
    dc.fillRect({104, 180, 118, 186}, pal::ink);
}

void logo(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 10, shade(pal::accent, -90));
    roundRectGradient(dc, r.inset(1, 1, 1, 1), 9, rgb(30, 70, 120), rgb(12, 36, 70));
    disc(dc, 25, 25, 19, rgb(250, 250, 250));
    // A fixed phase freezes the flame. The program icon and the flame icon use the same 0.2, so
    // all three show one pose at different sizes.
    drawFlame(dc, 25, 40, 24, 30, 0.2);
    // The lettering starts at x 46, clear of the white disc, which ends at 25 + 19 = 44. It uses
    // the font library that drawBitmap gives the Canvas.
    text(dc, "КОРДАВИН", {46, 6, 146, 30}, 16, true, ui::kWhite,
         ui::kTextCentre | ui::kTextVCentre | ui::kTextSingleLine);
    text(dc, "котёл", {46, 28, 146, 45}, 10, false, rgb(180, 210, 240),
         ui::kTextCentre | ui::kTextVCentre | ui::kTextSingleLine);
}

void programIcon(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 6, rgb(12, 36, 70));
    roundRectGradient(dc, r.inset(1, 1, 1, 1), 5, rgb(40, 90, 150), rgb(12, 36, 70));
    drawFlame(dc, 16, 28, 18, 22, 0.2);
}

// The fill grows lighter downwards, the reverse of a tab's, so the frame looks sunken.
void stripContainer(Canvas& dc, const Rect& r) {
    dc.fillRect(r, pal::key);
    roundRect(dc, r, 6, shade(pal::steel, -90));
    roundRectGradient(dc, r.inset(1, 1, 1, 1), 5, rgb(120, 130, 142), rgb(160, 170, 182));
}

// The table holds a single state of this button, so pressed is fixed at false. The strokes of the
// cross are placed for 36 by 36 pixels.
void closeButton(Canvas& dc, const Rect& r) {
    raisedButton(dc, r, pal::steelLight, false, 7);
    dc.drawLine({11, 11}, {24, 24}, pal::ink, 3);
    dc.drawLine({24, 11}, {11, 24}, pal::ink, 3);
}

using Painter = std::function<void(Canvas&, const Rect&, ui::FontLibrary&)>;

// Fits a painter that needs no fonts to the Painter signature by dropping the third argument. f is
// captured by value, because the table keeps the result long after the parameter is gone.
template <class F>
Painter simple(F f) {
    return [f](Canvas& dc, const Rect& r, ui::FontLibrary&) { f(dc, r); };
}

// Keeps the description and the painter of one id side by side. Only spec leaves this file; paint
// is reached through drawBitmap.
struct Entry {
    BitmapSpec spec;
    Painter paint;
};

// A new bitmap is added here as one row. The flag is false for the three full-screen backgrounds,
// which paint their whole area, and true for the rest. Ids have to be unique, because drawBitmap
// runs each row whose id matches. They follow no pattern of states: for scroll up 184 is pressed
// and 187 normal, for scroll down 185 is normal and 186 pressed.
const std::vector<Entry>& entries() {
    // drawBitmap does not look at the format. It only travels with the description to the caller.
    constexpr auto P16 = PixelFormat::Rgb565;
    constexpr auto P8 = PixelFormat::Indexed8;
    constexpr auto P24 = PixelFormat::Rgb24;
    using D = Direction;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Entry> table = {
        {{101, 32, 32, P16, true, "program icon"}, simple(programIcon)},
        {{163, 233, 36, P16, true, "wide option button, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::steelLight, false, 6); })},
        {{277, 233, 36, P16, true, "wide option button, pressed"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accent, true, 6); })},
        {{167, 320, 240, P8, false, "main screen background"}, simple(mainBackground)},
        {{189, 320, 240, P16, false, "menu and list background"}, simple(menuBackground)},
        {{193, 320, 240, P16, false, "dialog background"}, simple(dialogBackground)},
        {{170, 80, 40, P8, true, "main-screen tab, selected"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, rgb(238, 240, 243)); })},
        {{171, 80, 40, P8, true, "main-screen tab, normal"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, rgb(84, 96, 112)); })},
        {{243, 80, 40, P16, true, "alert tab, warning"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, rgb(214, 160, 0)); })},
        {{244, 80, 40, P16, true, "alert tab, fault"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, pal::fault); })},
        {{172, 94, 52, P8, true, "large button, pressed"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accent, true, 9); })},
        {{173, 94, 52, P8, true, "large button, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, rgb(236, 240, 245), false, 9); })},
        {{182, 181, 36, P16, true, "menu entry, pressed"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accent, true, 6); })},
        {{183, 181, 36, P16, true, "menu entry, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, rgb(236, 240, 245), false, 6); })},
        {{184, 92, 50, P16, true, "list scroll up, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Up, true); })},
        {{187, 92, 50, P16, true, "list scroll up, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Up, false); })},
        {{185, 92, 50, P16, true, "list scroll down, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Down, false); })},
        {{186, 92, 50, P16, true, "list scroll down, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Down, true); })},
        {{228, 233, 36, P16, true, "value tile, selected"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, true); })},
        {{229, 233, 36, P16, true, "value tile, normal"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, false); })},
        {{271, 190, 36, P16, true, "valve dialog value tile, selected"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, true); })},
        {{272, 190, 36, P16, true, "valve dialog value tile, normal"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, false); })},
        {{281, 110, 36, P16, true, "weather dialog value tile, selected"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, true); })},
        {{282, 110, 36, P16, true, "weather dialog value tile, normal"},
         simple([](Canvas& dc, const Rect& r) { valueTile(dc, r, false); })},
        {{279, 190, 36, P16, true, "valve dialog option button, pressed"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accentLight, true, 6); })},
        {{280, 190, 36, P16, true, "valve dialog option button, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::steelLight, false, 6); })},
        {{233, 50, 50, P16, true, "plus (up) button, normal"},
         simple([](Canvas& dc, const Rect& r) { roundArrowButton(dc, r, D::Up, false); })},
        {{230, 50, 50, P16, true, "plus (up) button, pressed"},
         simple([](Canvas& dc, const Rect& r) { roundArrowButton(dc, r, D::Up, true); })},
        {{231, 50, 50, P16, true, "minus (down) button, normal"},
         simple([](Canvas& dc, const Rect& r) { roundArrowButton(dc, r, D::Down, false); })},
        {{232, 50, 50, P16, true, "minus (down) button, pressed"},
         simple([](Canvas& dc, const Rect& r) { roundArrowButton(dc, r, D::Down, true); })},
        {{219, 36, 36, P16, true, "check box, unchecked"},
         simple([](Canvas& dc, const Rect& r) { checkBox(dc, r, false); })},
        {{218, 36, 36, P16, true, "check box, checked"},
         simple([](Canvas& dc, const Rect& r) { checkBox(dc, r, true); })},
        {{247, 36, 36, P24, true, "left arrow, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Left, false); })},
        {{248, 36, 36, P24, true, "left arrow, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Left, true); })},
        {{249, 36, 36, P24, true, "right arrow, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Right, false); })},
        {{250, 36, 36, P24, true, "right arrow, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Right, true); })},
        {{251, 36, 36, P24, true, "left arrow, disabled"}, simple([](Canvas& dc, const Rect& r) {
             raisedButton(dc, r, rgb(214, 218, 222), false, 7);
             // arrowButton has no disabled state, so the grey arrow is drawn here. The inset of 9
             // equals the 36 / 4 that arrowButton works out, so the arrow keeps its place when the
             // state changes.
             arrow(dc, r.inset(9, 9, 9, 9), D::Left, rgb(168, 172, 178));
         })},
        {{252, 36, 36, P24, true, "right arrow, disabled"}, simple([](Canvas& dc, const Rect& r) {
             raisedButton(dc, r, rgb(214, 218, 222), false, 7);
             arrow(dc, r.inset(9, 9, 9, 9), D::Right, rgb(168, 172, 178));
         })},
        {{254, 36, 36, P24, true, "close button"}, simple(closeButton)},
        {{213, 50, 27, P16, true, "spinner up, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Up, false, pal::steelLight, 5); })},
        {{210, 50, 27, P16, true, "spinner up, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Up, true, pal::steelLight, 5); })},
        {{211, 50, 27, P16, true, "spinner down, normal"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Down, false, pal::steelLight, 5); })},
        {{212, 50, 27, P16, true, "spinner down, pressed"},
         simple([](Canvas& dc, const Rect& r) { arrowButton(dc, r, D::Down, true, pal::steelLight, 5); })},
        {{268, 187, 36, P16, true, "option plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{276, 137, 33, P16, true, "caption plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{194, 190, 25, P16, true, "pumps page plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{195, 190, 25, P16, true, "caption plate (heating, power)"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{196, 190, 25, P16, true, "caption plate (water set-point)"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{197, 190, 25, P16, true, "caption plate (hot water, room set-point)"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{198, 190, 25, P16, true, "caption plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{199, 190, 25, P16, true, "caption plate (recirculation, check-box label)"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{200, 190, 25, P16, true, "caption plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{201, 41, 15, P16, true, "value box"}, simple(valueBox)},
        {{217, 42, 16, P16, true, "flue-gas temperature box"}, simple(valueBox)},
        {{207, 268, 25, P16, true, "burn mode plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{209, 268, 25, P16, true, "heating mode plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{274, 80, 25, P16, true, "valve 2 caption plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{275, 80, 25, P16, true, "valve 1 caption plate"},
         simple([](Canvas& dc, const Rect& r) { plainPlate(dc, r); })},
        {{259, 40, 26, P16, true, "weekday program field"}, simple(valueBox)},
        {{260, 64, 24, P16, true, "value field"}, simple(valueBox)},
        {{261, 34, 24, P16, true, "program number field"}, simple(valueBox)},
        {{255, 242, 36, P16, true, "thermostat button, pressed"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accent, true, 6); })},
        {{256, 242, 36, P16, true, "thermostat button, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, rgb(236, 240, 245), false, 6); })},
        {{257, 57, 26, P16, true, "weekday tab, selected"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::accent, true, 5); })},
        {{258, 57, 26, P16, true, "weekday tab, normal"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, pal::steelLight, false, 5); })},
        {{262, 50, 36, P16, true, "period button"},
         simple([](Canvas& dc, const Rect& r) { raisedButton(dc, r, rgb(236, 240, 245), false, 5); })},
        {{265, 230, 45, P16, true, "period strip frame"}, simple(stripContainer)},
        {{266, 106, 30, P16, true, "chart tab, selected"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, rgb(238, 240, 243)); })},
        {{267, 106, 30, P16, true, "chart tab, normal"},
         simple([](Canvas& dc, const Rect& r) { tab(dc, r, rgb(84, 96, 112)); })},
        {{225, 111, 130, P16, true, "temperature panel"}, simple(temperaturePanel)},
        {{226, 173, 186, P16, true, "boiler illustration"}, boilerIllustration},
        {{283, 47, 12, P16, true, "level bar, empty"},
         simple([](Canvas& dc, const Rect& r) { levelBar(dc, r, false); })},
        {{284, 47, 12, P16, true, "level bar, full"},
         simple([](Canvas& dc, const Rect& r) { levelBar(dc, r, true); })},
        {{285, 24, 24, P16, true, "no network"},
         simple([](Canvas& dc, const Rect& r) { connectionIcon(dc, r, 0); })},
        {{286, 24, 24, P16, true, "home network"},
         simple([](Canvas& dc, const Rect& r) { connectionIcon(dc, r, 1); })},
        {{287, 24, 24, P16, true, "remote server"},
         simple([](Canvas& dc, const Rect& r) { connectionIcon(dc, r, 2); })},
        {{239, 25, 25, P16, true, "expansion module"}, simple(gsmIcon)},
        {{241, 25, 25, P16, true, "message"}, simple(envelope)},
        {{202, 25, 25, P16, true, "pump not in use"},
         simple([](Canvas& dc, const Rect& r) { pumpIcon(dc, r, false); })},
        {{203, 25, 25, P16, true, "pump in use, stopped"},
         simple([](Canvas& dc, const Rect& r) { pumpIcon(dc, r, true); })},
        {{204, 24, 24, P16, true, "valve not used"},
         simple([](Canvas& dc, const Rect& r) { valveIcon(dc, r, false); })},
        {{205, 24, 24, P16, true, "valve used"},
         simple([](Canvas& dc, const Rect& r) { valveIcon(dc, r, true); })},
        {{214, 25, 25, P16, true, "water set-point icon"},
         simple([](Canvas& dc, const Rect& r) { thermometer(dc, r, pal::water); })},
        {{215, 25, 25, P16, true, "room set-point icon"}, simple(house)},
        {{216, 25, 25, P16, true, "power icon"}, simple(lightning)},
        {{224, 25, 25, P16, true, "clock icon"}, simple(clock)},
        {{234, 25, 25, P16, true, "flame icon"}, simple([](Canvas& dc, const Rect& r) {
             // drawFlame clears no background and takes a centre and a base line instead of r, so
             // this row adds both steps itself.
             iconBase(dc, r);
             drawFlame(dc, 12.5, 24, 20, 22, 0.2);
         })},
        {{235, 25, 25, P16, true, "fan icon"},
         simple([](Canvas& dc, const Rect& r) { fanIcon(dc, r, 0.3); })},
        {{236, 25, 25, P16, true, "hopper icon"}, simple(hopperIcon)},
        {{237, 25, 25, P16, true, "hot water icon"}, simple(tapIcon)},
        {{273, 20, 50, P16, true, "thermometer"},
         simple([](Canvas& dc, const Rect& r) { thermometer(dc, r, pal::fault); })},
        {{242, 148, 50, P16, true, "logo"}, simple(logo)},
    };
    return table;
}

} // namespace

// Copies the descriptions out of the table once, in table order, and returns the same list on
// later calls. A caller hands one of them to drawBitmap to get the picture.
const std::vector<BitmapSpec>& bitmapCatalogue() {
    static const std::vector<BitmapSpec> specs = [] {
        std::vector<BitmapSpec> out;
        for (const auto& e : entries())
            out.push_back(e.spec);
        return out;
    }();
    return specs;
}

// Size and key flag come from the spec passed in, but the painter is found by id. A spec with an
// altered size would therefore meet a painter whose fixed coordinates no longer fit. An unknown id
// raises no error: the image comes back filled with the key colour.
ui::Bitmap drawBitmap(const BitmapSpec& spec, ui::FontLibrary& fonts) {
    // Starting from the key colour means that whatever a painter leaves untouched stays keyed.
    ui::Bitmap bm(spec.width, spec.height, pal::key);
    Canvas dc(bm, &fonts);
    for (const auto& e : entries())
        if (e.spec.id == spec.id)
            e.paint(dc, bm.bounds(), fonts);
    // The key convention holds whatever the painter did.
    if (spec.keyed)
        bm.setColourAt(0, 0, pal::key);
    return bm;
}

} // namespace resources
