#include "ui/graphics/Mbm.h"

#include "platform/FileDescriptor.h"
#include "protocol/Bytes.h"
#include "ui/graphics/Dib.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace ui {

MbmAnimation parseMbm(std::span<const std::uint8_t> data) {
    MbmAnimation anim;
    if (data.size() < 4)
        return anim;
    anim.frameCount = protocol::getU16(data, 0);
    anim.periodMs = protocol::getU16(data, 2);
    anim.frames.resize(anim.frameCount);
    std::size_t at = 4;
    for (std::size_t i = 0; i < anim.frameCount; ++i) {
        const auto rest = data.subspan(at);
        const auto info = parseDib(rest);
        if (!info || info->bitsPerPixel != 8)
            break;
        auto frame = std::make_unique<Bitmap>();
        if (!decodeDib(rest, *frame))
            break;
        if (i == 0)
            anim.keyColour = frame->keyColour();
        anim.maxWidth = std::max(anim.maxWidth, frame->width());
        anim.maxHeight = std::max(anim.maxHeight, frame->height());
        anim.frames[i] = std::move(frame);
        at += info->pixelOffset + info->pixelBytes();
    }
    return anim;
}

MbmAnimation loadMbm(const std::filesystem::path& path) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return {};
    const std::size_t size = std::size_t(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (map == MAP_FAILED)
        return {};
    MbmAnimation anim = parseMbm({static_cast<const std::uint8_t*>(map), size});
    ::munmap(map, size);
    return anim;
}

std::vector<std::uint8_t> encodeMbm(std::uint16_t periodMs, const std::vector<MbmFrame>& frames) {
    std::vector<std::uint8_t> out;
    protocol::appendU16(out, std::uint32_t(frames.size()));
    protocol::appendU16(out, periodMs);
    for (const auto& f : frames) {
        const std::size_t stride = dibStride(f.width, 8);
        const std::size_t entries = f.writeColoursUsed ? f.palette.size() : 256;
        protocol::appendU32(out, kDibHeaderSize);
        protocol::appendU32(out, std::uint32_t(f.width));
        protocol::appendU32(out, std::uint32_t(f.height));
        protocol::appendU16(out, 1);
        protocol::appendU16(out, 8);
        protocol::appendU32(out, kDibRgb);
        protocol::appendU32(out, std::uint32_t(stride * std::size_t(f.height)));
        protocol::appendU32(out, 0);
        protocol::appendU32(out, 0);
        protocol::appendU32(out, f.writeColoursUsed ? std::uint32_t(f.palette.size()) : 0);
        protocol::appendU32(out, 0);
        for (std::size_t i = 0; i < entries; ++i) {
            const Colour c = i < f.palette.size() ? f.palette[i] : kBlack;
            out.push_back(blueOf(c));
            out.push_back(greenOf(c));
            out.push_back(redOf(c));
            out.push_back(0);
        }
        for (std::int32_t y = f.height - 1; y >= 0; --y) {
            const std::size_t rowStart = out.size();
            const auto* row = f.pixels.data() + std::size_t(y) * std::size_t(f.width);
            out.insert(out.end(), row, row + f.width);
            out.resize(rowStart + stride, 0);
        }
    }
    return out;
}

} // namespace ui
