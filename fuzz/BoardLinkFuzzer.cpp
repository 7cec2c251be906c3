// A byte stream from the power board: the SLIP decoder and the store of every frame it passes into the plant
// state, as the link's receive thread does it. The first byte splits the stream into reads of 1..16 bytes
// with a reset of the decoder (a read time-out) now and then, so partial frames meet every state of the
// decoder.
#include "FuzzSupport.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "runtime/AppContext.h"
#include "runtime/BoardFrames.h"
#include "runtime/BoardLink.h"
#include "runtime/Slip.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Panel {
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
        panel.ctx.plant = {};
        runtime::resetPlantReadings(panel.ctx.plant);
        panel.ctx.settings = {};
    }
    const std::size_t readSize = 1 + (data[0] & 0x0F);
    const bool timeouts = (data[0] & 0x80) != 0;
    runtime::SlipDecoder decoder;
    for (std::size_t pos = 1; pos < size; pos += readSize) {
        const std::size_t end = std::min(size, pos + readSize);
        for (std::size_t i = pos; i < end; ++i) {
            if (auto frame = decoder.feed(data[i])) {
                // A frame of a checksum alone is empty; none is longer than the board's longest.
                fuzz::check(frame->size() < runtime::SlipDecoder::kMaxFrameBytes);
                const auto variant = runtime::boardFrameVariant(*frame);
                const std::size_t layout = runtime::boardFrameSize(variant.value_or(0));
                const bool whole = layout != 0 && frame->size() >= layout;
                std::int32_t linkBefore;
                {
                    runtime::PlantLockGuard lock(panel.ctx);
                    linkBefore = panel.ctx.plant.linkOk;
                }
                runtime::receiveBoardFrame(panel.ctx, *frame);
                runtime::PlantLockGuard lock(panel.ctx);
                // Only a whole frame of a known variant brings the link up; the variant word of any frame but
                // one too short for its known layout chooses the shape of the next command frame.
                if (!linkBefore && panel.ctx.plant.linkOk)
                    fuzz::check(whole);
                if (whole || (variant && layout == 0))
                    fuzz::check(panel.ctx.plant.boardVariant == *variant);
            }
        }
        if (timeouts && (data[pos] & 0x01))
            decoder.reset();
    }
    runtime::PlantLockGuard lock(panel.ctx);
    const auto& p = panel.ctx.plant;
    // Whatever came in, the next command frame has one of its two shapes.
    const auto frame = runtime::buildCommandFrame(p.boardVariant, runtime::loadBoardOutputs(panel.ctx.plant),
                                                  runtime::loadAugerDrive(panel.ctx.settings.service));
    fuzz::check(frame.size == 7 || frame.size == 8);
    return 0;
}
