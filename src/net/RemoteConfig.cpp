/*
 * Turns the remote link's key file into RemoteSettings, or into a status and an error text. The
 * file is read into key and value pairs, each is checked, the pre-shared key is extracted, and the
 * pairs are wiped before either outcome is returned.
 */
#include "net/RemoteConfig.h"

#include "tls/KeyFile.h"

#include <charconv>
#include <sys/stat.h>

namespace net {

RemoteConfigResult loadRemoteConfig(const std::filesystem::path& file) {
    RemoteConfigResult r;
    struct stat st {};
    // lstat() does not follow links, so a dangling symbolic link counts as present and goes on to
    // the key file reader.
    if (::lstat(file.c_str(), &st) != 0)
        return r; // no file: no link, nothing to say
    // Set in advance, so that each early return below reports a refusal; only the end of the
    // function changes it to Loaded.
    r.status = RemoteConfigResult::Status::Refused;
    auto values = tls::readPrivateKeyFile(file, r.error);
    if (!values)
        return r;
    RemoteSettings s;
    bool good = true;
    for (const auto& [key, value] : *values) {
        if (key == "host") {
            s.host = value;
        } else if (key == "port") {
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), s.port);
            // The number must fill the whole value: 1978x stops the parse before the end and is
            // refused, as is 0.
            if (value.empty() || ec != std::errc() || p != value.data() + value.size() || s.port == 0) {
                r.error = file.string() + ": port= must be 1..65535";
                good = false;
            }
        } else if (key != "psk" && key != "psk_identity") {
            r.error = file.string() + ": unknown key " + key;
            good = false;
        }
        if (!good)
            break;
    }
    if (good && (s.host.empty() || s.host.find_first_of(" \t") != std::string::npos)) {
        r.error = file.string() + ": host= must name the server";
        good = false;
    }
    std::string why;
    // Skipped after an earlier error, so that the first message is the one kept.
    auto psk = good ? tls::pskFrom(*values, why) : std::nullopt;
    if (good && !psk) {
        r.error = file.string() + ": " + why;
        good = false;
    }
    // Has to follow pskFrom(), which reads these values, and precede the return that failures
    // take.
    tls::wipeValues(*values);
    if (!good)
        return r;
    s.psk = std::move(*psk);
    psk->clear();
    r.status = RemoteConfigResult::Status::Loaded;
    r.settings = std::move(s);
    return r;
}

} // namespace net
