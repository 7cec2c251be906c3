/*
 * Connects a test to a Unix stream socket and exchanges newline-ended text with the server behind
 * it. A successful connect must come first; command then sends one line and collects the answer
 * through reply. Received bytes gather in a buffer that outlives the call, so anything after a
 * final line is kept for the next reply.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace uitest {

// A client of the automation socket: one command, the reply lines up to and including "ok" or "error ...".
class SocketClient {
public:
    // Retries until the server listens or the limit passes.
    bool connect(const std::filesystem::path& path,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const std::string p = path.string();
            // copy adds no terminator; the zeroed address and the byte held back by - 1 supply it.
            // The path must therefore be shorter than sun_path.
            p.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
                // A server that stays silent for ten seconds makes recv fail, so a test ends
                // instead of hanging.
                const timeval limitRead{10, 0};
                ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limitRead, sizeof(limitRead));
                return true;
            }
            ::close(m_fd);
            // Each attempt uses a new socket, and -1 tells the destructor that there is nothing to
            // close.
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~SocketClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool sendRaw(const std::string& data) {
        // With MSG_NOSIGNAL a closed connection is reported as a failed send instead of killing
        // the test with SIGPIPE.
        return ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }

    // The reply lines, the final "ok" or "error ..." last; empty when the connection ends first.
    std::vector<std::string> command(const std::string& line) {
        if (!sendRaw(line + "\n"))
            return {};
        return reply();
    }

    std::vector<std::string> reply() {
        std::vector<std::string> lines;
        for (;;) {
            // Buffered lines are used up before more is received. With "a\nok\nb" in the buffer
            // the result is {"a", "ok"} and "b" stays.
            const auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                lines.push_back(m_buffer.substr(0, nl));
                m_buffer.erase(0, nl + 1);
                if (lines.back() == "ok" || lines.back().rfind("error", 0) == 0)
                    return lines;
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            // Zero means the peer closed, a negative value an error or the timeout; the lines
            // gathered so far are dropped.
            if (n <= 0)
                return {};
            m_buffer.append(chunk, std::size_t(n));
        }
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace uitest
