#include "platform/LinuxSerialPort.h"

#include "platform/ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

namespace platform {
namespace {

speed_t baudConstant(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// Which process has the port: the holder of a lock on the device node, found through /proc/locks.
OpenResult busy(const std::string& path, int fd) {
    OpenResult r{OpenStatus::Busy, EBUSY};
    struct stat st {};
    if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(path.c_str(), &st)) != 0)
        return r;
    r.holder = findLockHolder(readFileText("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino);
    if (r.holder > 0)
        r.holderName = readFirstLine("/proc/" + std::to_string(r.holder) + "/comm");
    return r;
}

int pollTimeout(const Clock& clock, std::int64_t timeoutMs) {
    if (timeoutMs <= 0)
        return 0;
    const auto real = std::chrono::ceil<std::chrono::milliseconds>(clock.realDuration(timeoutMs)).count();
    return static_cast<int>(std::min<long long>(std::max<long long>(real, 1), 24LL * 3600 * 1000));
}

} // namespace

OpenResult LinuxSerialPort::open(const std::string& path, int baud) {
    close();
    const speed_t speed = baudConstant(baud);
    if (speed == B0)
        return {OpenStatus::Failed, EINVAL};
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        if (error == EBUSY)
            return busy(path, -1);
        const bool missing = error == ENOENT || error == ENXIO || error == ENODEV || error == EIO;
        return {missing ? OpenStatus::Missing : OpenStatus::Failed, error};
    }
    termios tio{};
    if (::tcgetattr(fd.get(), &tio) != 0)
        return {OpenStatus::Failed, errno}; // not a tty
    // The lock comes before any change to the line, so that a refused opener (root passes the exclusive
    // mode) neither resets the holder's settings nor flushes its bytes. Refused, the descriptor is closed
    // as it is: the exclusive mode is the holder's, not ours to clear.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return busy(path, fd.get());
        return {OpenStatus::Failed, errno};
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0 || ::ioctl(fd.get(), TIOCEXCL) != 0)
        return {OpenStatus::Failed, errno};
    ::tcflush(fd.get(), TCIOFLUSH);
    m_fd = std::move(fd);
    return {OpenStatus::Opened};
}

void LinuxSerialPort::close() {
    if (m_fd.valid())
        ::ioctl(m_fd.get(), TIOCNXCL);
    m_fd.reset(); // the flock goes with the last descriptor of the open file
}

ReadResult LinuxSerialPort::read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) {
    if (!m_fd.valid())
        return {ReadStatus::Failed, 0};
    if (buffer.empty())
        return {ReadStatus::Data, 0};
    const auto deadline = std::chrono::steady_clock::now() + m_clock.realDuration(timeoutMs);
    bool pollSaidReadable = false;
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer.data(), buffer.size());
        if (n > 0)
            return {ReadStatus::Data, static_cast<std::size_t>(n)};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return {ReadStatus::Failed, 0};
        // A raw tty answers "nothing" with 0 bytes. After poll said readable, 0 bytes means the far end is
        // gone.
        if (n == 0 && pollSaidReadable)
            return {ReadStatus::Failed, 0};
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0))
            return {ReadStatus::Timeout, 0};
        pollfd pfd{m_fd.get(), POLLIN, 0};
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int rc = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(leftMs, 24LL * 3600 * 1000)));
        if (rc < 0 && errno != EINTR)
            return {ReadStatus::Failed, 0};
        if (rc > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return {ReadStatus::Failed, 0};
        pollSaidReadable = rc > 0;
    }
}

bool LinuxSerialPort::write(std::span<const std::uint8_t> data) {
    if (!m_fd.valid())
        return false;
    // A peer that stops reading must not block the writer for ever.
    const int stallMs = pollTimeout(m_clock, 1000);
    while (!data.empty()) {
        const ssize_t n = ::write(m_fd.get(), data.data(), data.size());
        if (n > 0) {
            data = data.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd pfd{m_fd.get(), POLLOUT, 0};
        const int rc = ::poll(&pfd, 1, stallMs);
        if (rc == 0 || (rc < 0 && errno != EINTR) ||
            (rc > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))))
            return false;
    }
    return true;
}

pid_t findLockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"; a blocked waiter's line has "->" after the number.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%lu", major, minor, inode);
    std::size_t pos = 0;
    while (pos < procLocks.size()) {
        const std::size_t end = std::min(procLocks.find('\n', pos), procLocks.size());
        std::istringstream line{std::string(procLocks.substr(pos, end - pos))};
        pos = end + 1;
        std::string id, type, mode, access, where;
        long pid = 0;
        if (!(line >> id >> type) || type == "->")
            continue;
        if (line >> mode >> access >> pid >> where && where == file && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

} // namespace platform
