// The remote link's keys and its relay's first answer, as they come from outside: remote.conf (written by
// hand or by an installer), a PSK key file of the relay or an application, and the bytes a relay sends an
// application before its first answer. The input up to its first form feed is remote.conf, up to the second
// the key file, the rest the relay's bytes. The files are written owner-only, as the parsers demand.
#include "FuzzSupport.h"
#include "net/RemoteConfig.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/Relay.h"
#include "tls/KeyFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

std::string_view part(std::string_view& rest) {
    const std::size_t ff = rest.find('\f');
    const std::string_view out = rest.substr(0, ff);
    rest = ff == std::string_view::npos ? std::string_view{} : rest.substr(ff + 1);
    return out;
}

void writePrivate(const std::filesystem::path& path, std::string_view text) {
    fuzz::writeScratch(path, text);
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key that was taken is one the TLS layer can use, and no error repeats the key that was refused.
void checkKey(const std::optional<tls::PskCredentials>& psk, std::string_view file,
              const std::string& error) {
    if (psk) {
        fuzz::check(psk->key.size() >= tls::minPskBytes && psk->key.size() <= tls::maxPskBytes);
        fuzz::check(!psk->identity.empty() && psk->identity.size() <= tls::maxIdentityBytes);
        for (const char c : psk->identity)
            fuzz::check(c > ' ' && c <= '~');
        return;
    }
    fuzz::check(!error.empty());
    const std::size_t at = file.find("psk=");
    if (at == std::string_view::npos)
        return;
    std::size_t end = at + 4;
    while (end < file.size() && isHex(file[end]))
        ++end;
    const std::string_view hex = file.substr(at + 4, end - at - 4);
    if (hex.size() >= 2 * tls::minPskBytes)
        fuzz::check(error.find(hex) == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::text(data, size);
    const std::string_view remoteConf = part(rest);
    const std::string_view keyFile = part(rest);
    const std::string_view relayBytes = rest;

    const auto& dir = fuzz::scratchDir();
    writePrivate(dir / net::remoteConfigName, remoteConf);
    const auto config = net::loadRemoteConfig(dir / net::remoteConfigName);
    fuzz::check(config.status != net::RemoteConfigResult::Status::Missing);
    fuzz::check(config.settings.has_value() == (config.status == net::RemoteConfigResult::Status::Loaded));
    if (config.settings) {
        fuzz::check(!config.settings->host.empty() && config.settings->port != 0);
        checkKey(config.settings->psk, remoteConf, {});
    } else {
        checkKey(std::nullopt, remoteConf, config.error);
    }

    writePrivate(dir / "relay.key", keyFile);
    std::string error;
    const auto psk = tls::readPskFile(dir / "relay.key", error);
    checkKey(psk, keyFile, error);

    // The client's wait for the relay's answer: state events may come first, any other frame is skipped.
    protocol::FrameReader reader;
    reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(relayBytes.data()), relayBytes.size()));
    while (auto f = reader.next()) {
        fuzz::check(f->payload.size() <= protocol::maxPayload);
        if (f->kind == protocol::kind::relayAnswer) {
            if (const auto answer = protocol::decodeRelayAnswer(f->payload))
                fuzz::check(protocol::decodeRelayAnswer(protocol::encodeRelayAnswer(*answer)) == answer);
            break;
        }
        if (f->kind == protocol::kind::stateEvent)
            (void)protocol::decodeStateEvent(f->payload);
    }
    return 0;
}
