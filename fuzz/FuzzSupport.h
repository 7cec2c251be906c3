// Shared by the fuzz targets: an invariant check that stops the run where it fails, and a scratch folder of
// the process's own for the targets whose parsers read files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Made once per process and removed at exit; unique per process, so parallel runs do not meet.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tevo-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Writes bytes to a file of the scratch folder, replacing it; no sync, the fuzzer only reads it back.
inline void writeScratch(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good());
}

} // namespace fuzz
