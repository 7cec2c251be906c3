// What the remote link costs: tevo's resident memory without remote.conf, with the link configured but down,
// and with the link up to tevo-relay; then GET_STATUS round trips straight over the LAN against the same
// requests through the relay (tevoctl's road), all on loopback.
// Usage: relay_bench [REQUESTS [SETTLE_SECONDS]] (defaults 500 and 2: how long tevo runs before each memory
// reading; 0 reads at once, for a quick run).
#include "client/LanClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Used for the login on both roads and to name the wanted panel to the relay.
constexpr std::uint32_t kSerial = 2;
constexpr std::uint32_t kPassword = 123456;
// Goes both into the relay's panel.key and onto the end of tevo's remote.conf, so the two sides
// hold the same key and identity.
const std::string kPanelKey =
    "psk=8c1e5f0a9b2d4c6e8f1a3b5c7d9e0f2a4b6c8d0e1f3a5b7c9d1e3f5a7b9c0d2e\npsk_identity=KORDAVIN0001\n";

// Returns the child's pid, or -1 if it could not be started. args[0] must be a path, since
// posix_spawn does not search PATH, and the vector taken by value keeps the strings alive for
// argv.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The argument array has to end with a null pointer.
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

void end(pid_t pid) {
    // Guards kill(): -1 would address every process the user may signal, and 0 the caller's own
    // process group.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// Binds to port 0, reads back the number the kernel chose and closes the socket, so that the child
// can bind it.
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

// Finds the VmRSS line and converts what follows the label: stol skips the blanks and stops at the
// unit. Without such a line, as when the process has gone, the result is -1.
long rssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void writePrivate(const fs::path& file, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the mode is set.
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0600);
}

// The three ports are picked once, when the object is made, so both starts of tevo, the relay and
// the clients agree on them. dir has to be set before anything is started.
struct Setup {
    fs::path dir;
    std::uint16_t lanPort = freePort(SOCK_STREAM);
    std::uint16_t panelPort = freePort(SOCK_STREAM);
    std::uint16_t appPort = freePort(SOCK_STREAM);

    // Nothing creates the no-board and no-module paths, so tevo runs here without either device.
    // The discovery port is picked anew at each start, as no client here needs it.
    pid_t startTevo() const {
        return spawn({TEVO_BINARY, "--config-dir", (dir / "cfg").string(), "--device-dir",
                      (dir / "dev").string(), "--board-port", (dir / "no-board").string(), "--expansion-port",
                      (dir / "no-module").string(), "--display", "headless", "--net-interface", "lo",
                      "--lan-port", std::to_string(lanPort), "--discovery-port",
                      std::to_string(freePort(SOCK_DGRAM))});
    }
    // Both key files have to exist before this is called.
    pid_t startRelay() const {
        return spawn({TEVO_RELAY_BINARY, "--panel-key", (dir / "panel.key").string(), "--app-key",
                      (dir / "app.key").string(), "--listen", "127.0.0.1", "--panel-port",
                      std::to_string(panelPort), "--app-port", std::to_string(appPort)});
    }
};

