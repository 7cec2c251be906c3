#include "runtime/BoardFrames.h"

#include "runtime/TemperatureConversion.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace runtime {
namespace {

enum class Correction : std::uint8_t { None, Room, Outdoor, ValveAir };

// The two readings that also keep a quarter-degree copy.
enum class QuarterCopy : std::uint8_t { None, Water, Room };

struct TempField {
    std::uint8_t offset;
    std::int32_t PlantState::*field;
    Correction correction = Correction::None;
    // The flue gas comes in whole degrees whatever the variant.
    bool alwaysWhole = false;
    QuarterCopy copy = QuarterCopy::None;
};

// Variants 0x1000 and 0x1100 share this layout: 16-bit fields at odd offsets behind the status byte.
constexpr TempField kOddLayout[] = {
    {3, &PlantState::fluegasTemp, Correction::None, true},
    {5, &PlantState::waterTemp, Correction::None, false, QuarterCopy::Water},
    {7, &PlantState::roomTemp, Correction::Room, false, QuarterCopy::Room},
    {9, &PlantState::outdoorTemp, Correction::Outdoor},
    {11, &PlantState::returnTemp},
    {13, &PlantState::coldJunctionTemp},
    {15, &PlantState::heatingTemp},
    {17, &PlantState::dhwTemp},
    {19, &PlantState::valve1WaterTemp},
    {21, &PlantState::valveAirTemp, Correction::ValveAir},
    {23, &PlantState::valve2WaterTemp},
};

constexpr TempField kEvenLayout[] = {
    {2, &PlantState::roomTemp, Correction::Room, false, QuarterCopy::Room},
    {4, &PlantState::returnTemp},
    {6, &PlantState::dhwTemp},
    {8, &PlantState::outdoorTemp, Correction::Outdoor},
    {10, &PlantState::heatingTemp},
    {12, &PlantState::valveAirTemp, Correction::ValveAir},
    {14, &PlantState::valve1WaterTemp},
    {16, &PlantState::valve2WaterTemp},
    {18, &PlantState::waterTemp, Correction::None, false, QuarterCopy::Water},
    {20, &PlantState::extraTemp},
    {22, &PlantState::coldJunctionTemp},
    {24, &PlantState::fluegasTemp, Correction::None, true},
};

std::int16_t readS16(std::span<const std::uint8_t> data, std::size_t offset) {
    return static_cast<std::int16_t>(data[offset] | (data[offset + 1] << 8));
}

bool isErrorCode(std::int16_t raw) {
    return raw >= 0x4000;
}

// Board arithmetic is 16-bit: sums are truncated like the board's own values.
std::int16_t s16(std::int32_t v) {
    return static_cast<std::int16_t>(v);
}

std::int32_t correctionOf(Correction c, const settings::UserSettings& user) {
    switch (c) {
    case Correction::Room:
        return user.TAIR_CORR;
    case Correction::Outdoor:
        return user.TOAIR_CORR;
    case Correction::ValveAir:
        return user.TVAIR_CORR;
    case Correction::None:
        break;
    }
    return 0;
}

// One field of a layout known at compile time: the offset, the field and the conversion are constants, so
// a frame is read by straight code instead of a loop that looks each of them up (the time warp reads a
// hundred thousand frames a simulated day).
template <bool QuarterLayout, const TempField& F>
void storeTemp(std::span<const std::uint8_t> data, const std::int32_t (&corrections)[4], PlantState& plant) {
    const std::int16_t raw = readS16(data, F.offset);
    const std::int32_t corr = corrections[static_cast<int>(F.correction)];
    constexpr bool quarter = QuarterLayout && !F.alwaysWhole;
    std::int16_t whole = raw;
    if constexpr (quarter)
        whole = quarterToWholeCorrected(raw, corr);
    else if (!isErrorCode(raw))
        whole = s16(raw + corr);
    plant.*F.field = whole;

    // Error codes pass into the quarter-degree copies unchanged, without correction or scaling.
    if constexpr (F.copy == QuarterCopy::Water)
        plant.waterTempQ = quarter || isErrorCode(raw) ? raw : s16(raw * 4);
    else if constexpr (F.copy == QuarterCopy::Room)
        plant.roomTempQ = isErrorCode(raw) ? raw : quarter ? s16(raw + 4 * corr) : s16(whole * 4);
}

template <bool QuarterLayout, const auto& Fields, std::size_t... I>
void storeTemps(std::span<const std::uint8_t> data, const std::int32_t (&corrections)[4], PlantState& plant,
                std::index_sequence<I...>) {
    (storeTemp<QuarterLayout, Fields[I]>(data, corrections, plant), ...);
}

template <bool QuarterLayout, const auto& Fields>
void storeTemps(std::span<const std::uint8_t> data, const std::int32_t (&corrections)[4], PlantState& plant) {
    storeTemps<QuarterLayout, Fields>(data, corrections, plant,
                                      std::make_index_sequence<std::size(Fields)>{});
}

using TempStore = void (*)(std::span<const std::uint8_t> data, const std::int32_t (&corrections)[4],
                           PlantState& plant);

struct BoardLayout {
    std::uint16_t variant;
    std::size_t dataBytes;
    std::uint8_t statusOffset;
    TempStore storeTemps; // the temperature fields, whole or quarter degrees
};

constexpr BoardLayout kLayouts[] = {
    {kVariant1000, 25, 2, storeTemps<false, kOddLayout>},
    {kVariant1100, 25, 2, storeTemps<true, kOddLayout>},
    {kVariant2200, 27, 26, storeTemps<true, kEvenLayout>},
};

const BoardLayout* findLayout(std::uint16_t variant) {
    for (const BoardLayout& layout : kLayouts)
        if (layout.variant == variant)
            return &layout;
    return nullptr;
}

} // namespace

