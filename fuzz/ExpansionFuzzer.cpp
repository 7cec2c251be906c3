// What the GSM module sends: one chunk as one read of its port brings it, through the chunk parser and, when
// it frames a request, the request handler against a panel (saves fail at once, the disk is not touched). The
// first byte sets the boiler's burn mode and state, so that every branch of the answers is reached.
#include "FuzzSupport.h"
#include "expansion/ExpansionFrames.h"
#include "expansion/ExpansionRequests.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "runtime/AppContext.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Panel {
    Panel() { ctx.configDir = "/nonexistent-tevo-fuzz/cfg"; }
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx{{clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Panel panel;
    if (size == 0)
        return 0;
    {
        runtime::PlantLockGuard lock(panel.ctx);
        panel.ctx.settings = {};
        panel.ctx.thermostat = {};
        panel.ctx.plant = {};
        panel.ctx.settings.user.POW_UST = 70;
        panel.ctx.settings.user.TWAT_UST = 70;
        panel.ctx.settings.user.TAIR_UST = 21;
        panel.ctx.settings.user.BURN_MODE = data[0] & 0x03;
        panel.ctx.plant.burnState = (data[0] >> 2) % 7;
        panel.ctx.plant.faults = (data[0] & 0x20) ? std::uint32_t{runtime::kFaultFuse} : 0u;
    }
    const auto chunk = std::span(data + 1, size - 1);
    const auto request = expansion::parseRequestChunk(chunk);
    if (!request)
        return 0;
    fuzz::check(chunk.size() <= expansion::kMaxChunkBytes);
    fuzz::check(request->size >= 1 && request->size <= expansion::kMaxChunkBytes);
    int requests = 0;
    const expansion::StateRequester requester = [&](control::StateRequest) {
        ++requests;
        return true;
    };
    const auto outcome = expansion::handleRequest(panel.ctx, requester, request->data());
    fuzz::check(outcome.answerSize <= outcome.answer.size());
    fuzz::check(outcome.valid || outcome.answerSize == 0);
    fuzz::check(!outcome.activity || outcome.valid);
    fuzz::check(requests <= 1);
    // Only values in their ranges are ever stored.
    runtime::PlantLockGuard lock(panel.ctx);
    const auto& u = panel.ctx.settings.user;
    fuzz::check(u.POW_UST >= 50 && u.POW_UST <= 100);
    fuzz::check(u.TWAT_UST >= 60 && u.TWAT_UST <= 90);
    fuzz::check(u.TAIR_UST >= 5 && u.TAIR_UST <= 35);
    return 0;
}
