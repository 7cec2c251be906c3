#pragma once

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

// One bitmap resource of the panel program.
struct BitmapSpec {
    std::int32_t id;
    std::int32_t width;
    std::int32_t height;
    ui::PixelFormat format;
    bool keyed; // irregular outline: magenta at the top-left and around the shape
    const char* role;
};

// Every bitmap the program uses, with the size and stored format the widgets rely on.
const std::vector<BitmapSpec>& bitmapCatalogue();

// Draws one bitmap of the catalogue (in 32-bit colour; the resource pack stores it in spec.format).
// fonts: not owned; used for lettering.
ui::Bitmap drawBitmap(const BitmapSpec& spec, ui::FontLibrary& fonts);

// Shared with the animations: a flame whose outline varies with phase (0..1), standing on (cx, baseY).
void drawFlame(ui::Canvas& dc, double cx, double baseY, double width, double height, double phase);

} // namespace resources
