/*
 * Translates between the power board's raw frames and the values the tool works with, and guards
 * what the threads share. Received bytes are decoded by a layout table and kept as the last good
 * readings. In the other direction, both command frame shapes are kept ready at all times, and the
 * variant last received decides which one is sent. Changes to the commands are made under the
 * lock, and then the sender is woken.
 */
#include "tool/ToolState.h"

#include "runtime/PlantState.h"
#include "runtime/TemperatureConversion.h"

#include <algorithm>

namespace tool {
namespace {

// Where one board variant keeps its values. dataBytes is the shortest frame accepted, so every
// offset, plus one for a reading's second byte, must lie below it.
struct Layout {
    std::uint16_t variant;
    std::size_t dataBytes;
    std::uint8_t statusOffset;
    bool quarterDegrees;
    // Offsets of the readings, in Reading order.
    std::array<std::uint8_t, kReadingCount> offsets;
};

constexpr Layout kLayouts[] = {
    {runtime::kVariant1000, 25, 2, false, {3, 5, 7, 9, 11, 13, 15, 17, 19, 23, 21}},
    {runtime::kVariant1100, 25, 2, true, {3, 5, 7, 9, 11, 13, 15, 17, 19, 23, 21}},
    {runtime::kVariant2200, 27, 26, true, {24, 18, 2, 8, 4, 22, 10, 6, 14, 16, 12}},
};

// The drive settings take the last three bytes of either shape: 4 to 6 of the short frame, 5 to 7
// of the long one. The test patterns end before them, so switching the test leaves them alone.
void putDrive(std::span<std::uint8_t> frame, const settings::ServiceSettings& s) {
    const std::size_t n = frame.size();
    frame[n - 3] = static_cast<std::uint8_t>(s.WORM_SPEED);
    frame[n - 2] = static_cast<std::uint8_t>(s.WORM_OVC_CUR);
    frame[n - 1] = static_cast<std::uint8_t>(s.WORM_OVC_TOUT);
}

// Low byte first: 0x3F, 0x31 is 0x313F.
std::uint16_t word(std::span<const std::uint8_t> f) {
    return static_cast<std::uint16_t>(f[0] | (f[1] << 8));
}

void setWord(std::span<std::uint8_t> f, std::uint16_t w) {
    f[0] = static_cast<std::uint8_t>(w & 0xFF);
    f[1] = static_cast<std::uint8_t>(w >> 8);
}

} // namespace

std::optional<BoardReadings> decodeBoardReadings(std::span<const std::uint8_t> data) {
    const auto variant = runtime::boardFrameVariant(data);
    if (!variant)
        return std::nullopt;
    const auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                     [&](const Layout& l) { return l.variant == *variant; });
    if (layout == std::end(kLayouts) || data.size() < layout->dataBytes)
        return std::nullopt;
    BoardReadings r;
    r.variant = *variant;
    for (std::size_t i = 0; i < kReadingCount; ++i) {
        const std::uint8_t at = layout->offsets[i];
        // The cast to a signed type gives temperatures below zero: 0xF6, 0xFF is 0xFFF6, which
        // becomes -10.
        const auto raw = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
        const bool quarter = layout->quarterDegrees && static_cast<Reading>(i) != Reading::FlueGas;
        // A raw 90 in quarter degrees is 22.5 and becomes 23.
        r.temps[i] = quarter ? runtime::quarterToWhole(raw) : raw;
    }
    r.status = data[layout->statusOffset];
    return r;
}

void setShortFrameTest(std::array<std::uint8_t, 7>& f, bool on) {
    // Bit 8 and bits 12..15 are not outputs of this board: they keep what they hold.
    setWord(f, on ? word(f) | 0x0EFF : word(f) & 0xF100);
    f[2] = on ? 50 : 0; // fan
    f[3] = on ? 50 : 0; // exhaust fan
}

void setLongFrameTest(std::array<std::uint8_t, 8>& f, bool on) {
    // On sets bits 0..5, 8, 12 and 13, clears bit 9 and keeps the rest; off clears the whole word.
    setWord(f, on ? static_cast<std::uint16_t>((word(f) & 0xCCC0) | 0x313F) : 0);
    f[2] = static_cast<std::uint8_t>((f[2] & 0x80) | (on ? 50 : 0)); // fan; bit 7 is not a power
    f[3] = on ? 50 : 0;                                              // heating-pump speed
    f[4] = on ? 50 : 0;                                              // exhaust fan
}

void ToolState::setOutputTest(bool on) {
    {
        std::lock_guard lock(m_mutex);
        m_outputTest = on;
        // Both shapes, so a board that answers only later still gets what the button shows.
        setShortFrameTest(m_short, on);
        setLongFrameTest(m_long, on);
        putDrive(m_short, service);
        putDrive(m_long, service);
    }
    // Signalled after the lock is released, so the woken sender need not wait for it.
    wake.set();
}

bool ToolState::outputTest() const {
    std::lock_guard lock(m_mutex);
    return m_outputTest;
}

// Leaves out putDrive(), because it reads service, which belongs to the UI thread, while this may
// run on any thread.
void ToolState::allOff() {
    {
        std::lock_guard lock(m_mutex);
        m_outputTest = false;
        setShortFrameTest(m_short, false);
        setLongFrameTest(m_long, false);
    }
    wake.set();
}

std::optional<runtime::CommandFrame> ToolState::frameToSend() const {
    std::lock_guard lock(m_mutex);
    if (!m_received)
        return std::nullopt;
    runtime::CommandFrame frame;
    // Every known variant other than this one takes the short frame.
    if (m_received->variant == runtime::kVariant2200) {
        std::copy(m_long.begin(), m_long.end(), frame.bytes.begin());
        frame.size = m_long.size();
    } else {
        std::copy(m_short.begin(), m_short.end(), frame.bytes.begin());
        frame.size = m_short.size();
    }
    return frame;
}

bool ToolState::storeFrame(std::span<const std::uint8_t> data) {
    // Decoded before taking the lock; a frame that fails leaves the last good readings in place.
    auto readings = decodeBoardReadings(data);
    if (!readings)
        return false;
    std::lock_guard lock(m_mutex);
    m_received = *readings;
    return true;
}

std::optional<BoardReadings> ToolState::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace tool
