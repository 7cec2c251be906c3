/*
 * Reads small files into strings, retrying reads that a signal interrupts. readFileText cuts the
 * text off at maxBytes and readFirstLine trims what it gets from there, both giving an empty
 * string when the file cannot be opened; readPrivateFile instead checks the file's type and mode
 * first, rejects an oversized file and explains a refusal in error.
 */
#include "platform/ReadFile.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string readFileText(const std::filesystem::path& file, std::size_t maxBytes) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return {};
    std::string text;
    char buf[4096];
    while (text.size() < maxBytes) {
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, maxBytes - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, std::size_t(n));
    }
    return text;
}

std::string readFirstLine(const std::filesystem::path& file) {
    const std::string text = readFileText(file);
    // With no newline find gives npos, and substr then takes the whole text.
    const std::string line = text.substr(0, text.find('\n'));
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::optional<std::string> readPrivateFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           std::string_view kind, std::string& error) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the one read even if the path is
    // replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = file.string() + " is not a regular file";
        return std::nullopt;
    }
    // Mode 0600 or 0400 passes; 0640 is refused for its group read bit.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = file.string() +
                " may be read or changed by others; make it readable by its owner only (chmod 600)";
        return std::nullopt;
    }
    std::string text;
    text.reserve(maxBytes + 1); // one allocation, so no copy of the secret is left behind in freed memory
    char buf[512];
    bool failed = false;
    // Reads up to one byte past the limit to tell a full file from one too long: with maxBytes 64,
    // 64 bytes pass and a 65th causes the refusal.
    while (text.size() <= maxBytes) {
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, maxBytes + 1 - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::explicit_bzero(buf, sizeof buf);
    if (failed || text.size() > maxBytes) {
        ::explicit_bzero(text.data(), text.size());
        error =
            failed ? "cannot read " + file.string() : file.string() + " is too long for " + std::string(kind);
        return std::nullopt;
    }
    return text;
}

} // namespace platform
