#pragma once

#include "platform/FileDescriptor.h"

#include <cstdint>

namespace platform {

// The sockets of the panel's network side. Every one is non-blocking and close-on-exec.

// A TCP listener on address (IPv4, network byte order; 0: every local address); SO_REUSEADDR so that a
// restart does not wait for old connections. Invalid on failure.
FileDescriptor openTcpListener(std::uint16_t port, std::uint32_t address = 0);
// A UDP socket bound to port on every local address. Invalid on failure.
FileDescriptor openUdpSocket(std::uint16_t port);
// One waiting connection, or invalid; peerAddress gets its IPv4 address in network byte order (0 if not
// IPv4).
FileDescriptor acceptConnection(int listener, std::uint32_t& peerAddress);
// The port a socket is bound to, 0 when unknown.
std::uint16_t boundPort(int fd);
// The IPv4 address a socket is bound to (network byte order), 0 for every address or when unknown.
std::uint32_t boundAddress(int fd);

} // namespace platform
