#include "platform/SavedStateMemory.h"

#include "platform/AtomicFile.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileSavedStateMemory::~FileSavedStateMemory() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSavedStateMemory::open() {
    if (m_fd >= 0)
        return true;
    std::array<std::uint8_t, kSize> erased{};
    erased.fill(0xFF);
    // A new image appears whole or not at all: a power cut while it is made must not leave a short file.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!writeFileAtomically(m_path,
                                 std::string_view(reinterpret_cast<const char*>(erased.data()), kSize)))
            return false;
        fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    // An image cut short (by an older program, or a copy) reads erased where it has no bytes, as a chip
    // would.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (st.st_size < static_cast<off_t>(kSize)) {
        const auto have = static_cast<std::size_t>(st.st_size);
        if (::pwrite(fd, erased.data() + have, kSize - have, st.st_size) !=
                static_cast<ssize_t>(kSize - have) ||
            ::fsync(fd) != 0) {
            ::close(fd);
            return false;
        }
    }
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
