#pragma once

// A panel's command side on virtual time and a temporary configuration folder, with one connection over
// memory that the test plays the peer of.
#include "control/Controller.h"
#include "net/BufferPool.h"
#include "net/CommandExecutor.h"
#include "net/Connection.h"
#include "net/Dispatcher.h"
#include "net/MemoryTransport.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "support/TempDir.h"
#include "support/TestContext.h"

#include <memory>
#include <vector>

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t serial = 4242;
inline constexpr std::uint32_t password = 123456;

inline Bytes frameBytes(protocol::MessageKind kind, const Bytes& payload) {
    return protocol::encodeFrame(kind, payload);
}

inline Bytes loginFrame(std::uint32_t pwd = password, std::uint16_t tag = 0, std::uint32_t ser = serial,
                        std::uint16_t type = protocol::deviceTypeCode) {
    const auto p = protocol::encodeLoginRequest({tag, type, ser, pwd});
    return frameBytes(protocol::kind::loginRequest, Bytes(p.begin(), p.end()));
}

inline Bytes commandFrame(protocol::CommandCode code, const Bytes& args = {},
                          protocol::MessageKind kind = protocol::kind::commandRequest) {
    return frameBytes(kind, protocol::encodeCommandRequest(static_cast<std::uint16_t>(code), args));
}

struct Panel {
    Panel() {
        ctx.configDir = dir.path();
        ctx.settings.service.SERIAL = static_cast<std::int32_t>(serial);
        ctx.settings.user.LAN_PWD = static_cast<std::int32_t>(password);
        executor.setFuelRecords(&fuel);
        pipe = std::make_shared<net::MemoryPipe>();
        conn = std::make_unique<net::Connection>(pool, std::make_unique<net::MemoryTransport>(pipe),
                                                 net::ConnectionState::Connected);
    }

    // One pass of the network loop for the connection.
    net::Verdict pass() { return net::memoryPass(*conn, *pipe, dispatcher); }

    // Passes until the peer has nothing left to send (bounded).
    void drain(int limit = 50) {
        for (int i = 0; i < limit && conn->handle() >= 0 && (!pipe->inbound.empty() || conn->sending()); ++i)
            pass();
    }

    void peer(const Bytes& bytes) { pipe->peerWrite(bytes); }

    // Every whole frame the panel has sent so far.
    std::vector<protocol::FrameReader::Frame> sent() const {
        protocol::FrameReader reader;
        reader.feed(pipe->outbound);
        std::vector<protocol::FrameReader::Frame> frames;
        while (auto f = reader.next())
            frames.push_back(*f);
        return frames;
    }

    void logIn() {
        peer(loginFrame());
        drain();
        pipe->outbound.clear();
    }

    // Runs one command through the connection and returns its reply (the panel must answer).
    protocol::CommandReply run(protocol::CommandCode code, const Bytes& args = {}) {
        pipe->outbound.clear();
        peer(commandFrame(code, args));
        drain();
        const auto frames = sent();
        if (frames.size() != 1 || !(frames[0].kind == protocol::kind::commandReply))
            return {0xFFFF, 0xFFFF, {}};
        return *protocol::decodeCommandReply(frames[0].payload);
    }

    testsupport::TempDir dir;
    testsupport::TestContext tc;
    runtime::AppContext& ctx = tc.ctx;
    control::Controller controller{ctx};
    records::FuelRecords fuel{ctx, {}};
    net::CommandExecutor executor{ctx, controller};
    net::Dispatcher dispatcher{ctx, executor};
    net::BufferPool pool;
    std::shared_ptr<net::MemoryPipe> pipe;
    std::unique_ptr<net::Connection> conn;
};

} // namespace nettest
