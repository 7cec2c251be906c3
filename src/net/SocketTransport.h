#pragma once

#include "net/Transport.h"
#include "platform/FileDescriptor.h"

namespace net {

// A connected non-blocking stream socket. Sends never raise SIGPIPE: a peer that closes first must not end
// the program.
class SocketTransport final : public Transport {
public:
    // fd: a non-blocking, close-on-exec stream socket; owned from here on.
    explicit SocketTransport(platform::FileDescriptor fd) : m_fd(std::move(fd)) {}

    IoResult receive(std::span<std::uint8_t> into) override;
    IoResult send(std::span<const std::uint8_t> bytes) override;
    int handle() const override { return m_fd.get(); }
    void close() override { m_fd.reset(); }

private:
    platform::FileDescriptor m_fd;
};

} // namespace net
