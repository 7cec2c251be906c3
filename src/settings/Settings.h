#pragma once

#include <array>
#include <cstdint>

namespace settings {

// Index of every per-fuel array.
enum class FuelType : std::int32_t {
    CoalFirstGrade = 0,
    CoalSecondGrade = 1,
    Pellets = 2,
};

inline constexpr int fuelCount = 3;

// The labels the panel shows for each fuel, in FuelType order (UTF-8).
inline constexpr std::array<const char*, fuelCount> fuelLabels{"УГОЛЬ Б.О.", "УГОЛЬ Д.О.", "ПЕЛЛЕТЫ"};

using PerFuel = std::array<std::int32_t, fuelCount>;

// Installer parameters ("service.cfg"). Fields carry their configuration keys; the order is fixed because the
// service tool keeps an identical record. The initialisers are the defaults.
struct ServiceSettings {
    std::int32_t GAS_BURNUP = 45;      // °C, flue gas that confirms ignition
    std::int32_t FAN_BURNUP = 50;      // %, fan during ignition
    std::int32_t WORM_BURNUP = 30;     // s, auger on-time of an ignition feed
    std::int32_t BURNUP_TRY = 3;       // ignition attempts
    std::int32_t BURNUP_TOUT = 3;      // min, one ignition attempt
    std::int32_t GAS_KEEP = 100;       // °C, flue gas that switches keep-burning on
    std::int32_t PRECHIMN_WORM = 10;   // s, auger time to fill the burner
    std::int32_t POWER = 15;           // kW, rated power of the model
    std::int32_t POWER_MIN = 15;       // %, lowest modulation
    std::int32_t FAN_MIN = 5;          // %, fan at minimum power
    PerFuel WORM_PERIOD{120, 120, 90}; // s, auger cycle period
    PerFuel WORM100{52, 44, 47};       // 0.1 s, auger on-time per cycle at 100 % power
    std::int32_t WORM_CORR_MAX = 30;   // %, largest magnitude of the user's WORM_CORR
    std::int32_t FAN100 = 90;          // %, fan at 100 % power
    std::int32_t DHW_HYST = 5;         // °C
    std::int32_t AIR_HYST = 2;         // °C
    std::int32_t BLOWUP_TIME = 3;      // min
    std::int32_t GAS_MAX = 260;        // °C
    std::int32_t GAS_CLEAN = 240;      // °C
    std::int32_t PUMPS_TOUT = 5;       // min, pump run-on
    std::int32_t DHWFALL_TOUT = 30;    // min
    std::int32_t MAX_TSENS_CORR = 5;   // °C, largest magnitude of a sensor correction
    std::int32_t WORM_SPEED = 0;       // 0 = 25.0 Hz, 1 = 35.7 Hz, 2 = 50.0 Hz
    std::int32_t WORM_OVC_CUR = 30;    // 0.1 A, auger jam current
    std::int32_t WORM_OVC_TOUT = 10;   // s, auger jam time-out
    std::int32_t SERIAL = 2;           // serial number; also gives the Ethernet address
    std::int32_t dhwTargetOffset = 5;  // °C, not persisted: water-target term of heat mode 3
    std::int32_t dhwTargetGain = 10;   // 0.1, not persisted: water-target factor of heat mode 3
    std::int32_t SA_GAS_BURNUP = 100;  // °C
    std::int32_t SA_FANBUP_MIN = 40;   // %, floor of the user's SA_FAN_BUP
    std::int32_t SA_BUP_TIME = 60;     // min
    std::int32_t SA_GAS_LIM = 240;     // °C
    std::int32_t SA_FADE_TIME = 30;    // min
    std::int32_t SA_BLOW_TIME = 20;    // min
    std::int32_t SA_FAN_MIN = 1;       // %
    std::int32_t SA_WPID_KP = 30;
    std::int32_t SA_WPID_KI = 30;
    std::int32_t SA_WPID_KD = 30;
    std::int32_t WPID_KP = 30;
    std::int32_t WPID_KI = 30;
    std::int32_t WPID_KD = 30;
    std::int32_t GPID_KP = 30;
    std::int32_t GPID_KI = 30;
    std::int32_t GPID_KD = 30;
    std::int32_t APID_KP = 30;
    std::int32_t APID_KI = 30;
    std::int32_t APID_KD = 30;

