#include "settings/ConfigLine.h"

#include <limits>

namespace settings {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSeparator(char c) {
    return c == ' ' || c == ',' || c == ';';
}

// Parses a number at pos the way a saturating string-to-integer conversion does. Returns false when no digit
// was found; pos is then unchanged. On success pos is just past the last digit.
bool parseSaturated(std::string_view text, std::size_t& pos, std::int32_t& out) {
    std::size_t i = pos;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !isDigit(text[i]))
        return false;
    // Accumulated as a magnitude in 64 bits and clamped once beyond the 32-bit range, so any digit count is
    // fine.
    constexpr std::int64_t limit = std::int64_t{int32Max} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    if (negative)
        out = magnitude >= limit ? int32Min : static_cast<std::int32_t>(-magnitude);
    else
        out = magnitude >= int32Max ? int32Max : static_cast<std::int32_t>(magnitude);
    pos = i;
    return true;
}

} // namespace

std::optional<ConfigLine> splitConfigLine(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    ConfigLine result;
    result.key = line.substr(0, eq);
    std::size_t pos = eq + 1;
    while (result.count < maxLineValues) {
        std::int32_t value = 0;
        if (!parseSaturated(line, pos, value))
            break;
        // A saturated result cannot be told apart from an overflow, so it is never taken.
        if (value == int32Max || value == int32Min)
            break;
        result.values[static_cast<std::size_t>(result.count++)] = value;
        while (pos < line.size() && isSeparator(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
    }
    if (result.count == 0)
        return std::nullopt;
    return result;
}

ConfigFileReader::ConfigFileReader(const std::filesystem::path& path)
    : m_file(std::fopen(path.c_str(), "rbe")) {}

ConfigFileReader::~ConfigFileReader() {
    if (m_file)
        std::fclose(m_file);
}

bool ConfigFileReader::fill() {
    if (!m_file)
        return false;
    m_pos = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    return m_end > 0;
}

std::optional<std::string_view> ConfigFileReader::next() {
    for (;;) {
        std::size_t length = 0;
        bool overlong = false;
        bool any = false;
        for (;;) {
            if (m_pos >= m_end && !fill()) {
                if (!any)
                    return std::nullopt;
                break; // last line without LF
            }
            any = true;
            const char c = m_buffer[m_pos++];
            if (c == '\n')
                break;
            if (length < m_line.size())
                m_line[length++] = c;
            else
                overlong = true;
        }
        if (overlong)
            continue;
        if (length > 0 && m_line[length - 1] == '\r')
            --length;
        return std::string_view(m_line.data(), length);
    }
}

} // namespace settings
