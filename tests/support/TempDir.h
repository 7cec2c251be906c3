/*
 * Gives tests a scratch directory and helpers to write, read and search text files.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace testsupport {

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    // Process id and counter keep directories apart between processes and within one. Leftovers
    // under the same name are cleared first, as process ids get reused.
    TempDir() {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("tevo-cfg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // With an error code the removal does not throw on a file system error, which in a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void writeText(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file that cannot be opened reads as an empty text.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line of a file text that starts with "KEY=", without its LF; empty when there is none.
inline std::string lineOf(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::string_view line = text.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
        // The length check keeps the index in range, and the '=' must follow directly: key TWAT
        // does not match "TWAT_UST=66".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return std::string(line);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return {};
}

} // namespace testsupport
