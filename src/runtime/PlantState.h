#pragma once

#include "platform/Sync.h"

#include <cstdint>

namespace runtime {

// Temperatures are whole degrees; any value from 0x4000 up is a board error code, and 0x4000 itself also
// means "not received yet".
inline constexpr std::int32_t kTempNotReceived = 0x4000;

constexpr bool isValidTemp(std::int32_t t) {
    return t < 0x4000;
}

enum BurnState : std::int32_t {
    kStateStop = 0,
    kStateManualLightUp = 1,
    kStateIgnition = 2,
    kStateBurning = 3,
    kStateRevive = 4,
    kStatePause = 5,
    kStateFuelLoading = 6,
};

// boardStatus bits.
enum BoardStatusBit : std::uint8_t {
    kStatusFuseBlown = 1u << 0,
    kStatusEmergencyThermostat = 1u << 1,
    kStatusExternalStop = 1u << 2,
    kStatusHopperContact1 = 1u << 3,
    kStatusHopperOpen = 1u << 4,
    kStatusInverterOverheat = 1u << 5,
    kStatusAugerJammed = 1u << 6,
    kStatusMainsPhase = 1u << 7,
};

// faults bits.
enum FaultBit : std::uint32_t {
    kFaultFuse = 1u << 0,
    kFaultOverheat = 1u << 1,
    kFaultWaterSensor = 1u << 2,
    kFaultFluegasSensor = 1u << 3,
    kFaultInverterOverheat = 1u << 4,
    kFaultAugerJammed = 1u << 5,
    kFaultEmergencyThermostat = 1u << 6,
    kFaultRoomSensorSeparator = 1u << 7,
    kFaultHeatingSensorSeparator = 1u << 8,
};
// Faults that do not stop the burner.
inline constexpr std::uint32_t kNonStoppingFaults = kFaultRoomSensorSeparator | kFaultHeatingSensorSeparator;

// warnings bits.
enum WarningBit : std::uint32_t {
    kWarnFireOut = 1u << 0,
    kWarnFluegasHot = 1u << 1,
    kWarnWaterCold = 1u << 2,
    kWarnDhwSensor = 1u << 3,
    kWarnValve1Sensor = 1u << 4,
    kWarnValve2Sensor = 1u << 5,
    kWarnValveAirSensor = 1u << 6,
    kWarnOutdoorSensor = 1u << 7,
    kWarnMainsPhase = 1u << 8,
};

// controlFlags bits.
enum ControlFlagBit : std::uint32_t {
    kFlagDhwIdleTimeout = 1u << 0,
    kFlagStateEntered = 1u << 1,
    kFlagReviveFullTime = 1u << 2,
    kFlagWeatherCurve = 1u << 3,
    kFlagDhwPriorityDemand = 1u << 4,
};

// valveOutputs bits.
enum ValveOutputBit : std::uint16_t {
    kValve1Open = 1u << 3,
    kValve1Close = 1u << 4,
    kValve2Open = 1u << 5,
    kValve2Close = 1u << 6,
};

inline constexpr std::uint16_t kVariant1000 = 0x1000;
inline constexpr std::uint16_t kVariant1100 = 0x1100;
inline constexpr std::uint16_t kVariant2200 = 0x2200;

// The one live picture of the boiler, shared by every thread under plantLock. The outputs, augerOn and
// boardVariant are also read without the lock by the link thread (and augerOn is written by the auger
// generator without it), so they are SharedWords: every access is atomic, and a command frame may mix values
// of two cycles and nothing worse.
struct PlantState {
    // Board-facing record.
    std::int32_t burnState = 0;
    platform::SharedWord<std::int32_t> augerOn = 0;
    std::int32_t roomTemp = 0;
    std::int32_t outdoorTemp = 0;
    std::int32_t waterTemp = 0;
    std::int32_t returnTemp = 0;
    std::int32_t fluegasTemp = 0;
    std::int32_t heatingTemp = 0;
    std::int32_t dhwTemp = 0;
    std::int32_t valve1WaterTemp = 0;
    std::int32_t valveAirTemp = 0;
    std::int32_t valve2WaterTemp = 0;
    std::int32_t coldJunctionTemp = 0;
    std::int32_t extraTemp = 0;
    platform::SharedWord<std::uint16_t> boardVariant = 0;
    std::uint8_t boardStatus = 0;
    std::int32_t linkOk = 0;
    std::uint32_t faults = 0;
    std::uint32_t warnings = 0;
    std::uint32_t controlFlags = 0;

    // Outputs and derived values.
    platform::SharedWord<std::int32_t> heatingPumpOn = 0;
    platform::SharedWord<std::int32_t> dhwPumpOn = 0;
    platform::SharedWord<std::int32_t> circPumpOn = 0;
    platform::SharedWord<std::int32_t> fanPower = 0;
    platform::SharedWord<std::int32_t> exhaustFanPower = 0;
    platform::SharedWord<std::uint16_t> valveOutputs = 0;
    std::int16_t waterTempQ = 0;
    std::int16_t roomTempQ = 0;
    std::int32_t burnerPower = 0;
    std::int32_t waterTarget = 0;
};

// Start-up: every temperature the board reports reads "not received" until the first frame; the hopper-lid
// bit is cleared so that no hopper alarm sounds before the board has said anything.
void resetPlantReadings(PlantState& plant);

} // namespace runtime
