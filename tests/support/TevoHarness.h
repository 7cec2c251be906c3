#pragma once

// Runs the real tevo binary against a power board that the test plays on a pseudo-terminal.
#include "runtime/Slip.h"
#include "support/ChildProcess.h"
#include "support/PtyPair.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

class TevoHarness {
public:
    using Bytes = std::vector<std::uint8_t>;

    // binary: the tevo program; dirName: a name for the private temporary folder.
    TevoHarness(std::string binary, const std::string& dirName) : m_binary(std::move(binary)) {
        dir = std::filesystem::temp_directory_path() / (dirName + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "dev");
        std::filesystem::create_directories(dir / "cfg");
    }
    ~TevoHarness() {
        process.reset(); // ends tevo before its pseudo-terminal goes away
        std::filesystem::remove_all(dir);
    }
    TevoHarness(const TevoHarness&) = delete;
    TevoHarness& operator=(const TevoHarness&) = delete;

    // Starts tevo on the board pseudo-terminal with its own config and device folders.
    bool spawn(const std::string& speed, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--config-dir",     (dir / "cfg").string(),
                                      "--device-dir",     (dir / "dev").string(),
                                      "--board-port",     pty.slavePath(),
                                      "--expansion-port", (dir / "no-module").string(),
                                      "--speed",          speed};
        args.insert(args.end(), extra.begin(), extra.end());
        process.emplace(m_binary, args);
        return process->started();
    }

    // The next command frame from tevo within the time-out (its data bytes, without the checksum).
    std::optional<Bytes> nextFrame(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{pty.master(), POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN))
                continue;
            std::uint8_t b = 0;
            if (::read(pty.master(), &b, 1) != 1)
                continue;
            if (auto frame = m_decoder.feed(b))
                return Bytes(frame->begin(), frame->end());
        }
        return std::nullopt;
    }

    bool sendBoardFrame(const Bytes& data) {
        Bytes wire(runtime::slip::encodedCapacity(data.size()));
        wire.resize(runtime::slip::encode(data, wire));
        return pty.writeMaster(wire.data(), wire.size());
    }

    // Asks tevo to end with SIGTERM; its exit status, or -1 when it did not end within the limit.
    int terminate(std::chrono::milliseconds limit) { return process ? process->terminate(limit) : -1; }

    PtyPair pty;
    std::filesystem::path dir;
    std::optional<ChildProcess> process;

private:
    std::string m_binary;
    runtime::SlipDecoder m_decoder;
};

// A board frame of variant 0x1000 (whole degrees): temperatures by field offset, the rest "not measured".
inline std::vector<std::uint8_t> boardFrame1000(std::int16_t water, std::int16_t fluegas,
                                                std::uint8_t status = 0) {
    std::vector<std::uint8_t> f(25, 0);
    auto put = [&](std::size_t at, std::int16_t v) {
        f[at] = static_cast<std::uint8_t>(v & 0xFF);
        f[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    f[0] = 0x00;
    f[1] = 0x10;
    f[2] = status;
    for (std::size_t at = 3; at < 25; at += 2)
        put(at, 0x4000);
    put(3, fluegas);
    put(5, water);
    return f;
}

} // namespace testsupport
