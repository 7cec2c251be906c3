#pragma once

// The mbedTLS objects behind TlsConfig; only the TLS library's own sources see them.
#include "tls/TlsConfig.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

namespace tls {

struct TlsConfig::Impl {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_ssl_config conf;
};

} // namespace tls
