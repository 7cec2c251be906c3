/*
 * Turns the catalogues of bitmaps, sounds and animations into encoded files, and writes images for
 * looking them over. buildPack encodes bitmaps and sounds into one block of bytes, writeAnimations
 * writes each animation to its own file, and writeReview exports the single pieces, a contact
 * sheet and two sample screens. Artwork for viewing is encoded and decoded again first, so the
 * images show what the stored formats preserve. The writers stop at the first failure they detect
 * and return false, leaving the files already written in place.
 */
#include "resources/ResourceBuilder.h"

#include "platform/AtomicFile.h"
#include "resources/Animations.h"
#include "resources/Artwork.h"
#include "resources/Sounds.h"
#include "ui/graphics/Dib.h"
#include "ui/graphics/Mbm.h"
#include "ui/graphics/Png.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/graphics/Wave.h"

#include <map>
#include <string_view>

namespace resources {

namespace {

// Views the bytes as characters without copying them; the view is needed only for the duration of
// the call.
bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    return platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// How the artwork looks in place: the main screen and a settings dialog laid out as the screens lay them
// out, with their texts. Only for people to judge the look; the real screens draw themselves.
void drawSamples(const std::filesystem::path& dir, ui::FontLibrary& fonts, bool& ok) {
    // Keyed by resource id. Looking up an id absent from the catalogue would insert a default
    // bitmap instead of failing, so the numbers used below have to match catalogue entries.
    std::map<int, ui::Bitmap> art;
    for (const auto& spec : bitmapCatalogue()) {
        ui::Bitmap stored;
        ui::decodeDib(ui::encodeDib(drawBitmap(spec, fonts), spec.format), stored);
        art.emplace(spec.id, std::move(stored));
    }
    const auto anims = animationCatalogue();
    // Takes a position in the animation catalogue, not an id, so reordering that catalogue changes
    // which picture lands where. The bitmap is returned by value because the parsed animation is a
    // temporary that ends with the statement.
    auto frame0 = [&](std::size_t i) {
        return *ui::parseMbm(ui::encodeMbm(anims[i].periodMs, anims[i].frames)).frames[0];
    };
    const ui::Font f10n{10, ui::FontWeight::Normal}, f11{11, ui::FontWeight::Bold},
        f12{12, ui::FontWeight::Bold}, f13{13, ui::FontWeight::Bold}, f14{14, ui::FontWeight::Bold},
        f16{16, ui::FontWeight::Bold}, f20{20, ui::FontWeight::Bold};

    // Painted from back to front: the full background first, then bitmaps, each followed by the
    // text that lies on it.
    ui::Bitmap main(320, 240);
    ui::Canvas dc(main, &fonts);
    dc.copy(art[167], {0, 0});
    const char* tabs[] = {"КОТЕЛ", "НАСОСЫ", "ДАННЫЕ", "ИНФО"};
    for (int i = 0; i < 4; ++i) {
        // The first tab is shown as the selected one, with its own bitmap and black text; the last
        // also has its own bitmap. Four tabs of 80 pixels fill the width of 320.
        dc.blitKeyed(art[i == 0 ? 170 : (i == 3 ? 243 : 171)], {80 * i, 0});
        dc.drawText(tabs[i], ui::Rect::fromSize(80 * i, 7, 80, 33), f12, i == 0 ? ui::kBlack : ui::kWhite, 1);
    }
    dc.blitKeyed(art[173], {0, 188});
    // The colour value holds blue, green, red from the high byte down: 0xC3 = 195, 0x7C = 124 and
    // 0, the same as palette::accent.
    dc.drawText("МЕНЮ", ui::Rect::fromSize(0, 188, 94, 52), f20, 0xC37C00, 5);
    dc.blitKeyed(art[286], {102, 215});
    dc.blitKeyed(art[239], {102, 190});
    {
        // Coordinates in this block count from the panel's corner. The saver ends with the block,
        // so the next panel's offset is measured from the screen corner again.
        ui::CanvasSaver saved(dc);
        dc.translate(7, 45);
        dc.blitKeyed(art[225], {0, 0});
        const char* captions[] = {"t воды", "t воздуха", "t обратки", "t улицы"};
        const char* values[] = {"72°C", "21°C", "55°C", "-5°C"};
        const ui::Rect capRects[] = {{3, 3, 52, 19}, {59, 3, 107, 19}, {3, 59, 52, 74}, {59, 59, 107, 74}};
        const ui::Rect valRects[] = {
            {3, 19, 51, 44}, {59, 19, 107, 44}, {3, 75, 51, 100}, {59, 75, 107, 100}};
        for (int i = 0; i < 4; ++i) {
            dc.drawText(captions[i], capRects[i], f10n, ui::kBlack, 5);
            dc.drawText(values[i], valRects[i], f16, ui::kBlack, 5);
        }
        dc.drawText("ГОРЕНИЕ", {1, 117, 63, 129}, f10n, ui::kBlack, 5);
        // One bar 47 pixels wide assembled from two bitmaps: columns 0 to 31 come from the first
        // and 32 to 46 from the second. The second part lands at 63 + 32 = 95, so the halves join
        // without a seam.
        dc.blitKeyed(art[284], {0, 0, 32, 12}, {63, 117});
        dc.blitKeyed(art[283], {32, 0, 47, 12}, {95, 117});
    }
    {
        ui::CanvasSaver saved(dc);
        dc.translate(132, 44);
        dc.blitKeyed(art[226], {0, 0});
        const ui::Bitmap fire = frame0(0), worm = frame0(1), fan = frame0(2);
        dc.blitKeyed(fire, {15, 80});
        dc.blitKeyed(worm, {76, 131});
        dc.blitKeyed(fan, {78, 151});
        dc.blitKeyed(art[217], {13, 48});
        dc.drawText("145°C", ui::Rect::fromSize(13, 48, 42, 16), f12, ui::rgb(180, 0, 0), 5);
    }
    // Once ok is false the call is skipped, so a failure here also prevents the dialog image from
    // being written.
    ok = ok && ui::writePng(main, dir / "sample-main-screen.png");

    ui::Bitmap dialog(320, 240);
    ui::Canvas dd(dialog, &fonts);
    dd.copy(art[193], {0, 0});
    dd.drawText("ПОДСВЕТКА ЭКРАНА", {0, 0, 320, 20}, f14, ui::kBlack, 5);
    dd.blitKeyed(art[228], {10, 40});
    dd.drawText("УРОВЕНЬ ЯРКОСТИ", {20, 40, 196, 76}, f13, ui::kBlack, 4);
    dd.drawText("40%", {196, 46, 237, 70}, f14, ui::kBlack, 5);
    dd.blitKeyed(art[218], {10, 81});
    dd.blitKeyed(art[268], {56, 81});
    dd.drawText("СНИЖАТЬ ЯРКОСТЬ\nПРИ ПРОСТОЕ", {63, 85, 238, 110}, f11, ui::kBlack, 16);
    dd.blitKeyed(art[233], {255, 47});
    dd.blitKeyed(art[231], {255, 110});
    dd.blitKeyed(art[173], {44, 175});
    // The text rectangle repeats the button's position and its 94 by 52 size, so moving a button
    // means changing both lines.
    dd.drawText("ОК", ui::Rect::fromSize(44, 175, 94, 52), f20, 0xC37C00, 5);
    dd.blitKeyed(art[172], {182, 175});
    dd.drawText("ОТМЕНА", ui::Rect::fromSize(182, 175, 94, 52), f20, ui::kWhite, 5);
    ok = ok && ui::writePng(dialog, dir / "sample-dialog.png");
}

} // namespace

std::vector<std::uint8_t> buildPack(ui::FontLibrary& fonts) {
    std::vector<std::vector<std::uint8_t>> blobs;
    std::vector<ui::ResourceEntry> entries;
    for (const auto& spec : bitmapCatalogue()) {
        // Stored in its own format and read back, exactly as the program will see it.
        blobs.push_back(ui::encodeDib(drawBitmap(spec, fonts), spec.format));
        entries.push_back({ui::ResourceKind::Bitmap, spec.id, {}});
    }
    for (const auto& s : soundCatalogue()) {
        blobs.push_back(ui::encodeWave(s.sampleRate, s.bitsPerSample, s.samples));
        entries.push_back({ui::ResourceKind::Sound, s.id, {}});
    }
    // Blobs and entries were pushed in pairs, so equal indices belong together. The data is
    // attached after both loops, when blobs no longer grows, and blobs lives until the pack has
    // been built.
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].data = blobs[i];
    return ui::buildResourcePack(entries);
}

