#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The first maxBytes bytes of a small file, empty when it cannot be read. Opened close-on-exec, unlike the
// standard streams, so that a program started meanwhile from another thread inherits nothing.
std::string readFileText(const std::filesystem::path& file, std::size_t maxBytes = 1 << 20);

// The first line of a small file without its surrounding blanks, tabs and CR; empty when there is none. For
// the one-line command files of the device folder.
std::string readFirstLine(const std::filesystem::path& file);

// A small file that holds a secret (a key, a password): refused unless it is a regular file that neither
// its group nor others may read or change, and no longer than maxBytes (kind names it in that refusal).
// The read buffer is wiped; error never quotes the contents.
std::optional<std::string> readPrivateFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           std::string_view kind, std::string& error);

} // namespace platform
