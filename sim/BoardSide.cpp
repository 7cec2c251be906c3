#include "sim/BoardSide.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace sim {

namespace {

struct Field {
    std::uint8_t offset;
    Sensor sensor;
};

// Variants 1000 and 1100: status byte at 2, then 16-bit temperatures at odd offsets.
constexpr Field kOddFields[] = {
    {3, Sensor::Fluegas},      {5, Sensor::Water},         {7, Sensor::Room},         {9, Sensor::Outdoor},
    {11, Sensor::Return},      {13, Sensor::ColdJunction}, {15, Sensor::Heating},     {17, Sensor::Dhw},
    {19, Sensor::Valve1Water}, {21, Sensor::ValveAir},     {23, Sensor::Valve2Water},
};

// Variant 2200: 16-bit temperatures at even offsets, the status byte at 26.
constexpr Field kEvenFields[] = {
    {2, Sensor::Room},     {4, Sensor::Return},    {6, Sensor::Dhw},           {8, Sensor::Outdoor},
    {10, Sensor::Heating}, {12, Sensor::ValveAir}, {14, Sensor::Valve1Water},  {16, Sensor::Valve2Water},
    {18, Sensor::Water},   {20, Sensor::Extra},    {22, Sensor::ColdJunction}, {24, Sensor::Fluegas},
};

void put16(BoardFrame& f, std::size_t offset, std::uint16_t v) {
    f.bytes[offset] = static_cast<std::uint8_t>(v & 0xFF);
    f.bytes[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A measured temperature in steps of 1/scale degree, as the board's converter rounds it. Readings beyond the
// range of valid values saturate short of the error codes.
std::uint16_t quantize(const SensorReading& r, int scale) {
    if (r.errorCode != 0)
        return r.errorCode;
    // Clamped first, then rounded half away from zero as std::round does (clamping to whole numbers commutes
    // with rounding), by hand: the library's call costs more than the rest of the frame.
    const double x = std::clamp(r.value * scale, -32768.0, 16383.0);
    // The step up or down is added as the comparisons' values, not chosen by branches: with sensor noise in
    // the value the branches would be mispredicted half the time, and that was most of the frame's cost.
    const long whole = static_cast<long>(x);
    const double fraction = x - static_cast<double>(whole);
    const long v = whole + static_cast<long>(fraction >= 0.5) - static_cast<long>(fraction <= -0.5);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

} // namespace

bool isBoardVariant(std::uint16_t variant) {
    return variant == kBoard1000 || variant == kBoard1100 || variant == kBoard2200;
}

namespace {

// The fields of one layout as straight code, the offsets and scales constants: the time warp encodes a
// hundred thousand frames a simulated day.
template <const auto& Fields, int Scale, std::size_t... I>
void putFields(BoardFrame& f, const SensorSample& sample, std::index_sequence<I...>) {
    (put16(f, Fields[I].offset,
           quantize(sample[Fields[I].sensor], Fields[I].sensor == Sensor::Fluegas ? 1 : Scale)),
     ...);
}

template <const auto& Fields, int Scale>
void putFields(BoardFrame& f, const SensorSample& sample) {
    putFields<Fields, Scale>(f, sample, std::make_index_sequence<std::size(Fields)>{});
}

} // namespace

BoardFrame encodeBoardFrame(std::uint16_t variant, const SensorSample& sample) {
    if (!isBoardVariant(variant))
        variant = kBoard1000;
    BoardFrame f;
    put16(f, 0, variant);
    switch (variant) {
    case kBoard2200:
        putFields<kEvenFields, 4>(f, sample);
        f.bytes[26] = sample.status;
        f.size = 27;
        break;
    default:
        if (variant == kBoard1000)
            putFields<kOddFields, 1>(f, sample);
        else
            putFields<kOddFields, 4>(f, sample);
        // Only a 2200 board sees the mains phasing.
        f.bytes[2] = sample.status & 0x7F;
        f.size = 25;
        break;
    }
    return f;
}

namespace {

// Where each output sits in the output word of the two command shapes; -1 where the shape has none (the
// 8-byte board has no second valve).
struct OutputBits {
    int heatingPump, dhwPump, circPump, valve1Open, valve1Close, valve2Open, valve2Close, auger;
};
constexpr OutputBits kShortShapeBits{0, 1, 2, 3, 4, 5, 6, 7};
constexpr OutputBits kLongShapeBits{0, 3, 2, 4, 5, -1, -1, 8};

} // namespace

std::optional<BoardCommand> decodeCommandFrame(std::span<const std::uint8_t> data) {
    if (data.size() != 7 && data.size() != 8)
        return std::nullopt;
    BoardCommand c;
    c.size = data.size();
    c.outputWord = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const bool shortShape = c.size == 7;
    const OutputBits& at = shortShape ? kShortShapeBits : kLongShapeBits;
    const std::uint16_t w = c.outputWord;
    auto bit = [w](int n) { return n >= 0 && (w >> n & 1) != 0; };
    BoardOutputs& o = c.outputs;
    o.heatingPump = bit(at.heatingPump);
    o.dhwPump = bit(at.dhwPump);
    o.circPump = bit(at.circPump);
    o.valve1Open = bit(at.valve1Open);
    o.valve1Close = bit(at.valve1Close);
    o.valve2Open = bit(at.valve2Open);
    o.valve2Close = bit(at.valve2Close);
    o.auger = bit(at.auger);
    std::size_t n = 2;
    if (shortShape) {
        o.fanPower = std::min<int>(data[n++], 100);
    } else {
        o.fanPower = std::min<int>(data[n++] & 0x7F, 100);
        c.heatingPumpSpeed = data[n++];
    }
    o.exhaustFanPower = std::min<int>(data[n++], 100);
    c.wormSpeed = data[n++];
    c.wormOvcCurrent = data[n++];
    c.wormOvcTimeout = data[n++];
    return c;
}

} // namespace sim
