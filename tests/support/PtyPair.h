#pragma once

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

// A pseudo-terminal pair in raw mode: the code under test opens slavePath() like a serial device and the
// test plays the far end on the master descriptor. Link with "util".
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_path = name;
        termios tio{};
        ::tcgetattr(m_master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    ~PtyPair() {
        closeMaster();
        closeSlave();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& slavePath() const { return m_path; }
    int master() const { return m_master; }
    // The test's own slave descriptor (-1 once closed): the line's settings as the code under test left them.
    int slave() const { return m_slave; }

    // The test's own slave descriptor keeps the pair alive until the code under test opens it.
    void closeSlave() {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }
    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    bool writeMaster(const void* data, std::size_t size) {
        return ::write(m_master, data, size) == static_cast<ssize_t>(size);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace testsupport
