#pragma once

#include "platform/FileDescriptor.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

namespace client {

// A blocking client of the panel's framed protocol over TCP, for tools and tests. Every call waits at most
// its time-out. State events that arrive while a reply is awaited are kept for nextEvent.
class LanClient {
public:
    using Timeout = std::chrono::milliseconds;

    // Resolves host (a name, an IPv4 or an IPv6 address) and connects. On failure error says why.
    bool connect(const std::string& host, std::uint16_t port, Timeout timeout, std::string& error);
    bool connected() const { return m_fd.valid(); }
    void close() { m_fd.reset(); }

    // The panel's answer to a login; empty when none came (error says why).
    std::optional<protocol::LoginResult> login(std::uint32_t serial, std::uint32_t password, Timeout timeout,
                                               std::string& error);
    // Runs one command and waits for its reply.
    std::optional<protocol::CommandReply> command(protocol::CommandCode code,
                                                  std::span<const std::uint8_t> args, Timeout timeout,
                                                  std::string& error);
    // The next state event; empty on time-out or a lost connection (error says which).
    std::optional<protocol::StateEvent> nextEvent(Timeout timeout, std::string& error);

    // Hands the connected socket over to the caller (benchmarks drive many at once); the client is then
    // closed.
    int releaseDescriptor() { return m_fd.release(); }

    // Sends raw bytes (tests use it to misbehave).
    bool sendBytes(std::span<const std::uint8_t> bytes);

private:
    bool sendFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload);
    // Waits until a frame of kind arrives; state events are set aside on the way.
    std::optional<protocol::FrameReader::Frame> awaitFrame(protocol::MessageKind kind, Timeout timeout,
                                                           std::string& error);

    platform::FileDescriptor m_fd;
    protocol::FrameReader m_reader;
    std::deque<protocol::StateEvent> m_events;
};

} // namespace client
