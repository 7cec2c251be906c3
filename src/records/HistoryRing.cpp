/*
 * Stores plant samples in numbered blocks in a fixed-size file, each number having one place in
 * it, and checks by CRC what it reads back. open() comes first: it takes up a matching file or
 * makes a new one, and fills an index in memory with the number, count and time span of each
 * readable block. info() answers from that index, while readBlock() goes to the file. writeBlock()
 * changes the index only after the write has succeeded. A failed write closes the descriptor, and
 * reads and writes are then refused until open() is called again.
 */
#include "records/HistoryRing.h"

#include "protocol/Bytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'T', 'E', 'V', 'O', 'H', 'I', 'S', 'T'};
constexpr std::size_t kSamplesAt = 8;
// The CRC takes the last four bytes, so it covers the spare bytes and unfilled sample places as
// well.
constexpr std::size_t kCrcAt = historyBlockSize - 4;

// Builds the one header that open() accepts, comparing all 32 bytes. Changing the version, the
// sample size or the block layout therefore makes existing files count as foreign, to be set
// aside. Bytes 20 to 27 stay zero.
std::array<std::uint8_t, historyRingHeaderSize> header() {
    std::array<std::uint8_t, historyRingHeaderSize> h{};
    std::copy(kMagic.begin(), kMagic.end(), h.begin());
    protocol::putU16(h, 8, historyRingVersion);
    protocol::putU16(h, 10, protocol::historySampleSize);
    protocol::putU16(h, 12, historySamplesPerBlock);
    protocol::putU16(h, 14, historyBlockCount);
    protocol::putU32(h, 16, historyBlockSize);
    protocol::putU32(h, 28, crc32(std::span(h).first(28)));
    return h;
}

