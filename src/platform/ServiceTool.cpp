#include "platform/ServiceTool.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

std::optional<ServiceCode> readServiceCode(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0)
        return std::nullopt;
    char buf[8];
    ssize_t n = 0;
    do
        n = ::read(fd.get(), buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    std::size_t len = n > 0 ? std::size_t(n) : 0;
    if (len > 0 && buf[len - 1] == '\n')
        --len;
    if (len > 0 && buf[len - 1] == '\r')
        --len;
    if (len != 4)
        return std::nullopt;
    ServiceCode code{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (buf[i] < '0' || buf[i] > '9')
            return std::nullopt;
        code[i] = std::uint8_t(buf[i] - '0');
    }
    return code;
}

std::vector<std::string> serviceToolArguments(pid_t panelPid, const std::vector<std::string>& panelOptions) {
    std::vector<std::string> args{"--wait-pid", std::to_string(panelPid)};
    args.insert(args.end(), panelOptions.begin(), panelOptions.end());
    return args;
}

namespace {

// Spawns program with args: only the standard descriptors inherited, the signals the panel blocks or ignores
// working again, a session of its own when detached. Returns the child's pid, or -1.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args, bool newSession) {
    std::vector<char*> argv;
    const std::string path = program.string();
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    const short flags = static_cast<short>((newSession ? POSIX_SPAWN_SETSID : 0) | POSIX_SPAWN_SETSIGMASK |
                                           POSIX_SPAWN_SETSIGDEF);
    bool ok = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
              ::posix_spawnattr_setflags(&attr, flags) == 0;
    // The panel blocks SIGINT and SIGTERM for its signal thread; the child must start with them working.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    ok = ok && ::posix_spawnattr_setsigmask(&attr, &none) == 0 &&
         ::posix_spawnattr_setsigdefault(&attr, &defaults) == 0;
    pid_t pid = -1;
    // glibc's posix_spawn reports a failed exec as an error, so a missing program is known here.
    if (ok && ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ) != 0)
        pid = -1;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    return spawn(program, args, true) > 0;
}

bool runToCompletion(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const pid_t pid = spawn(program, args, false);
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t r = -1;
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ServiceToolLaunch serviceToolLaunch(HandOver handOver, const std::filesystem::path& toolDir, pid_t panelPid,
                                    const std::vector<std::string>& panelOptions) {
    if (handOver == HandOver::Systemd) {
        // --no-block: the start job first stops this panel's own service, which cannot end while the panel
        // waits here for the job. The tool's unit carries the panel's options itself.
        return {kSystemctl,
                {"--no-ask-password", "--no-block", "start", kServiceToolUnit},
                ServiceToolLaunch::Wait::ForEnd};
    }
    return {toolDir / "tuner", serviceToolArguments(panelPid, panelOptions), ServiceToolLaunch::Wait::No};
}

bool launchServiceTool(const ServiceToolLaunch& launch) {
    return launch.wait == ServiceToolLaunch::Wait::ForEnd ? runToCompletion(launch.program, launch.args)
                                                          : spawnDetached(launch.program, launch.args);
}

} // namespace platform
