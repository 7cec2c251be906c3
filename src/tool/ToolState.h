#pragma once

#include "platform/Sync.h"
#include "runtime/BoardFrames.h"
#include "settings/Settings.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace tool {

// The temperatures of the diagnostics page, in its order.
enum class Reading : std::uint8_t {
    FlueGas,
    Water,
    Room,
    Outdoor,
    Return,
    ColdJunction,
    Heating,
    Dhw,
    Valve1,
    Valve2,
    ValveAir,
};
inline constexpr std::size_t kReadingCount = 11;

// The last good board frame as the tool shows it: whole degrees without any user correction (error codes,
// 0x4000 and up, as received), and the status byte.
struct BoardReadings {
    std::uint16_t variant = 0;
    std::array<std::int16_t, kReadingCount> temps{};
    std::uint8_t status = 0;
};

// Decodes a frame of a known variant; nothing for another variant or a frame shorter than its layout.
// Quarter-degree variants are rounded half away from zero, except the flue gas, which every variant sends
// in whole degrees.
std::optional<BoardReadings> decodeBoardReadings(std::span<const std::uint8_t> data);

// Output test bit patterns of the two command frame shapes.
void setShortFrameTest(std::array<std::uint8_t, 7>& frame, bool on);
void setLongFrameTest(std::array<std::uint8_t, 8>& frame, bool on);

// What the service tool shares between its threads. The pages (UI thread) own `service` and `fuelPage`; the
// command frames and the received frame are copied whole under one lock, so the board never gets a frame
// that mixes old and new bytes and the page never shows half a frame.
class ToolState {
public:
    settings::ServiceSettings service; // UI thread only
    std::int32_t fuelPage = 0;         // UI thread only

    // Makes the sender transmit at once; starts signalled.
    platform::AutoResetEvent wake{true};

    // Switches the output test of both frames on or off, with the auger drive settings of `service`, then
    // wakes the sender. UI thread.
    void setOutputTest(bool on);
    bool outputTest() const;
    // Every output off in both frames (the drive bytes stay), whatever the test did. Any thread.
    void allOff();

    // The frame for the last board variant received; nothing before the first frame.
    std::optional<runtime::CommandFrame> frameToSend() const;
    // Stores a decoded frame; false (nothing stored) for a frame that is not one of a known variant.
    bool storeFrame(std::span<const std::uint8_t> data);
    std::optional<BoardReadings> received() const;

private:
    mutable std::mutex m_mutex;
    bool m_outputTest = false;
    std::array<std::uint8_t, 7> m_short{};
    std::array<std::uint8_t, 8> m_long{};
    std::optional<BoardReadings> m_received;
};

} // namespace tool
