// remote.conf: where the remote server is and the panel's key, readable by its owner only.
#include "net/RemoteConfig.h"

#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Status = net::RemoteConfigResult::Status;

// Writes remote.conf texts into temporary folders, sets their mode and checks whether
// loadRemoteConfig() reports them as loaded, refused or missing. One test varies the text, one the
// file's presence and permission bits, and one feeds in the example taken from the readme. This
// key is shared by the first two: 64 digits for 32 bytes, with 00 to ff in steps of 0x11 written
// twice, so a byte's position tells its value.
const std::string kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// host and port are compared for loaded rows only, so refused rows leave them at their defaults.
struct Case {
    const char* name;
    std::string text;
    Status status;
    const char* host = "";
    std::uint16_t port = 0;
};

TEST(RemoteConfig, ReadsHostPortKeyAndIdentityOrRefusesTheFile) {
    const std::string key = "psk=" + kKeyHex + "\npsk_identity=KORDAVIN0001\n";
    // The port rows sit just outside the valid range of 1 to 65535, and leaving the port out gives
    // 1978. The "not hex" row has the full 64 characters, so only its digits can be the reason for
    // refusal. The odd and short keys begin with the same eight digits as kKeyHex, so the search
    // for the key in the error message covers them as well.
    const Case cases[] = {
        {"all", "host=relay.example.net\nport=2000\n" + key, Status::Loaded, "relay.example.net", 2000},
        {"default port, comments, CR", "# server\r\nhost = 192.0.2.5\r\n\r\n" + key, Status::Loaded,
         "192.0.2.5", 1978},
        {"no host", key, Status::Refused},
        {"port 0", "host=a\nport=0\n" + key, Status::Refused},
        {"port too big", "host=a\nport=65536\n" + key, Status::Refused},
        {"odd hex", "host=a\npsk=0011223344556677889900112233445\npsk_identity=x\n", Status::Refused},
        {"short key", "host=a\npsk=00112233445566778899aabbccddee\npsk_identity=x\n", Status::Refused},
        {"not hex", "host=a\npsk=" + std::string(64, 'g') + "\npsk_identity=x\n", Status::Refused},
        {"no identity", "host=a\npsk=" + kKeyHex + "\n", Status::Refused},
        {"blank in identity", "host=a\npsk=" + kKeyHex + "\npsk_identity=a b\n", Status::Refused},
        {"unknown key", "host=a\nhots=b\n" + key, Status::Refused},
        {"repeated key", "host=a\nhost=b\n" + key, Status::Refused},
        {"line without =", "host=a\n" + kKeyHex + "\n" + key, Status::Refused},
        {"comment behind a value", "host=a  # the relay\n" + key, Status::Refused},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const auto file = dir / "remote.conf";
        testsupport::writeText(file, c.text);
        ::chmod(file.c_str(), 0600);
        const auto r = net::loadRemoteConfig(file);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error;
        // Whatever is wrong, the message never carries the key.
        EXPECT_EQ(r.error.find(kKeyHex.substr(0, 8)), std::string::npos) << c.name << ": " << r.error;
        if (c.status != Status::Loaded)
            continue;
        // Fatal, because the lines below dereference the settings.
        ASSERT_TRUE(r.settings) << c.name;
        EXPECT_EQ(r.settings->host, c.host) << c.name;
        EXPECT_EQ(r.settings->port, c.port) << c.name;
        EXPECT_EQ(r.settings->psk.identity, "KORDAVIN0001");
        ASSERT_EQ(r.settings->psk.key.size(), 32u);
        // The second and the last byte show that the digit pairs are decoded in order and up to
        // the end.
        EXPECT_EQ(r.settings->psk.key[1], 0x11);
        EXPECT_EQ(r.settings->psk.key[31], 0xFF);
    }
}

TEST(RemoteConfig, MissingFileLeavesTheLinkOffAndAFileOthersCanReadIsRefused) {
    testsupport::TempDir dir;
    const auto file = dir / "remote.conf";
    // Has to run before the file is written below.
    EXPECT_EQ(net::loadRemoteConfig(file).status, Status::Missing);
    testsupport::writeText(file, "host=a\npsk=" + kKeyHex + "\npsk_identity=x\n");
    // The text is valid, so only the mode can cause the refusal. One group or other bit is enough,
    // and 0620 and 0602 show that write permission counts as much as read.
    for (const mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
        ::chmod(file.c_str(), mode);
        const auto r = net::loadRemoteConfig(file);
        EXPECT_EQ(r.status, Status::Refused) << std::oct << mode;
        EXPECT_NE(r.error.find("owner only"), std::string::npos) << r.error;
    }
    // The same file loads once group and others have no access; the owner's write bit is not
    // needed.
    for (const mode_t mode : {0600, 0400}) {
        ::chmod(file.c_str(), mode);
        EXPECT_EQ(net::loadRemoteConfig(file).status, Status::Loaded) << std::oct << mode;
    }
}

TEST(RemoteConfig, TheReadmesExampleIsRead) {
    std::ifstream readme(TEVO_README);
    ASSERT_TRUE(readme) << TEVO_README;
    std::string line, example;
    bool seen = false, inBlock = false;
    while (std::getline(readme, line)) {
        // Text before the line that names the file is skipped, so code blocks further up in the
        // readme are not picked up.
        if (!seen) {
            seen = line.find("`remote.conf`:") != std::string::npos;
            continue;
        }
        // Matches a fence at the start of a line, with or without a language behind it. The first
        // one opens the example and the second ends the search.
        if (line.rfind("```", 0) == 0) {
            if (inBlock)
                break;
            inBlock = true;
            continue;
        }
        if (inBlock)
            example += line + "\n";
    }
    // Catches a readme whose marker or block was not found, which would leave the example empty.
    ASSERT_NE(example.find("psk="), std::string::npos) << example;
    testsupport::TempDir dir;
    const auto file = dir / "remote.conf";
    testsupport::writeText(file, example);
    ::chmod(file.c_str(), 0600);
    const auto r = net::loadRemoteConfig(file);
    EXPECT_EQ(r.status, Status::Loaded) << r.error;
}

} // namespace
