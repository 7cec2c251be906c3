/*
 * Waits for other processes to end while still answering a stop request within about a tenth of a
 * second. waitForProgramEnd() takes one list of matching processes from /proc and waits for them
 * in turn, so a copy started after that is not waited for. The waits return true only if no stop
 * has been requested, even when the process is already gone.
 */
#include "tool/PanelWait.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tool {
namespace {

// How often a wait looks at the stop request.
constexpr int kSliceMs = 100;

// Compares plain text with the link's target, so exe must be the full path as the kernel reports
// it. A link that cannot be read counts as no match.
bool sameExecutable(const std::filesystem::path& link, const std::filesystem::path& exe) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(link, ec).string();
    if (ec)
        return false;
    // A program replaced on disk while it runs (a new build, a package upgrade) is still the same program.
    static constexpr std::string_view deleted = " (deleted)";
    const std::string want = exe.string();
    return target == want || target == want + std::string(deleted);
}

} // namespace

bool waitForProcessEnd(pid_t pid, platform::StopFlag& stop) {
    // Zero and negative numbers would make kill() address process groups, so they must not get
    // further.
    if (pid <= 0)
        return !stop.stopRequested();
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // In the fallback, signal 0 delivers nothing and only tests for existence; EPERM means the
    // process exists but belongs to someone else, so the loop goes on.
    if (fd < 0) {
        if (errno == ESRCH)
            return !stop.stopRequested();
        // Without pidfds (an old kernel) the process is looked at every slice instead.
        while (::kill(pid, 0) == 0 || errno == EPERM)
            if (!stop.sleepFor(std::chrono::milliseconds(kSliceMs)))
                return false;
        return !stop.stopRequested();
    }
    platform::FileDescriptor pidfd(fd);
    for (;;) {
        if (stop.stopRequested())
            return false;
        // A pidfd becomes readable when its process ends, and it keeps meaning that process even
        // if the number is reused. A time-out or EINTR leads round the loop to the next look at
        // stop.
        pollfd p{pidfd.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, kSliceMs);
        if (r > 0)
            return !stop.stopRequested();
        if (r < 0 && errno != EINTR)
            return !stop.stopRequested();
    }
}

std::vector<pid_t> findProcessesByExecutable(const std::filesystem::path& exe,
                                             const std::filesystem::path& procRoot) {
    std::vector<pid_t> found;
    std::error_code ec;
    const pid_t self = ::getpid();
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, ec)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto r = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: "123" passes, "12a" and "self" do not. This process is
        // left out, or it would wait for itself.
        if (r.ec != std::errc() || r.ptr != name.data() + name.size() || pid == self)
            continue;
        if (sameExecutable(entry.path() / "exe", exe))
            found.push_back(pid);
    }
    return found;
}

bool waitForProgramEnd(const std::filesystem::path& exe, platform::StopFlag& stop) {
    // One after the other is enough: a process that ended during an earlier wait returns at once.
    for (const pid_t pid : findProcessesByExecutable(exe))
        if (!waitForProcessEnd(pid, stop))
            return false;
    return !stop.stopRequested();
}

} // namespace tool
