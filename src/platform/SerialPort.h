#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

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

    virtual bool open(const std::string& path, int baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Returns at once with the bytes that wait; otherwise waits up to timeoutMs (program time) for the first.
    virtual ReadResult read(std::span<std::uint8_t> buffer, std::int64_t timeoutMs) = 0;
    // Writes all bytes or reports failure.
    virtual bool write(std::span<const std::uint8_t> data) = 0;
};

} // namespace platform
