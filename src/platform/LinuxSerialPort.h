#pragma once

#include "platform/Clock.h"
#include "platform/FileDescriptor.h"
#include "platform/SerialPort.h"

namespace platform {

// A tty device (a real UART, a USB adapter or a pseudo-terminal). Time-outs run on the clock's speed.
class LinuxSerialPort final : public SerialPort {
public:
    // clock: not owned; must outlive the port.
    explicit LinuxSerialPort(const Clock& clock) : m_clock(clock) {}

    bool open(const std::string& path, int baud) override;
    void close() override;
    bool isOpen() const override { return m_fd.valid(); }
    ReadResult read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) override;
    bool write(std::span<const std::uint8_t> data) override;

private:
    const Clock& m_clock;
    FileDescriptor m_fd;
};

} // namespace platform
