/*
 * Finds the running program through /proc and creates directories, reporting file system errors by
 * an empty path or false instead of an exception.
 */
#include "platform/ProgramPaths.h"

#include <system_error>

namespace platform {

std::filesystem::path programPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return p;
}

std::filesystem::path programDirectory() {
    const auto p = programPath();
    return p.empty() ? p : p.parent_path();
}

bool ensureDirectory(const std::filesystem::path& dir) {
    if (dir.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return true;
    std::filesystem::create_directories(dir, ec);
    // Asked again rather than relying on ec, so a directory another process made meanwhile counts
    // too.
    return std::filesystem::is_directory(dir, ec);
}

} // namespace platform
