#include "platform/ServiceTool.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    const std::string path = program.string();
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool ok = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
              ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETSIGDEF) == 0;
    // The panel blocks SIGINT and SIGTERM for its signal thread; the tool must start with them working.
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
    ok = ok && ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ) == 0;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return ok;
}

} // namespace platform
