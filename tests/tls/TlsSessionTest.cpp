// The TLS layer on its own: two sessions over a socket pair, each driven step by step without waiting.
#include "tls/TlsSession.h"

#include "platform/FileDescriptor.h"
#include "support/TempDir.h"
#include "tls/KeyFile.h"
#include "tls/TlsConfig.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// Two calls with the same fill and identity give equal credentials of 32 key bytes, so a test
// makes a mismatch by changing one argument.
tls::PskCredentials key(std::uint8_t fill, std::string identity = "KORDAVIN0001") {
    return {std::move(identity), std::vector<std::uint8_t>(32, fill)};
}

// Members are built in declaration order: the configs exist before the sessions constructed from
// them. Destruction runs backwards, so the descriptors go first and the configs outlive the
// sessions.
struct Pair {
    Pair(const tls::PskCredentials& clientKey, const tls::PskCredentials& serverKey)
        : clientConfig(tls::Role::Client, clientKey), serverConfig(tls::Role::Server, serverKey),
          client(clientConfig), server(serverConfig) {
        // The sockets must not block: one thread steps both sides, and a side waiting inside a
        // read would keep its peer from ever sending the answer.
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
        a.reset(fds[0]);
        b.reset(fds[1]);
        client.bind(a.get());
        server.bind(b.get());
    }
    // Alternates the two sides' steps until both are done or one fails (bounded).
    bool handshake() {
        // A status that is neither Ok nor Failed means another round. A side that is already Ok is
        // stepped again until its peer is done too, so both Ok results must come from the same
        // round.
        for (int i = 0; i < 50; ++i) {
            const auto c = client.handshake();
            const auto s = server.handshake();
            if (c == tls::TlsStatus::Ok && s == tls::TlsStatus::Ok)
                return true;
            if (c == tls::TlsStatus::Failed || s == tls::TlsStatus::Failed)
                return false;
        }
        return false;
    }
    tls::TlsConfig clientConfig, serverConfig;
    tls::TlsSession client, server;
    platform::FileDescriptor a, b;
};

TEST(TlsSession, SameKeyAndIdentityShakeHandsAndRecordsStaySmall) {
    Pair p(key(1), key(1));
    ASSERT_TRUE(p.handshake());
    // 600 plain bytes go out as two records of at most 512: the negotiated maximum fragment length.
    const std::vector<std::uint8_t> data(600, 0x42);
    // write() may take less than it is offered, so each call continues at the first unsent byte:
    // after 512 of the 600 bytes, the next call would offer the last 88.
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto r = p.client.write(std::span(data).subspan(sent));
        ASSERT_EQ(r.status, tls::TlsStatus::Ok);
        sent += r.count;
    }
    // The buffer could hold all 600 bytes at once, so a smaller first read comes from the record
    // limit and not from the space offered.
    std::uint8_t buf[1024];
    const auto first = p.server.read(buf);
    ASSERT_EQ(first.status, tls::TlsStatus::Ok);
    EXPECT_LE(first.count, tls::maxFragmentBytes);
    const auto second = p.server.read(buf);
    ASSERT_EQ(second.status, tls::TlsStatus::Ok);
    EXPECT_EQ(first.count + second.count, data.size());
    // With both records consumed and the peer still open, the result is WantRead; Closed has to
    // wait for the close-notify.
    EXPECT_EQ(p.server.read(buf).status, tls::TlsStatus::WantRead);

    // A close-notify ends the other side's stream.
    p.client.closeNotify();
    EXPECT_EQ(p.server.read(buf).status, tls::TlsStatus::Closed);
}

TEST(TlsSession, AnotherKeyOrIdentityFailsTheHandshake) {
    Pair wrongKey(key(1), key(2));
    EXPECT_FALSE(wrongKey.handshake());
    // The key bytes match here and the identity alone differs.
    Pair wrongIdentity(key(1, "someone-else"), key(1));
    EXPECT_FALSE(wrongIdentity.handshake());
}

TEST(TlsConfig, RefusesKeysOutsideTheirLimits) {
    EXPECT_TRUE(tls::TlsConfig(tls::Role::Client, key(1)).ok());
    EXPECT_FALSE(tls::TlsConfig(tls::Role::Client, {"id", std::vector<std::uint8_t>(8, 1)}).ok());
    EXPECT_FALSE(tls::TlsConfig(tls::Role::Client, {"", std::vector<std::uint8_t>(32, 1)}).ok());
}

TEST(KeyFile, HoldsExactlyAKeyAndItsIdentity) {
    testsupport::TempDir dir;
    const auto file = dir / "app.key";
    // Two hex digits make one byte, so 64 times 'a' is read as 32 bytes of 0xAA.
    const std::string hex(64, 'a');
    std::string error;
    testsupport::writeText(file, "psk=" + hex + "\npsk_identity=owner\n");
    ::chmod(file.c_str(), 0600);
    const auto psk = tls::readPskFile(file, error);
    ASSERT_TRUE(psk) << error;
    EXPECT_EQ(psk->identity, "owner");
    EXPECT_EQ(psk->key, std::vector<std::uint8_t>(32, 0xAA));
    testsupport::writeText(file, "psk=" + hex + "\npsk_identity=owner\nhost=x\n");
    EXPECT_FALSE(tls::readPskFile(file, error));
    // The message for a refused file must not repeat the key, since errors are meant to be
    // printed.
    EXPECT_EQ(error.find(hex), std::string::npos);
    ::chmod(file.c_str(), 0604);
    EXPECT_FALSE(tls::readPskFile(file, error));
    EXPECT_FALSE(tls::readPskFile(dir / "missing.key", error));
}

} // namespace
