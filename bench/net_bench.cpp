// GET_STATUS end to end through the framing: the request's bytes go into a connection over memory, one pass
// of the network loop receives, dispatches, runs the command under plantLock and sends the 129-byte reply
// frame.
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
#include "protocol/StatusReport.h"

#include <benchmark/benchmark.h>

namespace {

// Each member is built from ones above it: ctx from the services, controller from ctx, executor
// from both, dispatcher from ctx and executor. Keep this order.
struct Panel {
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

void GetStatusThroughTheFraming(benchmark::State& state) {
    Panel panel;
    // The serial number and password have to match the 7 and 123456 in the login request below.
    panel.ctx.settings.service.SERIAL = 7;
    panel.ctx.settings.user.LAN_PWD = 123456;
    // Shared between the connection's transport and this function, which plays the peer by writing
    // requests and reading outbound.
    auto pipe = std::make_shared<net::MemoryPipe>();
    net::Connection conn(panel.pool, std::make_unique<net::MemoryTransport>(pipe),
                         net::ConnectionState::Connected);
    const auto login = protocol::encodeLoginRequest({0, protocol::deviceTypeCode, 7, 123456});
    // The login is done once, before timing starts, so that the loop measures commands on a
    // connection that has already logged in.
    pipe->peerWrite(protocol::encodeFrame(protocol::kind::loginRequest, login));
    net::memoryPass(conn, *pipe, panel.dispatcher);
    const auto request = protocol::encodeFrame(
        protocol::kind::commandRequest, protocol::encodeCommandRequest(1, std::span<const std::uint8_t>{}));
    // Drops the reply to the login; otherwise the first size check would count its bytes too.
    pipe->outbound.clear();
    pipe->outbound.reserve(1024);
    for (auto _ : state) {
        pipe->peerWrite(request);
        net::memoryPass(conn, *pipe, panel.dispatcher);
        benchmark::DoNotOptimize(pipe->outbound.data());
        // Exactly one complete reply must be there after a single pass. A shorter or longer output
        // ends the run with an error instead of timing something else.
        if (pipe->outbound.size() != protocol::headerSize + 4 + protocol::statusReportSize) {
            state.SkipWithError("no whole reply");
            break;
        }
        // Clearing keeps the reserved capacity, so the next reply needs no new memory here.
        pipe->outbound.clear();
    }
    // Shows how many buffers the pool had allocated by the end of the run.
    state.counters["buffers"] = static_cast<double>(panel.pool.allocated());
}
BENCHMARK(GetStatusThroughTheFraming);

} // namespace

BENCHMARK_MAIN();