std::size_t boardFrameSize(std::uint16_t variant) {
    const BoardLayout* layout = findLayout(variant);
    return layout ? layout->dataBytes : 0;
}

bool storeBoardReadings(std::span<const std::uint8_t> data, settings::UserSettings& user, PlantState& plant) {
    const auto variant = boardFrameVariant(data);
    const BoardLayout* layout = variant ? findLayout(*variant) : nullptr;
    if (!layout || data.size() < layout->dataBytes)
        return false;
    // By Correction: read once per frame, not once per field.
    const std::int32_t corrections[4] = {0, correctionOf(Correction::Room, user),
                                         correctionOf(Correction::Outdoor, user),
                                         correctionOf(Correction::ValveAir, user)};
    layout->storeTemps(data, corrections, plant);
    plant.boardStatus = data[layout->statusOffset];
    if (layout->variant == kVariant2200 && user.VLV2_MODE != settings::valveModeNotUsed)
        user.VLV2_MODE = 0;
    return true;
}

namespace {

struct OutputBit {
    bool (*isOn)(const BoardOutputs&);
    std::uint16_t bit;
};

constexpr bool on(std::int32_t v) {
    return v != 0;
}

constexpr OutputBit kShortFrameBits[] = {
    {[](const BoardOutputs& o) { return on(o.heatingPumpOn); }, 1u << 0},
    {[](const BoardOutputs& o) { return on(o.dhwPumpOn); }, 1u << 1},
    {[](const BoardOutputs& o) { return on(o.circPumpOn); }, 1u << 2},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve1Open) != 0; }, 1u << 3},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve1Close) != 0; }, 1u << 4},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve2Open) != 0; }, 1u << 5},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve2Close) != 0; }, 1u << 6},
    {[](const BoardOutputs& o) { return on(o.augerOn); }, 1u << 7},
};

// The 0x2200 board has no second mixing valve: its bits are never sent.
constexpr OutputBit kLongFrameBits[] = {
    {[](const BoardOutputs& o) { return on(o.heatingPumpOn); }, 1u << 0},
    {[](const BoardOutputs& o) { return on(o.circPumpOn); }, 1u << 2},
    {[](const BoardOutputs& o) { return on(o.dhwPumpOn); }, 1u << 3},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve1Open) != 0; }, 1u << 4},
    {[](const BoardOutputs& o) { return (o.valveOutputs & kValve1Close) != 0; }, 1u << 5},
    {[](const BoardOutputs& o) { return on(o.augerOn); }, 1u << 8},
};

std::uint16_t outputWord(std::span<const OutputBit> bits, const BoardOutputs& outputs) {
    std::uint16_t word = 0;
    for (const OutputBit& b : bits)
        if (b.isOn(outputs))
            word |= b.bit;
    return word;
}

// Fan powers are percentages; anything outside 0..100 is not a power the board can run.
std::uint8_t percent(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 100));
}

} // namespace

CommandFrame buildCommandFrame(std::uint16_t boardVariant, const BoardOutputs& outputs,
                               const AugerDrive& drive) {
    CommandFrame frame;
    auto& b = frame.bytes;
    const bool longFrame = boardVariant == kVariant2200;
    const std::uint16_t word = outputWord(longFrame ? std::span<const OutputBit>(kLongFrameBits)
                                                    : std::span<const OutputBit>(kShortFrameBits),
                                          outputs);
    b[0] = static_cast<std::uint8_t>(word & 0xFF);
    b[1] = static_cast<std::uint8_t>(word >> 8);
    std::size_t n = 2;
    b[n++] = percent(outputs.fanPower); // bit 7 of the long frame's byte stays 0 as well
    if (longFrame)
        b[n++] = on(outputs.heatingPumpOn) ? 100 : 0; // heating-pump speed
    b[n++] = percent(outputs.exhaustFanPower);
    b[n++] = static_cast<std::uint8_t>(drive.WORM_SPEED);
    b[n++] = static_cast<std::uint8_t>(drive.WORM_OVC_CUR);
    b[n++] = static_cast<std::uint8_t>(drive.WORM_OVC_TOUT);
    frame.size = n;
    return frame;
}

} // namespace runtime
