/*
 * Converts the 123-byte status report between wire bytes and StatusReport, and maps fault and
 * warning bits between the panel's numbering and the wire's. Two tables pair byte offsets and
 * widths with struct members, and encoder and decoder walk the same tables, so a scalar field is
 * described once. Arrays, valve blocks and curve targets sit at offsets written out in the encoder
 * and again in the decoder, so the two must be changed together. The report codec carries
 * faultWord and warningWord as plain u16 values; a caller converts them with the mapping functions
 * at the end.
 */
#include "protocol/StatusReport.h"

#include "protocol/Bytes.h"

namespace protocol {
namespace {

// The sign matters on reading: put() writes U8 and S8 alike, while get() needs S8 to bring a
// negative value back.
enum class Width { U8, S8, U16 };

struct Field {
    std::size_t offset;
    Width width;
    std::int32_t StatusReport::*member;
};

// The report's scalar fields in wire order; arrays and the valve blocks follow separately.
constexpr Field reportFields[] = {
    {1, Width::U16, &StatusReport::fluegasTemp},
    {3, Width::U16, &StatusReport::waterTemp},
    {5, Width::U16, &StatusReport::roomTemp},
    {7, Width::U16, &StatusReport::outdoorTemp},
    {9, Width::U16, &StatusReport::returnTemp},
    {11, Width::U16, &StatusReport::coldJunctionTemp},
    {13, Width::U16, &StatusReport::heatingTemp},
    {15, Width::U16, &StatusReport::dhwTemp},
    {17, Width::U16, &StatusReport::valve1WaterTemp},
    {19, Width::U16, &StatusReport::valveAirTemp},
    {21, Width::U16, &StatusReport::valve2WaterTemp},
    {23, Width::U16, &StatusReport::faultWord},
    {25, Width::U16, &StatusReport::warningWord},
    {27, Width::U8, &StatusReport::burnerPower},
    {28, Width::U8, &StatusReport::burnState},
    {29, Width::U8, &StatusReport::BURN_MODE},
    {30, Width::U8, &StatusReport::FUEL},
    {31, Width::U8, &StatusReport::HEAT_MODE},
    {32, Width::U8, &StatusReport::USE_HYDROSEP},
    {33, Width::U8, &StatusReport::POW_UST_MIN},
    {34, Width::U8, &StatusReport::POW_UST},
    {35, Width::U8, &StatusReport::TWAT_UST},
    {36, Width::U8, &StatusReport::TAIR_UST},
    {37, Width::U8, &StatusReport::waterTarget},
    {47, Width::U8, &StatusReport::MAX_TSENS_CORR},
    {48, Width::U8, &StatusReport::WORM_CORR_MAX},
    {49, Width::U8, &StatusReport::POWER_MIN},
    {50, Width::U8, &StatusReport::serviceFanMin},
    {51, Width::U8, &StatusReport::FAN100},
    {52, Width::U8, &StatusReport::PUMPS_IDLE_MODE},
    {53, Width::U8, &StatusReport::TPUMPS_ON},
    {54, Width::U8, &StatusReport::TPUMPS_ON_HSEP},
    {55, Width::U8, &StatusReport::TDHW_UST},
    {56, Width::U8, &StatusReport::USE_RECIRC},
    {57, Width::U8, &StatusReport::TRECIRC_ON},
    {58, Width::U8, &StatusReport::TRECIRC_OFF},
    {59, Width::U8, &StatusReport::TRC_HSEP_ON},
    {60, Width::U8, &StatusReport::TRC_HSEP_OFF},
    {61, Width::U8, &StatusReport::EXFAN_MODE},
    {62, Width::U8, &StatusReport::EXFAN_UST},
    {63, Width::U8, &StatusReport::USE_WHETHER},
    {64, Width::U8, &StatusReport::WHETH_WAT_LOW},
    {65, Width::S8, &StatusReport::WHETH_AIR_LOW},
    {66, Width::U8, &StatusReport::WHETH_WAT},
    {67, Width::S8, &StatusReport::WHETH_AIR},
    {102, Width::U8, &StatusReport::gsmNumbersAllowed},
    {103, Width::U8, &StatusReport::USE_LTWATW},
    {104, Width::U8, &StatusReport::LOW_TWATW},
    {108, Width::U8, &StatusReport::CHIMN_TOFF},
    {109, Width::U8, &StatusReport::CHIMN_TON},
    {110, Width::S8, &StatusReport::TAIR_CORR},
    {111, Width::S8, &StatusReport::TOAIR_CORR},
    {112, Width::S8, &StatusReport::TVAIR_CORR},
    {113, Width::U16, &StatusReport::outputWord},
    {115, Width::U16, &StatusReport::conditionWord},
    {117, Width::U8, &StatusReport::scheduleEnable},
    {118, Width::U8, &StatusReport::scheduleBits},
    {119, Width::U8, &StatusReport::periodAir},
    {120, Width::U8, &StatusReport::periodWater},
};

// Offsets count from the start of a valve block, so one table serves both circuits wherever their
// blocks lie in the report.
struct ValveField {
    std::size_t offset;
    Width width;
    std::int32_t ValveBlock::*member;
};
constexpr ValveField valveFields[] = {
    {0, Width::U8, &ValveBlock::mode},    {1, Width::U8, &ValveBlock::flags},
    {2, Width::U8, &ValveBlock::water},   {3, Width::U8, &ValveBlock::air},
    {4, Width::U8, &ValveBlock::watlFl},  {5, Width::S8, &ValveBlock::airlFl},
    {6, Width::U8, &ValveBlock::wathFl},  {7, Width::S8, &ValveBlock::airhFl},
    {8, Width::U8, &ValveBlock::watlCh},  {9, Width::S8, &ValveBlock::airlCh},
    {10, Width::U8, &ValveBlock::wathCh}, {11, Width::S8, &ValveBlock::airhCh},
    {12, Width::U8, &ValveBlock::step},   {13, Width::U16, &ValveBlock::interval},
    {15, Width::U16, &ValveBlock::topen},
};

// Keeps just the low bits and checks no range: 300 as U8 is written as 44, and -5 as S8 becomes
// 251. The caller guarantees that the span reaches the field's last byte.
void put(std::span<std::uint8_t> out, std::size_t at, Width w, std::int32_t v) {
    if (w == Width::U16)
        putU16(out, at, static_cast<std::uint32_t>(v));
    else
        out[at] = static_cast<std::uint8_t>(v);
}

// The inverse of put(): the byte 251 reads as -5 with S8 and as 251 with U8.
std::int32_t get(std::span<const std::uint8_t> in, std::size_t at, Width w) {
    switch (w) {
    case Width::U16:
        return getU16(in, at);
    case Width::S8:
        return getS8(in, at);
    case Width::U8:
        break;
    }
    return in[at];
}

// Builds a wire word in which bit i copies source bit bits[i]. With wireFaultBits, source 0x01 is
// found at i = 3 and gives 0x08. Source bits that the table doesn't list are dropped.
template <std::size_t N>
std::uint16_t gather(std::uint32_t source, const std::array<int, N>& bits) {
    std::uint16_t word = 0;
    // The sign test has to come first, because shifting by -1 is undefined.
    for (std::size_t i = 0; i < N; ++i)
        if (bits[i] >= 0 && (source >> bits[i]) & 1u)
            word = static_cast<std::uint16_t>(word | (1u << i));
    return word;
}

// Undoes gather() with the same table: fault word 0x08 has bit 3 set, bits[3] is 0, so the result
// is 0x01. A word bit whose entry is -1 is ignored.
template <std::size_t N>
std::uint32_t scatter(std::uint16_t word, const std::array<int, N>& bits) {
    std::uint32_t source = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (bits[i] >= 0 && (word >> i) & 1u)
            source |= 1u << bits[i];
    return source;
}

} // namespace

void encodeValveBlock(const ValveBlock& v, std::span<std::uint8_t> out) {
    for (const auto& f : valveFields)
        put(out, f.offset, f.width, v.*f.member);
}

ValveBlock decodeValveBlock(std::span<const std::uint8_t> in) {
    ValveBlock v;
    for (const auto& f : valveFields)
        v.*f.member = get(in, f.offset, f.width);
    return v;
}

std::array<std::uint8_t, statusReportSize> encodeStatusReport(const StatusReport& r) {
    std::array<std::uint8_t, statusReportSize> out{};
    // The format marker; decodeStatusReport refuses a report that starts with anything else.
    out[0] = 1;
    for (const auto& f : reportFields)
        put(out, f.offset, f.width, r.*f.member);
    // FAN_MIN and FAN_MAX alternate in bytes 38 to 43, WORM_CORR fills 44 to 46 and KEEP_WORM_CORR
    // 105 to 107.
    for (std::size_t i = 0; i < 3; ++i) {
        out[38 + 2 * i] = static_cast<std::uint8_t>(r.FAN_MIN[i]);
        out[39 + 2 * i] = static_cast<std::uint8_t>(r.FAN_MAX[i]);
        out[44 + i] = static_cast<std::uint8_t>(r.WORM_CORR[i]);
        out[105 + i] = static_cast<std::uint8_t>(r.KEEP_WORM_CORR[i]);
    }
    // Two blocks of 17 bytes, 68 to 84 and 85 to 101, fill the gap that reportFields leaves before
    // byte 102.
    encodeValveBlock(r.valves[0], std::span(out).subspan(68, valveBlockSize));
    encodeValveBlock(r.valves[1], std::span(out).subspan(85, valveBlockSize));
    out[121] = static_cast<std::uint8_t>(r.curveTarget[0]);
    out[122] = static_cast<std::uint8_t>(r.curveTarget[1]);
    return out;
}

std::optional<StatusReport> decodeStatusReport(std::span<const std::uint8_t> in) {
    // The size is tested before the marker, so an empty span is never indexed. Bytes beyond the
    // 123rd are ignored.
    if (in.size() < statusReportSize || in[0] != 1)
        return std::nullopt;
    StatusReport r;
    for (const auto& f : reportFields)
        r.*f.member = get(in, f.offset, f.width);
    // The eleven temperatures come first, bytes 1..22.
    for (std::size_t i = 0; i < 11; ++i) {
        // Relies on the first eleven entries of reportFields being the temperatures; another entry
        // put among them would shift which members get converted.
        auto& t = r.*reportFields[i].member;
        t = temperatureFromWire(static_cast<std::uint16_t>(t));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        r.FAN_MIN[i] = in[38 + 2 * i];
        r.FAN_MAX[i] = in[39 + 2 * i];
        // Read as signed, since a correction of -3 was written as byte 253.
        r.WORM_CORR[i] = getS8(in, 44 + i);
        r.KEEP_WORM_CORR[i] = getS8(in, 105 + i);
    }
    r.valves[0] = decodeValveBlock(in.subspan(68, valveBlockSize));
    r.valves[1] = decodeValveBlock(in.subspan(85, valveBlockSize));
    r.curveTarget = {in[121], in[122]};
    return r;
}

// 0xFFF6 becomes -10, while 0xFEFF stays 65279 and so still counts as a sensor error. The negative
// range is therefore -256 to -1.
std::int32_t temperatureFromWire(std::uint16_t w) {
    return w >= 0xFF00 ? static_cast<std::int16_t>(w) : w;
}

std::uint16_t faultWord(std::uint32_t faults) {
    return gather(faults, wireFaultBits);
}
std::uint16_t warningWord(std::uint32_t warnings) {
    return gather(warnings, wireWarningBits);
}
std::uint32_t faultsFromWord(std::uint16_t word) {
    return scatter(word, wireFaultBits);
}
std::uint32_t warningsFromWord(std::uint16_t word) {
    return scatter(word, wireWarningBits);
}

} // namespace protocol
