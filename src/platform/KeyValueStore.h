#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// Named values grouped under keys ("Comm\lan9220\Parms"), standing in for the device drivers' settings.
// A value is a 32-bit number or a string.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // Whether the key exists (a driver's key that can be opened).
    virtual bool hasKey(const std::string& key) = 0;
    virtual bool createKey(const std::string& key) = 0;
    virtual std::optional<std::uint32_t> readNumber(const std::string& key, const std::string& name) = 0;
    virtual std::optional<std::string> readString(const std::string& key, const std::string& name) = 0;
    // Writes fail when the key does not exist.
    virtual bool writeNumber(const std::string& key, const std::string& name, std::uint32_t value) = 0;
    virtual bool writeString(const std::string& key, const std::string& name, const std::string& value) = 0;
    // Makes the key's values durable.
    virtual bool flush(const std::string& key) = 0;
};

// One number a driver reads: its key, its name under the key and the value wanted there.
struct KeyNumber {
    const char* key;
    const char* name;
    std::uint32_t value;
};

// Keeps every key in RAM. Used directly by tests, and as the base of the file-backed store.
class MemoryKeyValueStore : public KeyValueStore {
public:
    bool hasKey(const std::string& key) override;
    bool createKey(const std::string& key) override;
    std::optional<std::uint32_t> readNumber(const std::string& key, const std::string& name) override;
    std::optional<std::string> readString(const std::string& key, const std::string& name) override;
    bool writeNumber(const std::string& key, const std::string& name, std::uint32_t value) override;
    bool writeString(const std::string& key, const std::string& name, const std::string& value) override;
    bool flush(const std::string& key) override;

    // Test hooks: reads or writes of these fail.
    bool failReads = false;
    bool failWrites = false;

protected:
    using Value = std::variant<std::uint32_t, std::string>;
    template <typename T>
    std::optional<T> read(const std::string& key, const std::string& name);
    std::recursive_mutex m_mutex;
    std::map<std::string, std::map<std::string, Value>> m_keys;
};

// The store in one text file ("registry.txt" in the device directory), rewritten atomically on flush:
//   [Comm\lan9220\Parms]
//   LinkMode=dword:127
//   NetworkAddress=sz:00800F030200
class FileKeyValueStore final : public MemoryKeyValueStore {
public:
    explicit FileKeyValueStore(std::filesystem::path file);
    bool flush(const std::string& key) override;

    const std::filesystem::path& file() const { return m_file; }

private:
    void load();
    std::filesystem::path m_file;
};

} // namespace platform
