#include "ui/graphics/Png.h"

#include "platform/AtomicFile.h"

#include <png.h>
#include <string_view>

namespace ui {

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
    std::vector<std::uint8_t> out;
    if (bitmap.empty())
        return out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width());
    image.height = png_uint_32(bitmap.height());
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(std::size_t(bitmap.width()) * std::size_t(bitmap.height()) * 3);
    std::size_t i = 0;
    for (Pixel p : bitmap.pixels()) {
        rgb[i++] = std::uint8_t((p >> 16) & 0xFF);
        rgb[i++] = std::uint8_t((p >> 8) & 0xFF);
        rgb[i++] = std::uint8_t(p & 0xFF);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        return {};
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

bool writePng(const Bitmap& bitmap, const std::filesystem::path& path) {
    const auto bytes = encodePng(bitmap);
    if (bytes.empty())
        return false;
    return platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bitmap> readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Bitmap bm(std::int32_t(image.width), std::int32_t(image.height));
    std::size_t i = 0;
    for (std::int32_t y = 0; y < bm.height(); ++y)
        for (std::int32_t x = 0; x < bm.width(); ++x, i += 3)
            bm.setColourAt(x, y, rgb(bytes[i], bytes[i + 1], bytes[i + 2]));
    return bm;
}

} // namespace ui
