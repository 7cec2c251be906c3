#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace settings {

inline constexpr int maxLineValues = 3;

// One "KEY=values" line taken apart. key points into the line it was split from.
struct ConfigLine {
    std::string_view key;
    std::array<std::int32_t, maxLineValues> values{};
    int count = 0; // 1..3

    std::span<const std::int32_t> valueList() const {
        return {values.data(), static_cast<std::size_t>(count)};
    }
};

// Splits one line (without its LF). Empty when the line holds no setting: no "=", or no number after it.
// The key is everything before the first "=", blanks included. Up to three base-10 numbers follow, separated
// by any mix of blanks, commas and semicolons; text that is neither ends the list. A number beyond the 32-bit
// range saturates, and a saturated value ends the list without being taken.
std::optional<ConfigLine> splitConfigLine(std::string_view line);

// Lines longer than this are skipped whole: no writer produces one, and it bounds the memory a bad file can
// take.
inline constexpr std::size_t maxConfigLineLength = 4096;

// Reads a configuration file line by line. A CR just before the LF is dropped (files edited on a PC); a last
// line without LF is read too.
class ConfigFileReader {
public:
    explicit ConfigFileReader(const std::filesystem::path& path);
    ~ConfigFileReader();
    ConfigFileReader(const ConfigFileReader&) = delete;
    ConfigFileReader& operator=(const ConfigFileReader&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // The next line, valid until the following call; empty at the end of the file or on a read error.
    std::optional<std::string_view> next();

private:
    bool fill();

    std::FILE* m_file = nullptr;
    std::array<char, 4096> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::array<char, maxConfigLineLength> m_line{};
};

} // namespace settings