bool writeAnimations(const std::filesystem::path& dir) {
    for (const auto& a : animationCatalogue())
        if (!writeBytes(dir / a.fileName, ui::encodeMbm(a.periodMs, a.frames)))
            return false;
    return true;
}

bool writeReview(const std::filesystem::path& dir, ui::FontLibrary& fonts) {
    std::error_code ec;
    // The error code form does not throw, and ec is not examined; a directory that is unusable
    // shows up when the first image cannot be written.
    std::filesystem::create_directories(dir, ec);
    // One sheet with everything, each bitmap on a checkered ground so keyed parts show, labelled by id.
    constexpr int kSheetWidth = 1000;
    // The height is fixed and does not follow the catalogue, so adding many bitmaps means
    // enlarging it.
    ui::Bitmap sheet(kSheetWidth, 1400, ui::rgb(60, 64, 70));
    ui::Canvas sheetDc(sheet, &fonts);
    int x = 8, y = 8, rowHeight = 0;
    for (const auto& spec : bitmapCatalogue()) {
        // What the program draws: through the stored format.
        ui::Bitmap stored;
        if (!ui::decodeDib(ui::encodeDib(drawBitmap(spec, fonts), spec.format), stored) ||
            !ui::writePng(stored, dir / ("bitmap-" + std::to_string(spec.id) + ".png")))
            return false;
        // Starts a new row when the bitmap and an 8 pixel margin no longer fit. Bitmaps 320 wide
        // go to x = 8, 338 and 668, where 996 still fits; the next would start at 998 and wraps.
        // The 22 extra pixels hold the label below the row.
        if (x + stored.width() + 8 > kSheetWidth) {
            x = 8;
            y += rowHeight + 22;
            rowHeight = 0;
        }
        // Cells are clipped to the bitmap's area: at a width of 32 the last column starts at 30
        // and is 2 pixels wide.
        for (int cy = 0; cy < stored.height(); cy += 6)
            for (int cx = 0; cx < stored.width(); cx += 6)
                sheetDc.fillRect(ui::Rect::fromSize(x + cx, y + cy, 6, 6)
                                     .intersect(ui::Rect::fromSize(x, y, stored.width(), stored.height())),
                                 ((cx + cy) / 6) % 2 ? ui::rgb(150, 150, 150) : ui::rgb(110, 110, 110));
        if (spec.keyed)
            sheetDc.blitKeyed(stored, {x, y});
        else
            sheetDc.copy(stored, {x, y});
        sheetDc.drawText(std::to_string(spec.id), ui::Rect::fromSize(x, y + stored.height() + 2, 60, 16),
                         ui::Font{11, ui::FontWeight::Bold}, ui::kWhite, 0);
        // Narrow bitmaps still advance by 40 pixels, which leaves room for the id beneath them.
        x += std::max(stored.width(), 30) + 10;
        rowHeight = std::max(rowHeight, stored.height());
    }
    if (!ui::writePng(sheet, dir / "contact-sheet.png"))
        return false;
    bool ok = true;
    drawSamples(dir, fonts, ok);
    if (!ok)
        return false;
    for (const auto& a : animationCatalogue()) {
        const ui::MbmAnimation anim = ui::parseMbm(ui::encodeMbm(a.periodMs, a.frames));
        // Empty frames are skipped but keep their index, so the numbers in the file names match
        // the frame positions and may have gaps.
        for (std::size_t i = 0; i < anim.frames.size(); ++i)
            if (anim.frames[i] &&
                !ui::writePng(*anim.frames[i], dir / (a.fileName + "-" + std::to_string(i) + ".png")))
                return false;
    }
    // Uses the same encoding call as buildPack, so these files let people hear the sounds as they
    // are packed.
    for (const auto& s : soundCatalogue())
        if (!writeBytes(dir / ("sound-" + std::to_string(s.id) + ".wav"),
                        ui::encodeWave(s.sampleRate, s.bitsPerSample, s.samples)))
            return false;
    return true;
}

} // namespace resources
