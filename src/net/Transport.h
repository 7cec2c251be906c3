#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace net {

enum class IoStatus {
    Ok,         // count bytes moved
    WouldBlock, // nothing moved now; try again when the wait says so
    Closed,     // the peer closed the stream (reads only)
    Error,
};

struct IoResult {
    IoStatus status = IoStatus::Error;
    std::size_t count = 0;
};

// The byte stream under a connection: a non-blocking socket, a TLS session over one, or memory in tests.
// Neither call ever waits.
class Transport {
public:
    virtual ~Transport() = default;
    virtual IoResult receive(std::span<std::uint8_t> into) = 0;
    virtual IoResult send(std::span<const std::uint8_t> bytes) = 0;
    // What the network wait watches: a descriptor, or an id of the test's choosing; -1 once closed.
    virtual int handle() const = 0;
    // Closing twice is harmless.
    virtual void close() = 0;
};

} // namespace net
