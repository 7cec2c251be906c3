#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes all of data to fd, going on after short writes and interruptions; false on any other failure.
bool writeAll(int fd, std::string_view data);

// Replaces path with data so that a power loss at any moment leaves either the old or the new file whole:
// a temporary file in the same directory is written, flushed to disk and renamed over the old one, then the
// directory is synced. On failure the old file is untouched, the temporary file is removed and errno says
// why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);

} // namespace platform