    bool operator==(const ServiceSettings&) const = default;
};

// The owner's settings ("user.cfg"), in the file's write order, the three network-access keys last. The
// initialisers are the defaults for the default service settings (POW_UST_MIN, FAN_MAX and FAN_MIN follow
// POWER_MIN, FAN100 and the service FAN_MIN).
struct UserSettings {
    std::int32_t POW_UST = 100;       // %, highest power
    std::int32_t POW_UST_MIN = 15;    // %, lowest power: POWER_MIN..30
    std::int32_t TWAT_UST = 75;       // °C, boiler water setpoint
    std::int32_t TAIR_UST = 30;       // °C, room air setpoint
    std::int32_t TPUMPS_ON = 40;      // °C
    std::int32_t TPUMPS_ON_HSEP = 40; // °C, with a hydraulic separator
    std::int32_t TDHW_UST = 70;       // °C, hot-water setpoint
    std::int32_t PUMPS_IDLE_MODE = 0; // 0 automatic, 1 on, 2 off
    std::int32_t USE_RECIRC = 1;
    std::int32_t TRECIRC_ON = 60;
    std::int32_t TRECIRC_OFF = 70;
    std::int32_t TRC_HSEP_OFF = 55;
    std::int32_t TRC_HSEP_ON = 60;
    std::int32_t USE_WHETHER = 0;
    std::int32_t WHETH_WAT_LOW = 20;
    std::int32_t WHETH_AIR_LOW = 20;
    std::int32_t WHETH_WAT = 80;
    std::int32_t WHETH_AIR = -30;
    std::int32_t HEAT_MODE = 0; // 0 heating, 1 hot-water priority, 2 parallel pumps, 3 hot water only
    std::int32_t FUEL = 0;      // a FuelType

    // Mixing valve 1: mode 0 not used, 1 floor heating, 2 radiators.
    std::int32_t VLV1_USEWATER = 1;
    std::int32_t VLV1_USEAIR = 0;
    std::int32_t VLV1_USEWH = 0;
    std::int32_t VLV1_WATER = 35;
    std::int32_t VLV1_AIR = 25;
    std::int32_t VLV1_AIRL_CH = 20;
    std::int32_t VLV1_WATL_CH = 20;
    std::int32_t VLV1_AIRH_CH = -30;
    std::int32_t VLV1_WATH_CH = 80;
    std::int32_t VLV1_AIRL_FL = 20;
    std::int32_t VLV1_WATL_FL = 20;
    std::int32_t VLV1_AIRH_FL = -30;
    std::int32_t VLV1_WATH_FL = 40;
    std::int32_t VLV1_MODE = 0;
    std::int32_t VLV1_INT = 60;    // s
    std::int32_t VLV1_STEP = 7;    // s
    std::int32_t VLV1_TOPEN = 180; // s

    // Mixing valve 2, the same block.
    std::int32_t VLV2_USEWATER = 1;
    std::int32_t VLV2_USEAIR = 0;
    std::int32_t VLV2_USEWH = 0;
    std::int32_t VLV2_WATER = 35;
    std::int32_t VLV2_AIR = 25;
    std::int32_t VLV2_AIRL_CH = 20;
    std::int32_t VLV2_WATL_CH = 20;
    std::int32_t VLV2_AIRH_CH = -30;
    std::int32_t VLV2_WATH_CH = 80;
    std::int32_t VLV2_AIRL_FL = 20;
    std::int32_t VLV2_WATL_FL = 20;
    std::int32_t VLV2_AIRH_FL = -30;
    std::int32_t VLV2_WATH_FL = 40;
    std::int32_t VLV2_MODE = 0;
    std::int32_t VLV2_INT = 60;
    std::int32_t VLV2_STEP = 7;
    std::int32_t VLV2_TOPEN = 180;

