#pragma once

#include "tls/TlsConfig.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tls {

// The small key=value files that hold a pre-shared key (remote.conf of the panel, the relay's and the
// applications' key files). One `key=value` line each; blank lines and lines starting with # are skipped
// (a comment behind a value refuses the file);
// blanks around keys and values and a CR before the LF are dropped.
using KeyValues = std::map<std::string, std::string>;

// Reads such a file, refusing it (error says why, never what it holds) when it is not a regular file or when
// its group or others may read or write it: a key readable by others is no secret. Unknown keys are kept for
// the caller to judge; a repeated key or a line without '=' refuses the file.
std::optional<KeyValues> readPrivateKeyFile(const std::filesystem::path& file, std::string& error);

// The `psk=` (hex, 16..32 bytes) and `psk_identity=` (1..64 printable characters without blanks) entries.
// error names the entry at fault, never the key.
std::optional<PskCredentials> pskFrom(const KeyValues& values, std::string& error);

// Wipes every value (they may hold a key) before the map is dropped.
void wipeValues(KeyValues& values);

// Both at once: a key file that holds exactly psk= and psk_identity=.
std::optional<PskCredentials> readPskFile(const std::filesystem::path& file, std::string& error);

} // namespace tls
