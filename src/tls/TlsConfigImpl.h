#pragma once

// The mbedTLS objects behind TlsConfig; only the TLS library's own sources see them.
#include "tls/TlsConfig.h"

#include <map>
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
    // A server with several keys: the keys, and which identity each session's peer proved.
    std::vector<PskCredentials> keys;
    std::map<const mbedtls_ssl_context*, std::string> proved;
};

} // namespace tls
