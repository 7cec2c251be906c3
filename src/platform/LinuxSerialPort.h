#pragma once

#include "platform/Clock.h"
#include "platform/FileDescriptor.h"
#include "platform/SerialPort.h"

#include <string_view>

namespace platform {

// A tty device (a real UART, a USB adapter or a pseudo-terminal). Time-outs run on the clock's speed.
//
// Two programs that drive one board at once would be the worst fault of the system, so a port is held in two
// ways while open: an advisory flock (LOCK_EX), which refuses our other programs even when they run as root
// and goes away with a holder that dies, and the tty's exclusive mode (TIOCEXCL), which refuses every later
// opener that is not root. The exclusive mode is cleared before closing: on a pseudo-terminal (and some
// drivers) it outlives the descriptor while the far end stays open, and the next opener would never get in.
class LinuxSerialPort final : public SerialPort {
public:
    // clock: not owned; must outlive the port.
    explicit LinuxSerialPort(const Clock& clock) : m_clock(clock) {}

    OpenResult open(const std::string& path, int baud) override;
    void close() override;
    bool isOpen() const override { return m_fd.valid(); }
    ReadResult read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) override;
    bool write(std::span<const std::uint8_t> data) override;

private:
    const Clock& m_clock;
    FileDescriptor m_fd;
};

// The process holding a lock on the file (device major, minor, inode) in the text of /proc/locks, 0 when
// there is none or its holder is not visible from here.
pid_t findLockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode);

} // namespace platform
