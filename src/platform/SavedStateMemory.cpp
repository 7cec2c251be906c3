#include "platform/SavedStateMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileSavedStateMemory::~FileSavedStateMemory() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSavedStateMemory::open() {
    if (m_fd >= 0)
        return true;
    int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        std::array<std::uint8_t, kSize> erased{};
        erased.fill(0xFF);
        if (::pwrite(fd, erased.data(), erased.size(), 0) != static_cast<ssize_t>(erased.size()) ||
            ::fsync(fd) != 0) {
            ::close(fd);
            ::unlink(m_path.c_str());
            return false;
        }
    }
    if (fd < 0)
        return false;
    m_fd = fd;
    return true;
}

bool FileSavedStateMemory::readByte(std::uint16_t offset, std::uint8_t& value) {
    if (m_fd < 0 || offset >= kSize)
        return false;
    return ::pread(m_fd, &value, 1, offset) == 1;
}

bool FileSavedStateMemory::writeByte(std::uint16_t offset, std::uint8_t value) {
    if (m_fd < 0 || offset >= kSize)
        return false;
    return ::pwrite(m_fd, &value, 1, offset) == 1 && ::fdatasync(m_fd) == 0;
}

bool MemorySavedStateMemory::readByte(std::uint16_t offset, std::uint8_t& value) {
    if (!present || failReads || offset >= bytes.size())
        return false;
    value = bytes[offset];
    return true;
}

bool MemorySavedStateMemory::writeByte(std::uint16_t offset, std::uint8_t value) {
    if (!present || failWrites || offset >= bytes.size())
        return false;
    bytes[offset] = value;
    ++writes;
    return true;
}

} // namespace platform
