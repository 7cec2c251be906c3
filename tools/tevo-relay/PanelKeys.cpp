/*
 * Reads a private file of panel keys line by line into credentials paired with a serial. The first
 * bad line ends the loop with its number in error, and no partial list is returned. Buffers that
 * held key text are overwritten along the way.
 */
#include "tevo-relay/PanelKeys.h"

#include "platform/ReadFile.h"
#include "tls/KeyFile.h"

#include <charconv>
#include <mbedtls/platform_util.h>
#include <set>
#include <sstream>

namespace relay {
namespace {

// clear alone would leave the bytes in memory, and a plain memset before it could be optimised
// away; mbedtls_platform_zeroize is not.
void wipe(std::string& s) {
    if (!s.empty())
        mbedtls_platform_zeroize(s.data(), s.size());
    s.clear();
}

} // namespace

std::optional<std::vector<PanelKey>> readPanelKeys(const std::filesystem::path& file, std::string& error) {
    // A line is at most about 150 bytes: room for many thousands of panels.
    static constexpr std::size_t maxBytes = 4 * 1024 * 1024;
    auto text = platform::readPrivateFile(file, maxBytes, "a key file", error);
    if (!text)
        return std::nullopt;
    std::vector<PanelKey> keys;
    std::set<std::string> identities;
    std::set<std::uint32_t> serials;
    std::size_t at = 0, lineNo = 0;
    bool good = true;
    while (good && at < text->size()) {
        // find gives npos on a last line without a line feed; min turns that into the text's end.
        const std::size_t end = std::min(text->find('\n', at), text->size());
        std::string line = text->substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            wipe(line);
            continue;
        }
        std::istringstream fields(line);
        std::string identity, serialText, hex, extra;
        // Fields are split at blanks. A fourth one lands in extra and makes the line malformed.
        fields >> identity >> serialText >> hex >> extra;
        const std::string where = file.string() + " line " + std::to_string(lineNo) + ": ";
        std::uint32_t serial = 0;
        const auto [p, ec] =
            std::from_chars(serialText.data(), serialText.data() + serialText.size(), serial);
        std::string why;
        tls::KeyValues values{{"psk", hex}, {"psk_identity", identity}};
        auto psk = hex.empty() || !extra.empty() ? std::nullopt : tls::pskFrom(values, why);
        tls::wipeValues(values);
        if (!psk) {
            error = where + (why.empty() ? "not an `identity serial key` line" : why);
            good = false;
        } else if (serialText.empty() || ec != std::errc() || p != serialText.data() + serialText.size()) {
            error = where + "the serial must be a number";
            // Both sets span the whole file. RelayServer maps identity to serial, so a repeated
            // identity would silently replace the earlier panel's serial.
            good = false;
        } else if (!identities.insert(identity).second || !serials.insert(serial).second) {
            error = where + "an identity or a serial given twice";
            good = false;
        } else {
            keys.push_back({std::move(*psk), serial});
        }
        wipe(line);
        wipe(hex);
    }
    // Reached after a bad line too, since the loop ends through good and not by returning.
    wipe(*text);
    if (!good)
        return std::nullopt;
    if (keys.empty()) {
        error = file.string() + ": no panel keys";
        return std::nullopt;
    }
    return keys;
}

} // namespace relay