// pread() may deliver less than asked, so the loop goes on from where it stopped. End of file
// counts as failure: a caller gets the whole span or false.
bool readAllAt(int fd, std::span<std::uint8_t> into, off_t at) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, std::span<const std::uint8_t> from, off_t at) {
    std::size_t done = 0;
    while (done < from.size()) {
        const ssize_t n = ::pwrite(fd, from.data() + done, from.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A pwrite() that returns 0 sets no errno, so a reason is supplied for the callers,
            // which copy errno into m_error.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

off_t slotOffset(std::size_t slot) {
    return static_cast<off_t>(historyRingHeaderSize + slot * historyBlockSize);
}

// The samples of one block image, or nothing when its CRC, count or number do not hold.
std::optional<std::vector<protocol::HistorySample>>
decodeBlock(std::span<const std::uint8_t, historyBlockSize> b, std::size_t slot) {
    const std::uint32_t number = protocol::getU32(b, 0);
    const std::size_t count = b[4];
    // The count is checked before it is used to index the samples. The number must belong to the
    // slot: 2017 gives 2016 % 2016 = 0 and is accepted in slot 0 only. A slot never written reads
    // as zeros and drops out on number 0.
    if (number == 0 || count == 0 || count > historySamplesPerBlock ||
        (number - 1) % historyBlockCount != slot)
        return std::nullopt;
    if (protocol::getU32(b, kCrcAt) != crc32(b.first(kCrcAt)))
        return std::nullopt;
    std::vector<protocol::HistorySample> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(protocol::decodeHistorySample(
            b.subspan(kSamplesAt + i * protocol::historySampleSize).first<protocol::historySampleSize>()));
    return out;
}

HistoryRing::BlockInfo describe(std::uint32_t number, std::span<const protocol::HistorySample> samples) {
    HistoryRing::BlockInfo info;
    info.number = number;
    info.count = static_cast<std::uint8_t>(samples.size());
    // Starting from the opposite extremes lets the first sample set all four limits. Every sample
    // is compared, so the limits hold even when the stamps within a block do not rise. Callers
    // pass at least one sample.
    info.minUtc = info.minLocal = INT64_MAX;
    info.maxUtc = info.maxLocal = INT64_MIN;
    for (const auto& s : samples) {
        info.minUtc = std::min<std::int64_t>(info.minUtc, s.utcSeconds);
        info.maxUtc = std::max<std::int64_t>(info.maxUtc, s.utcSeconds);
        info.minLocal = std::min(info.minLocal, s.localSeconds());
        info.maxLocal = std::max(info.maxLocal, s.localSeconds());
    }
    return info;
}

// A rename survives a power cut only once the directory itself is synced. A bare file name has an
// empty parent path, which means the current directory. Failure is ignored, as the ring is usable
// either way.
void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The common reflected CRC-32, as in zlib. The table is built once, on the first call; C++ makes
// that initialisation safe between threads.
std::uint32_t crc32(std::span<const std::uint8_t> data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

HistoryRing::HistoryRing(std::filesystem::path file, Durability durability)
    : m_file(std::move(file)), m_durability(durability), m_index(historyBlockCount) {}

// Forgets the descriptor, the index and the newest number first, so a reopened ring knows only
// what the file holds.
HistoryRing::Opened HistoryRing::open() {
    m_fd.reset();
    m_error = 0;
    std::fill(m_index.begin(), m_index.end(), BlockInfo{});
    m_newest = 0;
    // No device folder: nothing is kept on disk, never a ring in whatever folder the program started in.
    if (m_file.empty()) {
        m_error = ENOENT;
        return Opened::Failed;
    }

    int fd = ::open(m_file.c_str(), O_RDWR | O_CLOEXEC);
    // A read-only disk still shows what was recorded; writes then fail and are retried later.
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file leads to a new ring here. Any other reason ends in Failed, so a file
    // that exists but cannot be opened is left untouched.
    if (fd < 0) {
        if (errno != ENOENT) {
            m_error = errno;
            return Opened::Failed;
        }
        return create() ? Opened::Created : Opened::Failed;
    }
    m_fd.reset(fd);

    struct stat st {};
    std::array<std::uint8_t, historyRingHeaderSize> h{};
    // With the exact size checked too, every slot offset lies inside the file.
    const bool ours = ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(historyRingFileSize) &&
                      readAllAt(fd, h, 0) && h == header();
    if (ours)
        return readAll() ? Opened::Existing : Opened::Failed;

    // Another version or a damaged header: the file is kept for whoever can read it, and recording goes on
    // in a new ring.
    m_fd.reset();
    std::filesystem::path old = m_file;
    old += ".old";
    // rename() replaces an earlier file of that name, so only the latest ring set aside is kept.
    if (::rename(m_file.c_str(), old.c_str()) != 0) {
        m_error = errno;
        return Opened::Failed;
    }
    return create() ? Opened::Replaced : Opened::Failed;
}

// Builds the ring under a temporary name and renames it when complete, so a power cut part-way
// leaves no half-made ring under the real name. A leftover temporary file is truncated by the next
// attempt.
bool HistoryRing::create() {
    std::filesystem::path temporary = m_file;
    temporary += ".new";
    platform::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        m_error = errno;
        return false;
    }
    // The whole file is reserved now: a disk that is full today fails here, not in the middle of a block.
    const int reserved = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(historyRingFileSize));
    const auto h = header();
    if (reserved != 0 || !writeAllAt(fd.get(), h, 0) || ::fsync(fd.get()) != 0) {
        // posix_fallocate() returns its error instead of setting errno. The reason is saved before
        // the close and unlink() below, which may change errno.
        m_error = reserved != 0 ? reserved : errno;
        fd.reset();
        ::unlink(temporary.c_str());
        return false;
    }
    fd.reset();
    if (::rename(temporary.c_str(), m_file.c_str()) != 0) {
        m_error = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(m_file.parent_path());
    m_bytesWritten += historyRingFileSize;
    // The descriptor used for building was write-only; readBlock() needs to read as well.
    m_fd.reset(::open(m_file.c_str(), O_RDWR | O_CLOEXEC));
    if (!m_fd.valid()) {
        m_error = errno;
        return false;
    }
    return true;
}

// Unreadable blocks are skipped, but a failing read closes the ring. The last loop needs the final
// m_newest: at 5000, block 2984 is dropped (5000 - 2984 = 2016) and 2985 stays.
bool HistoryRing::readAll() {
    // Read once, block by block, so that opening never holds the whole file in memory.
    std::array<std::uint8_t, historyBlockSize> b{};
    for (std::size_t slot = 0; slot < historyBlockCount; ++slot) {
        if (!readAllAt(m_fd.get(), b, slotOffset(slot))) {
            m_error = errno ? errno : EIO;
            m_fd.reset();
            return false;
        }
        const auto samples = decodeBlock(b, slot);
        if (!samples)
            continue;
        m_index[slot] = describe(protocol::getU32(b, 0), *samples);
        // After a wrap the last slot is not the newest: with 2018 blocks written, slots 0 and 1
        // hold 2017 and 2018 while slot 2 still holds 3.
        m_newest = std::max(m_newest, m_index[slot].number);
    }
    // A slot still holding a block older than a whole turn of the ring (seen after a damaged stretch) is no
    // longer in sequence with the rest.
    for (auto& info : m_index)
        if (info.number != 0 && m_newest - info.number >= historyBlockCount)
            info = BlockInfo{};
    return true;
}

// Arguments out of range are refused without closing the ring or touching m_error. Writing a
// number again overwrites the same slot.
bool HistoryRing::writeBlock(std::uint32_t number, std::span<const protocol::HistorySample> samples) {
    if (!m_fd.valid() || number == 0 || samples.empty() || samples.size() > historySamplesPerBlock)
        return false;
    // Zeroed, so a block with fewer samples has defined bytes under its CRC.
    std::array<std::uint8_t, historyBlockSize> b{};
    protocol::putU32(b, 0, number);
    b[4] = static_cast<std::uint8_t>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        protocol::encodeHistorySample(samples[i], std::span(b)
                                                      .subspan(kSamplesAt + i * protocol::historySampleSize)
                                                      .first<protocol::historySampleSize>());
    protocol::putU32(b, kCrcAt, crc32(std::span(b).first(kCrcAt)));
    const std::size_t slot = slotOf(number);
    if (!writeAllAt(m_fd.get(), b, slotOffset(slot)) ||
        (m_durability == Durability::Synced && ::fdatasync(m_fd.get()) != 0)) {
        m_error = errno;
        m_fd.reset();
        return false;
    }
    m_bytesWritten += historyBlockSize;
    m_index[slot] = describe(number, samples);
    // Rewriting an older block must not lower the newest number.
    m_newest = std::max(m_newest, number);
    return true;
}

std::vector<protocol::HistorySample> HistoryRing::readBlock(std::uint32_t number) {
    if (!m_fd.valid() || number == 0)
        return {};
    std::array<std::uint8_t, historyBlockSize> b{};
    if (!readAllAt(m_fd.get(), b, slotOffset(slotOf(number))))
        return {};
    auto samples = decodeBlock(b, slotOf(number));
    // decodeBlock() accepts any number that belongs to the slot, so the exact one is checked here:
    // asking for block 1 when slot 0 holds 2017 gives nothing.
    if (!samples || protocol::getU32(b, 0) != number)
        return {};
    return std::move(*samples);
}

// The pointer leads into the index, so what it shows changes when the slot is written again or the
// ring reopened.
const HistoryRing::BlockInfo* HistoryRing::info(std::uint32_t number) const {
    if (number == 0)
        return nullptr;
    const BlockInfo& i = m_index[slotOf(number)];
    return i.number == number ? &i : nullptr;
}

} // namespace records
