#include "tls/TlsConfig.h"

#include "tls/TlsConfigImpl.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/ssl_ciphersuites.h>

namespace tls {
namespace {

// The only suite offered or accepted; zero ends the list.
const int kCipherSuites[] = {MBEDTLS_TLS_PSK_WITH_AES_128_CBC_SHA256, 0};

} // namespace

void PskCredentials::clear() {
    if (!key.empty())
        mbedtls_platform_zeroize(key.data(), key.size());
    key.clear();
    identity.clear();
}

TlsConfig::TlsConfig(Role role, const PskCredentials& psk) : m_role(role), m_impl(std::make_unique<Impl>()) {
    Impl& i = *m_impl;
    mbedtls_entropy_init(&i.entropy);
    mbedtls_ctr_drbg_init(&i.drbg);
    mbedtls_ssl_config_init(&i.conf);
    static const unsigned char personal[] = "tevo tls-psk";
    if (mbedtls_ctr_drbg_seed(&i.drbg, mbedtls_entropy_func, &i.entropy, personal, sizeof personal - 1) != 0)
        return;
    if (mbedtls_ssl_config_defaults(&i.conf,
                                    role == Role::Client ? MBEDTLS_SSL_IS_CLIENT : MBEDTLS_SSL_IS_SERVER,
                                    MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
        return;
    mbedtls_ssl_conf_min_version(&i.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_max_version(&i.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_ciphersuites(&i.conf, kCipherSuites);
    mbedtls_ssl_conf_rng(&i.conf, mbedtls_ctr_drbg_random, &i.drbg);
    if (mbedtls_ssl_conf_max_frag_len(&i.conf, MBEDTLS_SSL_MAX_FRAG_LEN_512) != 0)
        return;
    if (psk.key.size() < minPskBytes || psk.key.size() > maxPskBytes || psk.identity.empty() ||
        psk.identity.size() > maxIdentityBytes)
        return;
    // The library keeps its own copies (and wipes them when the configuration is freed).
    if (mbedtls_ssl_conf_psk(&i.conf, psk.key.data(), psk.key.size(),
                             reinterpret_cast<const unsigned char*>(psk.identity.data()),
                             psk.identity.size()) != 0)
        return;
    m_ok = true;
}

TlsConfig::~TlsConfig() {
    mbedtls_ssl_config_free(&m_impl->conf);
    mbedtls_ctr_drbg_free(&m_impl->drbg);
    mbedtls_entropy_free(&m_impl->entropy);
}

} // namespace tls
