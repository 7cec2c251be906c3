// Arbitrary byte streams into one connection: the frame receiver, the dispatcher and the command executor,
// checked by the sanitizers and by the invariants below. The first byte chooses how the stream arrives (bytes
// per read) and whether the peer is logged in from the start, so that every command is reached.
#include "control/Controller.h"
#include "net/BufferPool.h"
#include "net/CommandExecutor.h"
#include "net/Connection.h"
#include "net/Dispatcher.h"
#include "net/MemoryTransport.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Panel {
    Panel() {
        // Saves fail at once instead of touching the disk: the fuzzer runs the logic, not the file system.
        ctx.configDir = "/nonexistent-tevo-fuzz/cfg";
        reset();
    }
    void reset() {
        std::lock_guard lock(ctx.plantLock);
        ctx.settings = {};
        ctx.settings.service.SERIAL = 7;
        ctx.settings.user.LAN_PWD = 123456;
        ctx.thermostat = {};
        ctx.plant = {};
        ctx.gsmNumbersAllowed = false;
    }

    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx{{clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{}};
    control::Controller controller{ctx};
    net::CommandExecutor executor{ctx, controller};
    net::Dispatcher dispatcher{ctx, executor};
    net::BufferPool pool;
};

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Panel panel;
    if (size == 0)
        return 0;
    panel.reset();
    const std::uint8_t control = data[0];
    auto pipe = std::make_shared<net::MemoryPipe>();
    pipe->readChunk = 1 + (control & 0x0F);
    pipe->writeBudget = (control & 0x40) ? 7 : pipe->writeBudget;
    net::Connection conn(panel.pool, std::make_unique<net::MemoryTransport>(pipe),
                         net::ConnectionState::Connected);
    if (control & 0x80) {
        const auto login = protocol::encodeLoginRequest({0, protocol::deviceTypeCode, 7, 123456});
        pipe->peerWrite(protocol::encodeFrame(protocol::kind::loginRequest, login));
    }
    pipe->peerWrite(std::span(data + 1, size - 1));
    // Every pass reads at least one byte or ends the stream, so this bound is never the reason to stop.
    for (std::size_t pass = 0; pass < 2 * size + 64 && conn.state() == net::ConnectionState::Connected;
         ++pass) {
        if (control & 0x40)
            pipe->writeBudget = 7;
        if (net::memoryPass(conn, *pipe, panel.dispatcher) == net::Verdict::Drop)
            break;
        if (pipe->inbound.empty() && !conn.sending())
            break;
    }
    // What the panel sent is whole frames of the kinds it may send, each within the largest frame.
    protocol::FrameReader reader;
    reader.feed(pipe->outbound);
    while (auto f = reader.next()) {
        check(f->kind == protocol::kind::loginReply || f->kind == protocol::kind::commandReply);
        check(f->payload.size() <= protocol::maxPayload);
    }
    check(!reader.broken());
    check(conn.queuedFrames() <= net::Connection::maxQueuedFrames);
    check(panel.pool.kept() <= net::BufferPool::maxKept);
    return 0;
}
