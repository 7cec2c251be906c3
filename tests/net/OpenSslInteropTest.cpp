// An independent TLS implementation, OpenSSL's s_server with the same single PSK suite, accepts the panel's
// handshake (TLS 1.2, maximum fragment length 512) and receives its hello frame.
#include "net/NetFixture.h"
#include "net/NetworkManager.h"
#include "platform/NetworkAdapter.h"
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs the panel's network manager against a real `openssl s_server` child process whose standard
// output goes to a file, then compares that file with the expected hello. freeLoopbackPort() binds
// to port 0 so that the kernel picks a number, and listening() polls that number until the server
// takes connections. From there the test drives manager.pass() on its own thread until enough
// bytes have arrived or the tries run out.
std::uint16_t freeLoopbackPort() {
    platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The probe is a real connection that ends without sending a byte, so it adds nothing to the
// received file.
bool listening(std::uint16_t port) {
    platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

TEST(OpenSslInterop, SServerAcceptsTheHandshakeAndReceivesTheHello) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed";
    const std::string keyHex = "4f3a9d10c2b7e8566a1f0d93b4c7e2a15d8f6b3c0e9a7d2f4b1c8e5a3d6f9b20";
    const std::vector<std::uint8_t> key = [&] {
        std::vector<std::uint8_t> k;
        for (std::size_t i = 0; i < keyHex.size(); i += 2)
            k.push_back(static_cast<std::uint8_t>(std::stoi(keyHex.substr(i, 2), nullptr, 16)));
        return k;
    }();
    testsupport::TempDir dir;
    const std::uint16_t port = freeLoopbackPort();
    const auto received = dir / "received";
    // s_server reads what to send from its standard input and gives up at its end: a pipe that stays open
    // and empty keeps it serving.
    const auto input = dir / "input";
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    // Must come before the server starts: the shell's `<` would block on a FIFO that nobody has
    // open for writing. O_RDWR lets this open return without waiting for a reader.
    const platform::FileDescriptor keepOpen(::open(input.c_str(), O_RDWR | O_CLOEXEC));
    // -quiet prints what the client sends, and nothing else, on standard output.
    testsupport::ChildProcess server(
        "/bin/sh",
        {"-c", "exec openssl s_server -accept 127.0.0.1:" + std::to_string(port) + " -nocert -psk " + keyHex +
                   " -psk_identity KORDAVIN0001 -cipher PSK-AES128-CBC-SHA256 -tls1_2 -quiet < '" +
                   input.string() + "'"},
        {}, received.string(), testsupport::ChildProcess::Stderr::Discard);
    ASSERT_TRUE(server.started());
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        std::this_thread::sleep_for(50ms);
        up = listening(port);
    }
    ASSERT_TRUE(up) << "s_server did not start";

    testsupport::TestContext tc;
    // Four different bytes, so that the hello also shows the byte order of the serial.
    tc.ctx.settings.service.SERIAL = 0x01020304;
    tc.ctx.settings.user.LAN_PWD = 1;
    tc.ctx.settings.user.LAN_EN_REM = 1;
    control::Controller controller{tc.ctx};
    platform::FixedNetworkAdapter adapter;
    net::NetworkManager manager(tc.ctx, controller, adapter,
                                {0, 0, net::RemoteSettings{"127.0.0.1", port, {"KORDAVIN0001", key}}});
    // Six header bytes, the last two being the payload length 8 with the low byte first, then the
    // eight payload bytes. They end in the serial 0x01020304 as 4, 3, 2, 1.
    const std::vector<std::uint8_t> hello{2, 0, 2, 0, 8, 0, 0, 0, 3, 0, 4, 3, 2, 1};
    std::string got;
    for (int i = 0; i < 100 && got.size() < hello.size(); ++i) {
        manager.pass(50);
        got = testsupport::readText(received);
    }
    // The whole file is compared, so anything received beyond the 14 bytes fails too.
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), hello);
    EXPECT_TRUE(tc.ctx.networkStatus.read().remoteUp);
    manager.stop();
}

} // namespace
