/*
 * Builds the mbedTLS configuration that sessions share, either with one key for a client or
 * server, or as a server that picks among several. Both constructors run setUp() first, then check
 * sizes, install the key or the lookup callback, and set m_ok last, so every early return leaves
 * ok() false. During a handshake step the callback finds the key by identity and reports the name
 * through namedIdentity, which the session points at its own string for that step.
 */
#include "tls/TlsConfig.h"

#include "tls/TlsConfigImpl.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/ssl_ciphersuites.h>
#include <string_view>

namespace tls {
namespace {

// The only suite offered or accepted; zero ends the list.
const int kCipherSuites[] = {MBEDTLS_TLS_PSK_WITH_AES_128_CBC_SHA256, 0};

} // namespace

void PskCredentials::clear() {
    // The destructor comes through here as well, also for moved-from objects, whose key may be
    // empty with a null data().
    if (!key.empty())
        mbedtls_platform_zeroize(key.data(), key.size());
    key.clear();
    identity.clear();
}

TlsConfig::TlsConfig(Role role, const PskCredentials& psk) : m_role(role), m_impl(std::make_unique<Impl>()) {
    if (!setUp())
        return;
    if (psk.key.size() < minPskBytes || psk.key.size() > maxPskBytes || psk.identity.empty() ||
        psk.identity.size() > maxIdentityBytes)
        return;
    // The library keeps its own copies (and wipes them when the configuration is freed).
    if (mbedtls_ssl_conf_psk(&m_impl->conf, psk.key.data(), psk.key.size(),
                             reinterpret_cast<const unsigned char*>(psk.identity.data()),
                             psk.identity.size()) != 0)
        return;
    m_ok = true;
}

TlsConfig::TlsConfig(const std::vector<PskCredentials>& keys)
    : m_role(Role::Server), m_impl(std::make_unique<Impl>()) {
    // setUp() stands first in the test so that it runs even without keys: the destructor frees the
    // contexts it initialises.
    if (!setUp() || keys.empty())
        return;
    for (const auto& k : keys)
        if (k.key.size() < minPskBytes || k.key.size() > maxPskBytes || k.identity.empty() ||
            k.identity.size() > maxIdentityBytes)
            return;
    // The callback reads this copy at each handshake, long after the caller's vector may be gone.
    m_impl->keys = keys;
    mbedtls_ssl_conf_psk_cb(
        &m_impl->conf,
        [](void* self, mbedtls_ssl_context* ssl, const unsigned char* id, std::size_t length) {
            auto& impl = *static_cast<Impl*>(self);
            const std::string_view identity(reinterpret_cast<const char*>(id), length);
            // The first match wins, which is why identities must differ.
            for (const auto& k : impl.keys)
                if (k.identity == identity) {
                    if (mbedtls_ssl_set_hs_psk(ssl, k.key.data(), k.key.size()) != 0)
                        return -1;
                    // The name is only a claim at this point; the session takes it as the peer's
                    // identity once the handshake completes.
                    if (impl.namedIdentity)
                        *impl.namedIdentity = k.identity;
                    return 0;
                }
            return -1; // an unknown identity fails the handshake
        },
        m_impl.get());
    m_ok = true;
}

bool TlsConfig::setUp() {
    Impl& i = *m_impl;
    // All three are initialised before the first step that can fail, so the destructor can free
    // them whatever this returns.
    mbedtls_entropy_init(&i.entropy);
    mbedtls_ctr_drbg_init(&i.drbg);
    mbedtls_ssl_config_init(&i.conf);
    static const unsigned char personal[] = "tevo tls-psk";
    if (mbedtls_ctr_drbg_seed(&i.drbg, mbedtls_entropy_func, &i.entropy, personal, sizeof personal - 1) != 0)
        return false;
    if (mbedtls_ssl_config_defaults(&i.conf,
                                    m_role == Role::Client ? MBEDTLS_SSL_IS_CLIENT : MBEDTLS_SSL_IS_SERVER,
                                    MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
        return false;
    // Version 3.3 on the wire is TLS 1.2. These calls follow mbedtls_ssl_config_defaults because
    // it would overwrite the versions and suites.
    mbedtls_ssl_conf_min_version(&i.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_max_version(&i.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_ciphersuites(&i.conf, kCipherSuites);
    mbedtls_ssl_conf_rng(&i.conf, mbedtls_ctr_drbg_random, &i.drbg);
    return mbedtls_ssl_conf_max_frag_len(&i.conf, MBEDTLS_SSL_MAX_FRAG_LEN_512) == 0;
}

TlsConfig::~TlsConfig() {
    // Freed in reverse order of dependence: conf points to drbg, which draws on entropy.
    mbedtls_ssl_config_free(&m_impl->conf);
    mbedtls_ctr_drbg_free(&m_impl->drbg);
    mbedtls_entropy_free(&m_impl->entropy);
}

} // namespace tls
