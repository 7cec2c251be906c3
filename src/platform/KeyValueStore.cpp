/*
 * Keeps numbers and strings grouped under keys in a map, and for the file-backed store mirrors
 * that map in a text file. Reads and writes touch only the map, under the mutex; a change reaches
 * the file when flush is called. Keys, names and strings that would break the line format are
 * refused on the way in, so that load can parse the lines flush writes.
 */
#include "platform/KeyValueStore.h"

#include "platform/AtomicFile.h"
#include "platform/ReadFile.h"

#include <charconv>
#include <sstream>

namespace platform {

bool MemoryKeyValueStore::hasKey(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return m_keys.count(key) != 0;
}

bool MemoryKeyValueStore::createKey(const std::string& key) {
    if (key.empty() || key.find_first_of("[]\r\n") != std::string::npos)
        return false;
    std::lock_guard lock(m_mutex);
    // Adds an empty section for a new key and leaves the values of an existing one alone, so
    // creating a key twice also succeeds.
    m_keys[key];
    return true;
}

template <typename T>
std::optional<T> MemoryKeyValueStore::read(const std::string& key, const std::string& name) {
    std::lock_guard lock(m_mutex);
    if (failReads)
        return std::nullopt;
    const auto k = m_keys.find(key);
    if (k == m_keys.end())
        return std::nullopt;
    const auto v = k->second.find(name);
    // A value stored as the other type counts as absent; std::get would throw on it.
    if (v == k->second.end() || !std::holds_alternative<T>(v->second))
        return std::nullopt;
    return std::get<T>(v->second);
}

std::optional<std::uint32_t> MemoryKeyValueStore::readNumber(const std::string& key,
                                                             const std::string& name) {
    return read<std::uint32_t>(key, name);
}

std::optional<std::string> MemoryKeyValueStore::readString(const std::string& key, const std::string& name) {
    return read<std::string>(key, name);
}

namespace {

// A registry file is a few hundred bytes; anything beyond this is not one.
constexpr std::size_t kMaxStoreBytes = 1 << 20;

// load cuts a line at its first '=' and takes a bracketed line for a key, so neither character may
// appear in a name. String values may hold both.
bool validName(const std::string& name) {
    return !name.empty() && name.find_first_of("=[]\r\n") == std::string::npos;
}
} // namespace

bool MemoryKeyValueStore::writeNumber(const std::string& key, const std::string& name, std::uint32_t value) {
    std::lock_guard lock(m_mutex);
    const auto k = m_keys.find(key);
    if (failWrites || k == m_keys.end() || !validName(name))
        return false;
    k->second[name] = value;
    return true;
}

bool MemoryKeyValueStore::writeString(const std::string& key, const std::string& name,
                                      const std::string& value) {
    std::lock_guard lock(m_mutex);
    const auto k = m_keys.find(key);
    if (failWrites || k == m_keys.end() || !validName(name) ||
        value.find_first_of("\r\n") != std::string::npos)
        return false;
    k->second[name] = value;
    return true;
}

// There is nothing to save in RAM, so the result only tells whether the key exists.
bool MemoryKeyValueStore::flush(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return m_keys.count(key) != 0;
}

// load takes no lock: no other thread can hold the object during construction.
FileKeyValueStore::FileKeyValueStore(std::filesystem::path file) : m_file(std::move(file)) {
    load();
}

void FileKeyValueStore::load() {
    std::istringstream in(readFileText(m_file, kMaxStoreBytes));
    std::string line;
    std::map<std::string, Value>* section = nullptr;
    // Lines of a damaged file that do not parse are skipped; one bad line costs only its own value.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Map entries do not move when others are added, so the pointer stays good. A repeated
            // header continues the same key, and later values replace earlier ones.
            section = &m_keys[line.substr(1, line.size() - 2)];
            continue;
        }
        const auto eq = line.find('=');
        if (!section || eq == std::string::npos || eq == 0)
            continue;
        const std::string name = line.substr(0, eq);
        const std::string rest = line.substr(eq + 1);
        if (rest.rfind("dword:", 0) == 0) {
            std::uint32_t v = 0;
            const char* first = rest.data() + 6;
            const char* last = rest.data() + rest.size();
            const auto r = std::from_chars(first, last, v);
            // The number is decimal and must fill the rest of the line: "dword:127" is kept, while
            // "dword:12x", "dword:" and "dword:4294967296", which overflows 32 bits, are skipped.
            if (r.ec == std::errc() && r.ptr == last && first != last)
                (*section)[name] = v;
        } else if (rest.rfind("sz:", 0) == 0) {
            (*section)[name] = rest.substr(3);
        }
    }
}

bool FileKeyValueStore::flush(const std::string& key) {
    std::lock_guard lock(m_mutex);
    if (m_keys.count(key) == 0)
        return false;
    // One file holds all keys, so the whole map is written whichever key was asked for.
    std::ostringstream out;
    for (const auto& [k, values] : m_keys) {
        out << '[' << k << "]\n";
        for (const auto& [name, value] : values) {
            if (std::holds_alternative<std::uint32_t>(value))
                out << name << "=dword:" << std::get<std::uint32_t>(value) << '\n';
            else
                out << name << "=sz:" << std::get<std::string>(value) << '\n';
        }
    }
    return writeFileAtomically(m_file, out.str());
}

} // namespace platform