// Tries again every 100 ms while tevo starts up. The limit is checked only before an attempt, so a
// last attempt with its own 2 second timeouts can run past it.
bool connectDirect(const Setup& s, client::LanClient& c, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    std::string error;
    while (Clock::now() < deadline) {
        if (c.connect("127.0.0.1", s.lanPort, 2s, error) &&
            c.login(kSerial, kPassword, 2s, error) == protocol::LoginResult::Accepted)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Early attempts are expected to fail: the relay has only just been started, and tevo must first
// reach it on its next retry. Success therefore also shows that the panel's link is up.
bool connectRelayed(const Setup& s, const tls::PskCredentials& key, client::LanClient& c,
                    Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    std::string error;
    while (Clock::now() < deadline) {
        if (c.connectThroughRelay({"127.0.0.1", s.appPort}, key, kSerial, 2s, error) &&
            c.login(kSerial, kPassword, 2s, error) == protocol::LoginResult::Accepted)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Round trips of GET_STATUS in microseconds, sorted; empty when one failed.
std::vector<double> roundTrips(client::LanClient& c, int count) {
    std::vector<double> us;
    std::string error;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        const auto r = c.command(protocol::CommandCode::GET_STATUS, {}, 5s, error);
        if (!r || r->result != 0)
            return {};
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    return us;
}

void report(const char* what, const std::vector<double>& us) {
    if (us.empty()) {
        std::printf("%-24s failed\n", what);
        return;
    }
    double sum = 0;
    for (double v : us)
        sum += v;
    // The input must be sorted. With 500 samples p50 is index 250 and p99 index 495; the integer
    // division stays below the size even for one sample, where both are index 0.
    std::printf("%-24s n=%zu  mean %.0f us  p50 %.0f us  p99 %.0f us\n", what, us.size(), sum / us.size(),
                us[us.size() / 2], us[us.size() * 99 / 100]);
}

} // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    // Text that is not a number gives 0, so no waiting; anything above 60 is cut to 60 seconds.
    const std::chrono::milliseconds settle(1000 * (argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 60) : 2));
    Setup s;
    s.dir = fs::temp_directory_path() / ("relay-bench-" + std::to_string(::getpid()));
    fs::create_directories(s.dir / "cfg");
    fs::create_directories(s.dir / "dev");
    std::ofstream(s.dir / "cfg" / "user.cfg") << "LAN_EN_LOC=1\nLAN_EN_REM=1\nLAN_PWD=" << kPassword << "\n";
    const std::string appKeyText =
        "psk=0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdef0123456789abcdef\npsk_identity=owner\n";
    writePrivate(s.dir / "panel.key", kPanelKey);
    writePrivate(s.dir / "app.key", appKeyText);
    std::vector<std::uint8_t> appKey;
    // The 64 hex digits start right after "psk=" at index 4 and end at 67, so this yields 32
    // bytes; the first pair, 0f, becomes 15. Parsing the text written to app.key keeps this client
    // and the relay on one key.
    for (std::size_t i = 4; i < 68; i += 2)
        appKey.push_back(static_cast<std::uint8_t>(std::stoi(appKeyText.substr(i, 2), nullptr, 16)));
    // The identity has to equal the psk_identity line in appKeyText.
    const tls::PskCredentials appCredentials{"owner", appKey};
    int status = 0;

    // Without remote.conf.
    pid_t tevo = s.startTevo();
    {
        // Serves only to show that tevo is up. The block ends its life before the memory is read.
        client::LanClient c;
        if (!connectDirect(s, c, 20s)) {
            std::fprintf(stderr, "relay_bench: tevo does not answer on its LAN port\n");
            // Returning here skips the clean-up at the end of main(), so it is done by hand.
            end(tevo);
            fs::remove_all(s.dir);
            return 1;
        }
    }
    std::this_thread::sleep_for(settle);
    const long rssOff = rssKiB(tevo);
    end(tevo);

    // Configured, the relay not running yet: the link is down and retrying.
    writePrivate(s.dir / "dev" / "remote.conf",
                 "host=127.0.0.1\nport=" + std::to_string(s.panelPort) + "\n" + kPanelKey);
    // The first tevo has exited by now, since end() waits for it, so this one can take over the
    // same LAN port and directories.
    tevo = s.startTevo();
    // Stays open to the end for the direct round trips, so both later memory readings include this
    // one LAN client.
    client::LanClient direct;
    connectDirect(s, direct, 20s);
    std::this_thread::sleep_for(settle);
    const long rssDown = rssKiB(tevo);

    // Started only after the link-down reading, which would otherwise find the link already up.
    const pid_t relay = s.startRelay();
    client::LanClient relayed;
    // On failure the memory figures are still printed, but the round trips are skipped and the
    // exit code is 1.
    if (!connectRelayed(s, appCredentials, relayed, 30s)) {
        std::fprintf(stderr, "relay_bench: the panel did not come up at the relay\n");
        status = 1;
    }
    std::this_thread::sleep_for(settle / 2);
    // By now the relayed client is connected as well, so this figure holds its session on top of
    // the link itself.
    const long rssUp = rssKiB(tevo);
    std::printf("tevo RSS: no remote.conf %ld KiB, link down %ld KiB, link up %ld KiB (up - off: %+ld KiB)\n",
                rssOff, rssDown, rssUp, rssUp - rssOff);

    if (status == 0) {
        // Both series go to the same tevo process, one after the other, so neither loads the other
        // and the difference is the cost of the road.
        const auto lan = roundTrips(direct, requests);
        const auto viaRelay = roundTrips(relayed, requests);
        report("GET_STATUS direct LAN", lan);
        report("GET_STATUS via relay", viaRelay);
        if (!lan.empty() && !viaRelay.empty())
            std::printf("relay overhead: p50 %+.0f us, p99 %+.0f us\n",
                        viaRelay[viaRelay.size() / 2] - lan[lan.size() / 2],
                        viaRelay[viaRelay.size() * 99 / 100] - lan[lan.size() * 99 / 100]);
        else
            status = 1;
    }
    // The clients close before the relay and tevo are stopped, and the directory goes last, when
    // no process uses it.
    direct.close();
    relayed.close();
    end(relay);
    end(tevo);
    fs::remove_all(s.dir);
    return status;
}
