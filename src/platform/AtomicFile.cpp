/*
 * Replaces a file by writing a uniquely named sibling and renaming it into place; writeAll pushes
 * the data through however many writes it takes.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For a.conf this gives .a.conf.XXXXXX in the same folder, because rename cannot cross file
    // systems.
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp gives access to the owner only, so the mode is set explicitly. The fsync precedes
    // the rename so that the new name never refers to unwritten data.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int why = errno; // for the caller's message, not the clean-up's
        ::unlink(tmpl.c_str());
        errno = why;
        return false;
    }
    // The new file is already in place, so a failed directory sync does not turn the result into
    // false.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace platform
