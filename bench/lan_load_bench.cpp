// Load on the LAN server of a real tevo running against the simulator: 32 logged-in clients on loopback each
// send GET_STATUS a fixed number of times; then tevo's CPU with 32 idle logged-in clients against none.
// Usage: lan_load_bench [REQUESTS_PER_CLIENT] (default 500).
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
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int clientCount = 32;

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
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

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
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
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
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool loggedIn(client::LanClient& c, std::uint16_t port) {
    std::string error;
    if (!c.connect("127.0.0.1", port, std::chrono::seconds(2), error))
        return false;
    const auto r = c.login(2, 123456, std::chrono::seconds(2), error);
    return r && *r == protocol::LoginResult::Accepted;
}

double cpuPercentOver(pid_t pid, std::chrono::seconds span) {
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(span);
    return 100.0 * (cpuSeconds(pid) - before) / static_cast<double>(span.count());
}

} // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const auto dir = std::filesystem::temp_directory_path() / ("tevo-lan-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "cfg");
    std::filesystem::create_directories(dir / "dev");
    std::ofstream(dir / "cfg" / "user.cfg") << "LAN_EN_LOC=1\nLAN_PWD=123456\n";
    const std::string board = (dir / "board").string();
    const std::uint16_t lanPort = freePort(SOCK_STREAM);
    const pid_t sim = spawn({BOILER_SIM_BINARY, "serve", "--port", board, "--fire", "lit"});
    for (int i = 0; i < 200 && !std::filesystem::exists(board); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const pid_t tevo =
        spawn({TEVO_BINARY, "--config-dir", (dir / "cfg").string(), "--device-dir", (dir / "dev").string(),
               "--board-port", board, "--expansion-port", (dir / "no-module").string(), "--display",
               "headless", "--net-interface", "lo", "--lan-port", std::to_string(lanPort), "--discovery-port",
               std::to_string(freePort(SOCK_DGRAM))});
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
    for (int i = 1; ready && i < clientCount; ++i)
        ready = loggedIn(*clients[static_cast<std::size_t>(i)], lanPort);
    if (!ready) {
        std::fprintf(stderr, "lan_load_bench: the panel did not let 32 clients log in\n");
    } else {
        std::vector<std::vector<double>> rtts(clientCount);
        std::atomic<int> failures{0};
        const auto begin = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < clientCount; ++i)
            threads.emplace_back([&, i] {
                auto& c = *clients[static_cast<std::size_t>(i)];
                auto& mine = rtts[static_cast<std::size_t>(i)];
                mine.reserve(static_cast<std::size_t>(requests));
                for (int n = 0; n < requests; ++n) {
                    std::string error;
                    const auto t0 = Clock::now();
                    const auto reply =
                        c.command(protocol::CommandCode::GET_STATUS, {}, std::chrono::seconds(5), error);
                    if (!reply || reply->data.size() != 123) {
                        ++failures;
                        return;
                    }
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            });
        for (auto& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        std::vector<double> all;
        for (const auto& r : rtts)
            all.insert(all.end(), r.begin(), r.end());
        std::sort(all.begin(), all.end());
        auto pct = [&](double p) {
            return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))];
        };
        std::printf("GET_STATUS: %d clients x %d requests: %zu answered, %d failed, %.0f requests/s, "
                    "round trip p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                    clientCount, requests, all.size(), failures.load(), all.size() / seconds, pct(0.50),
                    pct(0.99), all.empty() ? 0.0 : all.back());
        const double withClients = cpuPercentOver(tevo, std::chrono::seconds(10));
        clients.clear();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double idle = cpuPercentOver(tevo, std::chrono::seconds(10));
        std::printf("tevo CPU over 10 s: %.2f %% with 32 idle logged-in clients, %.2f %% with none\n",
                    withClients, idle);
        result = failures == 0 ? 0 : 1;
    }
    ::kill(tevo, SIGTERM);
    ::waitpid(tevo, nullptr, 0);
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(dir);
    return result;
}
