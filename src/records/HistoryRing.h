#pragma once

#include "platform/FileDescriptor.h"
#include "protocol/History.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace records {

inline constexpr const char* historyFileName = "history.ring";
inline constexpr std::uint16_t historyRingVersion = 1;
inline constexpr std::size_t historySamplesPerBlock = 10; // ten minutes
inline constexpr std::size_t historyBlockCount = 2016;    // fourteen days of blocks
inline constexpr std::size_t historyRingHeaderSize = 32;
// u32 block number, u8 sample count, three spare bytes, the samples, u32 CRC-32 of everything before it.
inline constexpr std::size_t historyBlockSize = 8 + historySamplesPerBlock * protocol::historySampleSize + 4;
inline constexpr std::size_t historyRingFileSize =
    historyRingHeaderSize + historyBlockCount * historyBlockSize;

// Whether each block write waits until it is on the storage. Tests that write weeks of blocks skip the wait;
// the panel never does.
enum class Durability { Synced, Unsynced };

// The history ring file: a header (magic, version, layout, CRC) and a fixed number of block slots, made at
// its full size when it is created, so that writing into it later never needs space the disk may not have.
// Block number n (from 1) lives in slot (n - 1) % blockCount and replaces block n - blockCount. Every block
// carries its own CRC: a block torn by a power cut, or damaged later, is skipped and the others stay.
// Not thread-safe: its owner serialises every call.
class HistoryRing {
public:
    enum class Opened {
        Existing, // a ring of this version was read
        Created,  // there was none; an empty one was made
        Replaced, // the file was not a ring of this version: it was kept beside as history.ring.old and an
                  // empty ring made
        Failed,   // no ring could be read or made (errno-style reason in error())
    };

    struct BlockInfo {
        std::uint32_t number = 0; // 0: the slot holds no readable block
        std::uint8_t count = 0;
        std::int64_t minUtc = 0, maxUtc = 0;
        std::int64_t minLocal = 0, maxLocal = 0;
    };

    explicit HistoryRing(std::filesystem::path file, Durability durability = Durability::Synced);

    Opened open();
    bool isOpen() const { return m_fd.valid(); }
    void close() { m_fd.reset(); }
    const std::filesystem::path& path() const { return m_file; }
    int error() const { return m_error; }

    // Writes block `number` (from 1) with 1..historySamplesPerBlock samples into its slot. False when the
    // write failed (the ring is then closed, to be opened again later).
    bool writeBlock(std::uint32_t number, std::span<const protocol::HistorySample> samples);
    // The samples of block `number` as it is on the disk now; empty when the slot holds another block or a
    // damaged one.
    std::vector<protocol::HistorySample> readBlock(std::uint32_t number);

    // The newest block number read or written, 0 when the ring is empty.
    std::uint32_t newestBlock() const { return m_newest; }
    // What the slot of block `number` held when last read or written; nullptr when that is another block.
    const BlockInfo* info(std::uint32_t number) const;

    // Bytes handed to the disk since the ring was made or opened (headers, blocks), for the wear figures.
    std::uint64_t bytesWritten() const { return m_bytesWritten; }

private:
    bool create();
    bool readAll();
    static std::size_t slotOf(std::uint32_t number) { return (number - 1) % historyBlockCount; }

    std::filesystem::path m_file;
    Durability m_durability;
    platform::FileDescriptor m_fd;
    std::vector<BlockInfo> m_index; // by slot
    std::uint32_t m_newest = 0;
    std::uint64_t m_bytesWritten = 0;
    int m_error = 0;
};

std::uint32_t crc32(std::span<const std::uint8_t> data);

} // namespace records
