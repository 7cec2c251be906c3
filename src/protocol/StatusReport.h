#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace protocol {

inline constexpr std::size_t statusReportSize = 123;
inline constexpr std::size_t valveBlockSize = 17;
// A set-point byte whose curve or period is not in force.
inline constexpr std::int32_t notInForce = 255;

// One mixing-valve circuit's settings, as the status report carries them and SET_VALVE receives them.
struct ValveBlock {
    std::int32_t mode = 0;
    std::int32_t flags = 0; // bit 0 USEWATER, bit 1 USEAIR, bit 2 USEWH
    std::int32_t water = 0;
    std::int32_t air = 0;
    std::int32_t watlFl = 0;
    std::int32_t airlFl = 0; // signed
    std::int32_t wathFl = 0;
    std::int32_t airhFl = 0; // signed
    std::int32_t watlCh = 0;
    std::int32_t airlCh = 0; // signed
    std::int32_t wathCh = 0;
    std::int32_t airhCh = 0; // signed
    std::int32_t step = 0;
    std::int32_t interval = 0; // u16 VLVn_INT
    std::int32_t topen = 0;    // u16
    bool operator==(const ValveBlock&) const = default;
};
inline constexpr std::int32_t valveUseWater = 1 << 0;
inline constexpr std::int32_t valveUseAir = 1 << 1;
inline constexpr std::int32_t valveUseCurve = 1 << 2;

void encodeValveBlock(const ValveBlock& v, std::span<std::uint8_t> out); // 17 bytes
ValveBlock decodeValveBlock(std::span<const std::uint8_t> in);           // 17 bytes

// The GET_STATUS reply, field by field. Temperatures are the board's values: whole degrees, or a sensor error
// code of 0x4000 and up; on the wire each is a u16.
struct StatusReport {
    std::int32_t fluegasTemp = 0, waterTemp = 0, roomTemp = 0, outdoorTemp = 0, returnTemp = 0,
                 coldJunctionTemp = 0, heatingTemp = 0, dhwTemp = 0, valve1WaterTemp = 0, valveAirTemp = 0,
                 valve2WaterTemp = 0;
    std::int32_t faultWord = 0, warningWord = 0;
    std::int32_t burnerPower = 0, burnState = 0, BURN_MODE = 0, FUEL = 0, HEAT_MODE = 0, USE_HYDROSEP = 0,
                 POW_UST_MIN = 0, POW_UST = 0, TWAT_UST = 0, TAIR_UST = 0, waterTarget = notInForce;
    std::array<std::int32_t, 3> FAN_MIN{}, FAN_MAX{}, WORM_CORR{};
    std::int32_t MAX_TSENS_CORR = 0, WORM_CORR_MAX = 0, POWER_MIN = 0, serviceFanMin = 0, FAN100 = 0;
    std::int32_t PUMPS_IDLE_MODE = 0, TPUMPS_ON = 0, TPUMPS_ON_HSEP = 0, TDHW_UST = 0;
    std::int32_t USE_RECIRC = 0, TRECIRC_ON = 0, TRECIRC_OFF = 0, TRC_HSEP_ON = 0, TRC_HSEP_OFF = 0;
    std::int32_t EXFAN_MODE = 0, EXFAN_UST = 0;
    std::int32_t USE_WHETHER = 0, WHETH_WAT_LOW = 0, WHETH_AIR_LOW = 0, WHETH_WAT = 0, WHETH_AIR = 0;
    std::array<ValveBlock, 2> valves{};
    std::int32_t gsmNumbersAllowed = 0, USE_LTWATW = 0, LOW_TWATW = 0;
    std::array<std::int32_t, 3> KEEP_WORM_CORR{};
    std::int32_t CHIMN_TOFF = 0, CHIMN_TON = 0, TAIR_CORR = 0, TOAIR_CORR = 0, TVAIR_CORR = 0;
    std::int32_t outputWord = 0, conditionWord = 0;
    std::int32_t scheduleEnable = 0, scheduleBits = 0, periodAir = notInForce, periodWater = notInForce;
    std::array<std::int32_t, 2> curveTarget{notInForce, notInForce};
    bool operator==(const StatusReport&) const = default;
};

std::array<std::uint8_t, statusReportSize> encodeStatusReport(const StatusReport& r);
// At least 123 bytes starting with the format marker; temperatures are read with temperatureFromWire.
std::optional<StatusReport> decodeStatusReport(std::span<const std::uint8_t> data);

// A temperature word as a reader sees it: values from 0xFF00 up are small negative temperatures; otherwise
// 0x4000 and up is a sensor error code.
std::int32_t temperatureFromWire(std::uint16_t w);
inline bool isSensorError(std::int32_t t) {
    return t >= 0x4000;
}

// Condition word bits.
inline constexpr std::uint16_t conditionExpansionPresent = 1u << 1;
inline constexpr std::uint16_t conditionBurnerHeld = 1u << 2;
inline constexpr std::uint16_t conditionWeatherCurve = 1u << 3;
// Schedule bits (byte 118).
inline constexpr std::uint8_t scheduleInForce = 1u << 0;
inline constexpr std::uint8_t scheduleUsesAir = 1u << 1;
inline constexpr std::uint8_t scheduleUsesWater = 1u << 2;
inline constexpr std::uint8_t schedulePause = 1u << 3;

// The fault and warning words: the panel's internal bits rearranged into the wire's order. wireFaultBits[i]
// is the internal fault bit shown as wire bit i (-1: always 0); the same for warnings.
inline constexpr std::array<int, 10> wireFaultBits{6, 1, -1, 0, 5, 4, 3, 2, 7, 8};
inline constexpr std::array<int, 8> wireWarningBits{2, 0, 1, 3, 4, 5, 6, 7};

std::uint16_t faultWord(std::uint32_t faults);
std::uint16_t warningWord(std::uint32_t warnings);
// Back to the panel's bit numbers, for the fault and warning texts.
std::uint32_t faultsFromWord(std::uint16_t word);
std::uint32_t warningsFromWord(std::uint16_t word);

// Output word bits.
inline constexpr std::uint16_t outputHeatingPump = 1u << 0;
inline constexpr std::uint16_t outputDhwPump = 1u << 1;
inline constexpr std::uint16_t outputCircPump = 1u << 2;
inline constexpr std::uint16_t outputValveMask = 0x78; // valve 1 open, close, valve 2 open, close (bits 3..6)
inline constexpr std::uint16_t outputAuger = 1u << 7;
inline constexpr std::uint16_t outputFan = 1u << 10;
inline constexpr std::uint16_t outputExhaustFan = 1u << 11;

} // namespace protocol
