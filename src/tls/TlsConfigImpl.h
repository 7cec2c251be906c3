#pragma once

// The mbedTLS objects behind TlsConfig; only the TLS library's own sources see them.
#include "tls/TlsConfig.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>
#include <string>
#include <vector>

namespace tls {

struct TlsConfig::Impl {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_ssl_config conf;
    // A server with several keys: the keys, and where the session whose handshake step runs now keeps the
    // identity its peer names (one thread uses a configuration and its sessions).
    std::vector<PskCredentials> keys;
    std::string* namedIdentity = nullptr;
};

} // namespace tls
