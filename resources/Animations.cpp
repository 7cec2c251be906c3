/*
 * Draws short looping animations as lists of palette-indexed frames. Each catalogue entry hands
 * make a painter, which it runs once per frame with a phase that starts at 0 and stops short of 1;
 * toFrame then turns the bitmap into an MBM frame. To loop without a jump, a painter has to give
 * the same picture at phase 1 as at 0.
 */
#include "resources/Animations.h"

#include "resources/Artwork.h"
#include "resources/Paint.h"
#include "ui/graphics/Dib.h"

#include <cmath>
#include <functional>

namespace resources {

namespace {

constexpr double kPi = 3.14159265358979323846;

ui::MbmFrame toFrame(const ui::Bitmap& bm) {
    ui::MbmFrame f;
    f.width = bm.width();
    f.height = bm.height();
    std::vector<ui::Pixel> table;
    ui::indexColours(bm, table, f.pixels);
    // f.pixels was filled against this table, so the palette must keep its order.
    for (ui::Pixel p : table)
        f.palette.push_back(ui::colourFromPixel(p));
    return f;
}

AnimationSpec make(const char* name, std::uint16_t period, int frames, int w, int h,
                   const std::function<void(Canvas&, const Rect&, double)>& draw) {
    AnimationSpec spec{name, period, {}};
    for (int i = 0; i < frames; ++i) {
        ui::Bitmap bm(w, h, palette::key);
        Canvas dc(bm);
        // With 8 frames the phase runs 0, 0.125 and so on to 0.875; a frame at 1 would repeat the
        // first.
        draw(dc, bm.bounds(), double(i) / frames);
        bm.setColourAt(0, 0, palette::key);
        spec.frames.push_back(toFrame(bm));
    }
    return spec;
}

void blades(Canvas& dc, double cx, double cy, double radius, double angle, int count, Colour c) {
    for (int k = 0; k < count; ++k) {
        const double a = angle + k * 2 * kPi / count;
        polygon(dc,
                {{cx, cy},
                 {cx + std::cos(a) * radius, cy + std::sin(a) * radius},
                 {cx + std::cos(a + 0.8) * radius * 0.9, cy + std::sin(a + 0.8) * radius * 0.9}},
                c);
    }
}

} // namespace

std::vector<AnimationSpec> animationCatalogue() {
    std::vector<AnimationSpec> out;
    out.push_back(make("fire.mbm", 110, 8, 62, 50,
                       [](Canvas& dc, const Rect&, double phase) { drawFlame(dc, 31, 49, 56, 46, phase); }));
    out.push_back(make("worm.mbm", 120, 4, 86, 14, [](Canvas& dc, const Rect& r, double phase) {
        roundRect(dc, r, 3, ui::rgb(90, 96, 104));
        dc.fillRect({0, 5, r.right, 9}, ui::rgb(150, 156, 164));
        // The flights of the screw move towards the burner (to the left) as it turns.
        const int pitch = 12;
        // 4 frames give shifts of 0, 3, 6 and 9; 12, a whole pitch, would look like 0 again.
        const int shift = int(std::lround(phase * pitch));
        for (int x = -pitch * 2 + pitch - shift; x < r.right + pitch; x += pitch)
            polygon(dc, {{x + 0.0, 1}, {x + 4.0, 1}, {x + 9.0, 13}, {x + 5.0, 13}}, ui::rgb(196, 202, 210));
    }));
    out.push_back(make("fan.mbm", 80, 4, 26, 26, [](Canvas& dc, const Rect&, double phase) {
        disc(dc, 13, 13, 12.5, ui::rgb(196, 204, 212));
        // Three equal blades look the same after a third of a turn, so a loop covers just that: 30
        // degrees a frame here.
        blades(dc, 13, 13, 11.5, phase * 2 * kPi / 3, 3, ui::rgb(0, 124, 195));
        disc(dc, 13, 13, 3, palette::ink);
    }));
    out.push_back(make("pumpon.mbm", 100, 6, 25, 25, [](Canvas& dc, const Rect&, double phase) {
        disc(dc, 12.5, 12.5, 12, shade(palette::green, -100));
        disc(dc, 12.5, 12.5, 10.5, palette::green);
        blades(dc, 12.5, 12.5, 9, phase * 2 * kPi / 3, 3, ui::kWhite);
        disc(dc, 12.5, 12.5, 2.5, palette::ink);
    }));
    return out;
}

} // namespace resources
