/*
 * Reads a small private file, strips the line ends at its tail and accepts the rest only if all of
 * it is one decimal number that fits 32 bits.
 */
#include "client/PasswordFile.h"

#include "platform/ReadFile.h"

#include <charconv>

namespace client {

std::optional<std::uint32_t> readPasswordFile(const std::string& path, std::string& error) {
    // A password file is a line or two.
    auto text = platform::readPrivateFile(path, 4096, "a password file", error);
    if (!text)
        return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
        text->pop_back();
    std::uint32_t password = 0;
    const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), password);
    // from_chars stops at the first non-digit, so p short of the end rejects "12x" or "12 ".
    if (text->empty() || ec != std::errc() || p != text->data() + text->size()) {
        error = path + " does not hold a number";
        return std::nullopt;
    }
    return password;
}

} // namespace client
