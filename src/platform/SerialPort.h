#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <sys/types.h>

namespace platform {

enum class OpenStatus {
    Opened,
    Missing, // no such device (yet): a USB adapter not plugged in, a simulator not started
    Busy,    // another program has the port
    Failed,  // anything else (no permission, not a serial device); error says what
};

struct OpenResult {
    OpenResult() = default;
    OpenResult(OpenStatus s, int err = 0, pid_t holderPid = 0, std::string name = {})
        : status(s), error(err), holder(holderPid), holderName(std::move(name)) {}

    OpenStatus status = OpenStatus::Failed;
    int error = 0;          // the errno of a failure
    pid_t holder = 0;       // Busy: the process that holds the port, 0 when it cannot be found
    std::string holderName; // its program name, when known

    explicit operator bool() const { return status == OpenStatus::Opened; }
};

enum class ReadStatus {
    Data,    // count bytes were read
    Timeout, // nothing arrived within the time-out
    Failed,  // the device is gone or broken: reading again will fail at once as well
};

struct ReadResult {
    ReadStatus status = ReadStatus::Timeout;
    std::size_t count = 0;
};

// A serial port set to 8 data bits, no parity, one stop bit, raw.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // A port is opened for this program alone: while it is open, another opener gets Busy.
    virtual OpenResult open(const std::string& path, int baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Returns at once with the bytes that wait; otherwise waits up to timeoutMs (program time) for the first.
    virtual ReadResult read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) = 0;
    // Writes all bytes or reports failure.
    virtual bool write(std::span<const std::uint8_t> data) = 0;
};

} // namespace platform
