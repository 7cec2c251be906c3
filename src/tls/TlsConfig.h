#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tls {

// A pre-shared key and the identity it is known by. The key is wiped from memory when this goes away; it is
// never printed, logged or sent anywhere but into the TLS layer.
struct PskCredentials {
    std::string identity;
    std::vector<std::uint8_t> key;

    PskCredentials() = default;
    PskCredentials(std::string id, std::vector<std::uint8_t> k)
        : identity(std::move(id)), key(std::move(k)) {}
    PskCredentials(const PskCredentials&) = default;
    PskCredentials& operator=(const PskCredentials&) = default;
    PskCredentials(PskCredentials&&) = default;
    PskCredentials& operator=(PskCredentials&&) = default;
    ~PskCredentials() { clear(); }
    // Wipes the key and forgets both.
    void clear();
};

// The longest key the TLS layer takes, and the shortest we accept as a key at all.
inline constexpr std::size_t maxPskBytes = 32;
inline constexpr std::size_t minPskBytes = 16;
inline constexpr std::size_t maxIdentityBytes = 64;
// Records carry at most this many plain bytes, negotiated with the peer, so that both ends keep small
// buffers.
inline constexpr std::size_t maxFragmentBytes = 512;

enum class Role { Client, Server };

// The one TLS setup of this system: TLS 1.2 only, the single suite TLS-PSK-WITH-AES-128-CBC-SHA256, peers
// authenticated by the pre-shared key alone (no certificates), records of at most 512 bytes, a CTR-DRBG
// seeded from the library's entropy sources, no debug output. A server accepts only the configured identity.
// Built once and only read afterwards by the sessions set up with it (which must not outlive it); one thread
// uses a configuration and its sessions.
class TlsConfig {
public:
    TlsConfig(Role role, const PskCredentials& psk);
    // A server that accepts any of several keys, each known by its identity; a session's peerIdentity()
    // says which one its peer proved. Identities must differ.
    explicit TlsConfig(const std::vector<PskCredentials>& keys);
    ~TlsConfig();
    TlsConfig(const TlsConfig&) = delete;
    TlsConfig& operator=(const TlsConfig&) = delete;

    // False when the random generator could not be seeded or the library refused a setting; sessions set up
    // with it then never complete a handshake.
    bool ok() const { return m_ok; }
    Role role() const { return m_role; }

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    // Everything but the key; false when something was refused.
    bool setUp();

    Role m_role;
    std::unique_ptr<Impl> m_impl;
    bool m_ok = false;
};

} // namespace tls
