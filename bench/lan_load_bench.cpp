// Load on the LAN server of a real tevo running against the simulator: 32 logged-in clients on loopback each
// send GET_STATUS a fixed number of times; then tevo's CPU with 32 idle logged-in clients against none.
// Usage: lan_load_bench [REQUESTS_PER_CLIENT [CPU_SECONDS]] (defaults 500 and 10: each CPU sample's length).
#include "client/LanClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn below, so the children inherit what main() sets with setenv().
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int clientCount = 32;

// Starts the program at args[0] with its output discarded and returns its pid, or -1 on failure.
// posix_spawn does not search PATH, so args[0] must be a path. The by-value vector owns the
// strings that argv points into.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified when it fails, hence the
    // explicit -1.
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A pid of -1 (a spawn that failed) must never reach kill(): it would signal every process.
void end(pid_t pid) {
    // This also stops 0, which kill() takes as the caller's whole process group.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// Lets the kernel pick the number: sin_port stays 0 from the zeroed struct, bind() then assigns a
// free port, and getsockname() reads it back. The socket is closed before returning so that the
// child process can bind the port itself.
std::uint16_t freePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// CPU seconds (user and system) a process has used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    // Skipping ") " makes fields[0] the third field of the line, so field 14 lands at index 11 and
    // field 15 at index 12. The text after the last space is never pushed, which does not matter
    // this early in the line.
    for (std::size_t i = close + 2; i < text.size(); ++i) {
        if (text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are fields 14 and 15 of the whole line: 12 and 13 after the command.
    if (fields.size() < 13)
        return 0;
    // Both values are clock ticks: at 100 ticks a second, 150 user and 50 system ticks make 2
    // seconds.
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Makes one attempt and leaves the client connected on success. The password has to equal the
// LAN_PWD that main() writes to user.cfg.
bool loggedIn(client::LanClient& c, std::uint16_t port) {
    std::string error;
    if (!c.connect("127.0.0.1", port, std::chrono::seconds(2), error))
        return false;
    const auto r = c.login(2, 123456, std::chrono::seconds(2), error);
    return r && *r == protocol::LoginResult::Accepted;
}

// One fully used core is 100 %: 0.5 CPU seconds over a 10 second span give 5 %. A process with
// several busy threads can exceed 100.
double cpuPercentOver(pid_t pid, std::chrono::seconds span) {
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(span);
    return 100.0 * (cpuSeconds(pid) - before) / static_cast<double>(span.count());
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which becomes 1 request here.
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const std::chrono::seconds cpuSpan(argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 600) : 10);
    // The pid in the name keeps runs at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("tevo-lan-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "cfg");
    std::filesystem::create_directories(dir / "dev");
    // The temporary stream closes at the end of the statement, so the file is complete before tevo
    // starts.
    std::ofstream(dir / "cfg" / "user.cfg") << "LAN_EN_LOC=1\nLAN_PWD=123456\n";
    const std::string board = (dir / "board").string();
    const std::uint16_t lanPort = freePort(SOCK_STREAM);
    const pid_t sim = spawn({BOILER_SIM_BINARY, "serve", "--port", board, "--fire", "lit"});
    // Waits up to 200 x 10 ms, about 2 seconds, for the simulator to create the board path, then
    // goes on either way.
    for (int i = 0; i < 200 && !std::filesystem::exists(board); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Must come after the setenv above, because the child gets its environment at the spawn.
    // Nothing here creates the no-module path.
    const pid_t tevo =
        spawn({TEVO_BINARY, "--config-dir", (dir / "cfg").string(), "--device-dir", (dir / "dev").string(),
               "--board-port", board, "--expansion-port", (dir / "no-module").string(), "--display",
               "headless", "--net-interface", "lo", "--lan-port", std::to_string(lanPort), "--discovery-port",
               std::to_string(freePort(SOCK_DGRAM))});
    // Stays 1 unless the load part runs to its end, so a failed login also gives a failing exit
    // code.
    int result = 1;
    std::vector<std::unique_ptr<client::LanClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<client::LanClient>());
    // The panel opens its port within a second or two of starting.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        ready = loggedIn(*clients[0], lanPort);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The first client that fails clears ready and ends the loop, so the load never starts with
    // fewer than 32.
    for (int i = 1; ready && i < clientCount; ++i)
        ready = loggedIn(*clients[static_cast<std::size_t>(i)], lanPort);
    if (!ready) {
        std::fprintf(stderr, "lan_load_bench: the panel did not let 32 clients log in\n");
    } else {
        // One thread drives all 32 connections with poll, each with one request in flight, so that the
        // figures are the panel's and not the scheduling of 32 client threads on a small machine.
        std::vector<double> all;
        // Reserved up front (32 x 500 = 16,000 by default) so that storing a sample does not
        // reallocate during the measurement.
        all.reserve(static_cast<std::size_t>(clientCount * requests));
        int failuresCount = 0;
        // From here on this function sends, receives and closes on the raw descriptors itself. The
        // index of a client is the same in fds, readers, left and sentAt.
        std::vector<int> fds;
        for (auto& c : clients)
            fds.push_back(c->releaseDescriptor());
        // Encoded once and sent unchanged each time, so encoding is no part of a round trip.
        const auto request =
            protocol::encodeFrame(protocol::kind::commandRequest,
                                  protocol::encodeCommandRequest(1, std::span<const std::uint8_t>{}));
        // TCP may split a frame over several reads or join several frames in one, so each
        // connection keeps its own partial input.
        std::vector<protocol::FrameReader> readers(clientCount);
        std::vector<int> left(clientCount, requests);
        std::vector<Clock::time_point> sentAt(clientCount);
        // Counts the connections that still owe replies. The loop below ends when it reaches 0.
        int busy = 0;
        for (int i = 0; i < clientCount; ++i) {
            sentAt[static_cast<std::size_t>(i)] = Clock::now();
            busy += ::send(fds[static_cast<std::size_t>(i)], request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
        }
        const auto begin = Clock::now();
        const auto giveUp = begin + std::chrono::seconds(120);
        while (busy > 0 && Clock::now() < giveUp) {
            // Built anew each round because a lost connection's entry becomes -1, which poll()
            // skips, leaving its revents 0.
            std::vector<pollfd> pfds;
            for (int fd : fds)
                pfds.push_back({fd, POLLIN, 0});
            // A timeout returns to the loop condition, so the 120 second limit is checked at least
            // once a second even when nothing arrives.
            if (::poll(pfds.data(), pfds.size(), 1000) <= 0)
                continue;
            for (std::size_t i = 0; i < pfds.size(); ++i) {
                if (!(pfds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                std::uint8_t buf[1024];
                const ssize_t n = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
                // 0 means that the panel closed the connection.
                if (n <= 0) {
                    ++failuresCount;
                    --busy;
                    fds[i] = -1;
                    continue;
                }
                readers[i].feed(std::span(buf, static_cast<std::size_t>(n)));
                while (auto f = readers[i].next()) {
                    // The panel sends these unasked, so they neither answer the request in flight
                    // nor count as a failure.
                    if (f->kind == protocol::kind::stateEvent)
                        continue;
                    if (!(f->kind == protocol::kind::commandReply) || f->payload.size() != 4 + 123) {
                        ++failuresCount;
                        continue;
                    }
                    // The time is taken once the frame has been parsed, so this thread's own
                    // handling of earlier connections is included.
                    all.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - sentAt[i]).count());
                    // With 500 requests the 500th reply takes this from 1 to 0, and no further
                    // request is sent.
                    if (--left[i] == 0) {
                        --busy;
                        continue;
                    }
                    // Stamped before send(), so the sample covers the sending too.
                    sentAt[i] = Clock::now();
                    (void)::send(fds[i], request.data(), request.size(), MSG_NOSIGNAL);
                }
            }
        }
        // Connections still busy when the time ran out count as failures.
        std::atomic<int> failures{failuresCount + busy};
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        std::sort(all.begin(), all.end());
        // Picks from the sorted samples by truncated index: with 16,000 of them p99 is 0.99 x
        // 15,999, so index 15,839.
        auto pct = [&](double p) {
            return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))];
        };
        std::printf("GET_STATUS: %d clients x %d requests: %zu answered, %d failed, %.0f requests/s, "
                    "round trip p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                    clientCount, requests, all.size(), failures.load(), all.size() / seconds, pct(0.50),
                    pct(0.99), all.empty() ? 0.0 : all.back());
        // Taken while the connections are still open but silent. Closing them first would turn
        // this into the second figure.
        const double withClients = cpuPercentOver(tevo, cpuSpan);
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        clients.clear();
        // The panel notices the closed connections and drops them.
        std::this_thread::sleep_for(std::min<std::chrono::seconds>(cpuSpan, std::chrono::seconds(2)));
        const double idle = cpuPercentOver(tevo, cpuSpan);
        std::printf("tevo CPU over %lld s: %.2f %% with 32 idle logged-in clients, %.2f %% with none\n",
                    static_cast<long long>(cpuSpan.count()), withClients, idle);
        result = failures == 0 ? 0 : 1;
    }
    // end() waits for each process to exit, so neither still uses the directory when it is
    // removed.
    end(tevo);
    end(sim);
    std::filesystem::remove_all(dir);
    return result;
}
