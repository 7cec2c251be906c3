#include "sim/PseudoTerminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string cannotCreate(const std::string& linkPath) {
    return "cannot create the port '" + linkPath + "': " + std::strerror(errno);
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    if (m_linkPath.empty())
        return;
    // Remove the link only while it is still ours: another simulator may have taken the path over.
    char target[4096];
    const ssize_t n = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_slavePath)
        ::unlink(m_linkPath.c_str());
}

bool PseudoTerminal::open(const std::string& linkPath, std::string& error) {
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "'" + linkPath + "' exists and is not a symbolic link; not replacing it";
        return false;
    }
    platform::FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid()) {
        error = errnoText("posix_openpt");
        return false;
    }
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        error = errnoText("grantpt/unlockpt");
        return false;
    }
    char name[256];
    if (::ptsname_r(master.get(), name, sizeof name) != 0) {
        error = errnoText("ptsname");
        return false;
    }
    platform::FileDescriptor slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) {
        error = errnoText(name);
        return false;
    }
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation of the binary frames.
    termios tio{};
    if (::tcgetattr(slave.get(), &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        ::tcsetattr(slave.get(), TCSANOW, &tio);
    }
    const int flags = ::fcntl(master.get(), F_GETFL);
    ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);

    // Publish atomically: a temporary link renamed over the path.
    const std::string temp = linkPath + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // The temporary name is ours, not the user's: errors name the path that was asked for.
    if (::symlink(name, temp.c_str()) != 0) {
        error = cannotCreate(linkPath);
        return false;
    }
    if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
        error = cannotCreate(linkPath);
        ::unlink(temp.c_str());
        return false;
    }
    m_master = std::move(master);
    m_slave = std::move(slave);
    m_slavePath = name;
    m_linkPath = linkPath;
    return true;
}

int PseudoTerminal::pendingForSlave() const {
    int n = 0;
    if (!m_slave.valid() || ::ioctl(m_slave.get(), FIONREAD, &n) != 0)
        return 0;
    return n;
}

void PseudoTerminal::dropPendingForSlave() {
    if (m_slave.valid())
        ::tcflush(m_slave.get(), TCIFLUSH);
}

} // namespace sim
