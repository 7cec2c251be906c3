#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace platform {

// The small non-volatile memory that keeps the combustion state across power failures.
class SavedStateMemory {
public:
    virtual ~SavedStateMemory() = default;

    // Returns false when the memory is not there; reads and writes then fail.
    virtual bool open() = 0;
    virtual bool readByte(std::uint16_t offset, std::uint8_t& value) = 0;
    // The byte is on the medium when the call returns true.
    virtual bool writeByte(std::uint16_t offset, std::uint8_t value) = 0;
};

// A 256-byte memory image in a file; a new image reads 0xFF everywhere, as an erased chip does.
class FileSavedStateMemory final : public SavedStateMemory {
public:
    explicit FileSavedStateMemory(std::filesystem::path path) : m_path(std::move(path)) {}
    ~FileSavedStateMemory() override;

    bool open() override;
    bool readByte(std::uint16_t offset, std::uint8_t& value) override;
    bool writeByte(std::uint16_t offset, std::uint8_t value) override;

    static constexpr std::size_t kSize = 256;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// For tests: a memory in RAM that can be made to fail.
class MemorySavedStateMemory final : public SavedStateMemory {
public:
    bool open() override { return present; }
    bool readByte(std::uint16_t offset, std::uint8_t& value) override;
    bool writeByte(std::uint16_t offset, std::uint8_t value) override;

    bool present = true;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;
    std::array<std::uint8_t, 256> bytes = [] {
        std::array<std::uint8_t, 256> a{};
        a.fill(0xFF);
        return a;
    }();
};

} // namespace platform
