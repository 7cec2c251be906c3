#include "resources/ResourceBuilder.h"

#include "platform/AtomicFile.h"
#include "resources/Animations.h"
#include "resources/Artwork.h"
#include "resources/Sounds.h"
#include "ui/Dib.h"
#include "ui/Mbm.h"
#include "ui/Png.h"
#include "ui/ResourcePack.h"
#include "ui/Wave.h"

#include <string_view>

namespace resources {

namespace {

bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    return platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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
    std::filesystem::create_directories(dir, ec);
    // One sheet with everything, each bitmap on a checkered ground so keyed parts show, labelled by id.
    constexpr int kSheetWidth = 1000;
    ui::Bitmap sheet(kSheetWidth, 1400, ui::rgb(60, 64, 70));
    ui::Canvas sheetDc(sheet, &fonts);
    int x = 8, y = 8, rowHeight = 0;
    for (const auto& spec : bitmapCatalogue()) {
        // What the program draws: through the stored format.
        ui::Bitmap stored;
        if (!ui::decodeDib(ui::encodeDib(drawBitmap(spec, fonts), spec.format), stored) ||
            !ui::writePng(stored, dir / ("bitmap-" + std::to_string(spec.id) + ".png")))
            return false;
        if (x + stored.width() + 8 > kSheetWidth) {
            x = 8;
            y += rowHeight + 22;
            rowHeight = 0;
        }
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
        x += std::max(stored.width(), 30) + 10;
        rowHeight = std::max(rowHeight, stored.height());
    }
    if (!ui::writePng(sheet, dir / "contact-sheet.png"))
        return false;
    for (const auto& a : animationCatalogue()) {
        const ui::MbmAnimation anim = ui::parseMbm(ui::encodeMbm(a.periodMs, a.frames));
        for (std::size_t i = 0; i < anim.frames.size(); ++i)
            if (anim.frames[i] &&
                !ui::writePng(*anim.frames[i], dir / (a.fileName + "-" + std::to_string(i) + ".png")))
                return false;
    }
    for (const auto& s : soundCatalogue())
        if (!writeBytes(dir / ("sound-" + std::to_string(s.id) + ".wav"),
                        ui::encodeWave(s.sampleRate, s.bitsPerSample, s.samples)))
            return false;
    return true;
}

} // namespace resources
