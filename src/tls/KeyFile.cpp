/*
 * Reads small key=value files and turns their psk and psk_identity entries into PskCredentials.
 * readPrivateKeyFile splits the text into a map, pskFrom checks and decodes the two entries, and
 * readPskFile runs both and refuses any other key. The file text, each line and the map's values
 * may hold a key, so they are overwritten before they are dropped; a caller of readPrivateKeyFile
 * does that for the returned map with wipeValues.
 */
#include "tls/KeyFile.h"

#include "platform/ReadFile.h"

#include <mbedtls/platform_util.h>

namespace tls {
namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    // Past this test a last non-blank must exist too, so the length needs no check: in "  ab "
    // first is 2, last is 3 and the length is 2.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Gives 0 to 15 for either letter case and -1 for anything else, so callers test the sign before
// they combine digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Wipes a string that held key material before it is freed.
void wipe(std::string& s) {
    // Has to come before clear(), which sets the size to 0. A compiler may drop a plain memset on
    // memory that is about to be freed; this call stays.
    if (!s.empty())
        mbedtls_platform_zeroize(s.data(), s.size());
    s.clear();
}

} // namespace

std::optional<KeyValues> readPrivateKeyFile(const std::filesystem::path& file, std::string& error) {
    // Key files are a few lines; anything longer is not one.
    static constexpr std::size_t maxBytes = 4096;
    auto read = platform::readPrivateFile(file, maxBytes, "a key file", error);
    if (!read)
        return std::nullopt;
    std::string text = std::move(*read);
    KeyValues values;
    std::size_t lineNo = 0;
    std::size_t at = 0;
    bool good = true;
    while (good && at < text.size()) {
        // Without a final LF, find gives npos and min picks the text's size. In "a=1\nb=2" the
        // second line runs from 4 to 7, then at becomes 8 and the loop ends.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') {
            wipe(line);
            continue;
        }
        // Only the first '=' splits, so a later one stays part of the value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = file.string() + " line " + std::to_string(lineNo) + ": not a key=value line";
            good = false;
        } else {
            const std::string key = trim(line.substr(0, eq));
            if (values.count(key)) {
                error = file.string() + " line " + std::to_string(lineNo) + ": " + key + " given twice";
                good = false;
            } else {
                std::string value = trim(line.substr(eq + 1));
                // No value holds a blank, so a blank and a # behind one is a comment put where none is read.
                const auto hash = value.find('#');
                // "ab #c" is refused, while "ab#c" passes. A value that starts with # has nothing
                // before it to look at, hence the test for hash > 0.
                if (hash != std::string::npos && hash > 0 &&
                    (value[hash - 1] == ' ' || value[hash - 1] == '\t')) {
                    error = file.string() + " line " + std::to_string(lineNo) +
                            ": a comment must be on a line of its own";
                    good = false;
                }
                // Stored even when the line was just refused, so that wipeValues below overwrites
                // it too.
                values[key] = std::move(value);
            }
        }
        wipe(line);
    }
    wipe(text);
    if (!good) {
        wipeValues(values);
        return std::nullopt;
    }
    return values;
}

// The keys stay in the map, each with an empty value.
void wipeValues(KeyValues& values) {
    for (auto& [k, v] : values)
        wipe(v);
}

std::optional<PskCredentials> pskFrom(const KeyValues& values, std::string& error) {
    const auto psk = values.find("psk");
    const auto id = values.find("psk_identity");
    if (psk == values.end() || id == values.end()) {
        error = "psk= and psk_identity= are both needed";
        return std::nullopt;
    }
    const std::string& hex = psk->second;
    // Two digits make a byte, so 16 to 32 bytes are 32 to 64 digits. The even length also means
    // hex[i + 1] exists in the loop below.
    if (hex.size() % 2 != 0 || hex.size() < 2 * minPskBytes || hex.size() > 2 * maxPskBytes) {
        error = "psk= must be " + std::to_string(minPskBytes) + " to " + std::to_string(maxPskBytes) +
                " bytes written as hex digits";
        return std::nullopt;
    }
    PskCredentials out;
    // Reserving the full size keeps push_back from reallocating, which would leave part of the key
    // behind in freed memory.
    out.key.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            error = "psk= must be written as hex digits";
            return std::nullopt;
        }
        // "3f" gives 3 * 16 + 15 = 63.
        out.key.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    const std::string& identity = id->second;
    if (identity.empty() || identity.size() > maxIdentityBytes) {
        error = "psk_identity= must be 1 to " + std::to_string(maxIdentityBytes) + " characters";
        return std::nullopt;
    }
    // Bytes above 127 are refused whether char is signed or not: they are either negative, so
    // below the blank, or greater than '~'.
    for (const char c : identity)
        if (c <= ' ' || c > '~') {
            error = "psk_identity= must be printable characters without blanks";
            return std::nullopt;
        }
    out.identity = identity;
    return out;
}

std::optional<PskCredentials> readPskFile(const std::filesystem::path& file, std::string& error) {
    auto values = readPrivateKeyFile(file, error);
    if (!values)
        return std::nullopt;
    for (const auto& [key, value] : *values)
        if (key != "psk" && key != "psk_identity") {
            error = file.string() + ": unknown key " + key;
            wipeValues(*values);
            return std::nullopt;
        }
    auto psk = pskFrom(*values, error);
    // The credentials are copies, so the map is wiped whether pskFrom succeeded or not.
    wipeValues(*values);
    if (!psk)
        error = file.string() + ": " + error;
    return psk;
}

} // namespace tls