    std::int32_t USE_LTWATW = 1;
    std::int32_t LOW_TWATW = 10;
    std::int32_t USE_HYDROSEP = 0;
    std::int32_t USE_ASH = 0;
    std::int32_t ASH_TIME_ON = 10;  // min
    std::int32_t ASH_TIME_OFF = 15; // min
    std::int32_t EXFAN_MODE = 0;    // 0 not used, 1 on, 2 with the blower
    std::int32_t EXFAN_UST = 50;    // %
    std::int32_t TAIR_CORR = 0;     // °C, within ±MAX_TSENS_CORR
    std::int32_t TOAIR_CORR = 0;
    std::int32_t TVAIR_CORR = 0;
    std::int32_t SA_FAN_BUP = 50;    // %, at least SA_FANBUP_MIN
    PerFuel WORM_CORR{0, 0, 0};      // %, within ±WORM_CORR_MAX
    PerFuel KEEP_WORM_CORR{0, 0, 0}; // %, -20..20
    PerFuel FAN_MAX{90, 90, 90};     // %, FAN100-10..min(FAN100+10, 100)
    PerFuel FAN_MIN{5, 5, 5};        // %, service FAN_MIN..service FAN_MIN+5
    std::int32_t CHIMN_TON = 15;     // min
    std::int32_t CHIMN_TOFF = 120;   // min
    std::int32_t BURN_MODE = 0;      // 0 automatic, 1 semi-automatic, 2 manual
    std::int32_t EN_SOUNDPRESS = 0;  // a factory reset leaves it alone
    std::int32_t BL_LEVEL = 50;      // %
    std::int32_t EN_BL_OFF = 1;

    // Network access, persisted with the user settings; the factory reset keeps them.
    std::int32_t LAN_EN_LOC = 0;
    std::int32_t LAN_EN_REM = 0;
    std::int32_t LAN_PWD = 0; // six decimal digits

    bool operator==(const UserSettings&) const = default;
};

// The choices of the mode keys.
inline constexpr std::int32_t heatModeHeating = 0;
inline constexpr std::int32_t heatModeDhwPriority = 1;
inline constexpr std::int32_t heatModeParallelPumps = 2;
inline constexpr std::int32_t heatModeDhwOnly = 3;
inline constexpr std::int32_t burnModeAutomatic = 0;
inline constexpr std::int32_t burnModeSemiAutomatic = 1;
inline constexpr std::int32_t burnModeManual = 2;
inline constexpr std::int32_t pumpsIdleAutomatic = 0;
inline constexpr std::int32_t pumpsIdleOn = 1;
inline constexpr std::int32_t pumpsIdleOff = 2;
inline constexpr std::int32_t valveModeNotUsed = 0;
inline constexpr std::int32_t valveModeFloor = 1;
inline constexpr std::int32_t valveModeRadiators = 2;

// Every persisted setting. One instance lives for the program's lifetime, guarded by plantLock.
struct Settings {
    ServiceSettings service;
    UserSettings user;

    bool operator==(const Settings&) const = default;
};

// One boiler size: the values a model choice copies into the service settings.
struct PowerModel {
    std::int32_t POWER;   // kW
    PerFuel WORM_PERIOD;  // s
    PerFuel WORM100;      // 0.1 s
    std::int32_t FAN_MIN; // %, the service FAN_MIN
};

inline constexpr std::array<PowerModel, 5> powerModels{{
    {15, {120, 120, 90}, {52, 44, 47}, 5},
    {25, {60, 90, 90}, {44, 56, 73}, 5},
    {40, {60, 60, 30}, {73, 62, 44}, 5},
    {63, {30, 30, 30}, {57, 48, 68}, 5},
    {100, {15, 30, 15}, {45, 77, 54}, 5},
}};

} // namespace settings
