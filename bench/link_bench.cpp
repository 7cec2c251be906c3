// Throughput of the board link's receive path: SLIP decoding alone, and decoding plus storing every frame
// into the plant state under the plant lock, as the receive thread does.
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "runtime/AppContext.h"
#include "runtime/BoardLink.h"
#include "runtime/Slip.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

// A stream of 0x2200 board frames whose readings include bytes that need escaping.
std::vector<std::uint8_t> boardStream(std::size_t frames) {
    // Each frame is 27 bytes before encoding: two fixed bytes, twelve 16-bit values with the low
    // byte first, and a counter.
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t data[27] = {0x00, 0x22};
        for (std::size_t b = 2; b < 26; b += 2) {
            // Values run from 80 to 379, so some need the high byte: i = 0, b = 2 gives 82 (0x52,
            // 0x00), while i + b = 200 gives 280 (0x18, 0x01).
            const auto v = static_cast<std::uint16_t>(80 + (i + b) % 300);
            data[b] = static_cast<std::uint8_t>(v & 0xFF);
            data[b + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        // 0xC0 is SLIP's frame delimiter, so the encoder has to replace it with two bytes. It
        // overwrites the high byte of the first value and therefore must follow the loop.
        data[3] = 0xC0; // an escaped byte in every frame
        // Keeps the low eight bits, so the counter repeats every 256 frames.
        data[26] = static_cast<std::uint8_t>(i);
        // The buffer has the worst-case size; only the n bytes really used are appended.
        std::uint8_t wire[runtime::slip::encodedCapacity(sizeof data)];
        const std::size_t n = runtime::slip::encode(data, wire);
        stream.insert(stream.end(), wire, wire + n);
    }
    return stream;
}

void BM_SlipDecode(benchmark::State& state) {
    const auto stream = boardStream(1000);
    // Lives across iterations. The stream ends on a whole frame, so each pass starts at a frame
    // boundary.
    runtime::SlipDecoder decoder;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (const std::uint8_t b : stream)
            if (decoder.feed(b))
                ++frames;
        benchmark::DoNotOptimize(frames);
    }
    // Bytes are counted as on the wire, escapes included. Items are the frames that really came
    // out of the decoder, so a frame it dropped lowers the item rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_SlipDecode);

void BM_DecodeAndStore(benchmark::State& state) {
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::NullSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx({clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{});
    const auto stream = boardStream(1000);
    runtime::SlipDecoder decoder;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (const std::uint8_t b : stream) {
            if (auto frame = decoder.feed(b)) {
                // Each frame is stored before the next byte is fed, so one thread pays for
                // decoding and storing in turn.
                runtime::receiveBoardFrame(ctx, *frame);
                ++frames;
            }
        }
    }
    // Uses a stored reading, so the compiler cannot treat the work as unused.
    benchmark::DoNotOptimize(ctx.plant.waterTemp);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_DecodeAndStore);

} // namespace

BENCHMARK_MAIN();
