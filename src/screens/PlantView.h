#pragma once

#include "runtime/AppContext.h"
#include "runtime/NetworkStatus.h"
#include "runtime/PlantState.h"
#include "ui/graphics/Color.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace screens {

// What the main screen shows, copied once per refresh under plantLock so that every page works from one
// consistent picture and no widget reads data another thread writes. Value labels point into it.
struct PlantView {
    runtime::PlantState plant;
    std::int32_t burnerHeld = 0;
    // The settings the pages show or decide by.
    std::int32_t BURN_MODE = 0;
    std::int32_t GAS_BURNUP = 0;
    std::int32_t USE_HYDROSEP = 0;
    std::int32_t USE_RECIRC = 0;
    std::int32_t HEAT_MODE = 0;
    std::int32_t FUEL = 0;
    std::int32_t VLV1_MODE = 0;
    std::int32_t VLV2_MODE = 0;
    std::int32_t POW_UST = 0;
    std::int32_t TWAT_UST = 0;
    std::int32_t TAIR_UST = 0;
    std::int32_t LAN_EN_LOC = 0;
    std::int32_t LAN_EN_REM = 0;
    std::int32_t SERIAL = 0;
    bool lowFuel = false; // the fuel records' low-stock notice
};

// Takes the copy under plantLock. burnerHeld: the control state's flag (guarded by plantLock), or null.
PlantView takePlantView(runtime::AppContext& ctx, const std::int32_t* burnerHeld);

// The combustion state's name: a fault first, then by burn mode and state.
std::string_view combustionStateName(const PlantView& v);
// The power the bar shows, in percent: none while a fault stands (the state shows "ОШИБКА!").
std::int32_t powerBarPercent(const PlantView& v);
// How many of the bar's 47 columns are lit for a power in percent.
std::int32_t powerBarColumns(std::int32_t percent);
// Whether the flame burns in the illustration.
bool flameShown(const PlantView& v);
// The red of the flue-gas temperature: darker when cold, 200 from about 158 °C.
ui::Colour fluegasColour(std::int32_t fluegasTemp);
// A main-panel temperature: the signed low 16 bits, "--°C" for a sensor error.
std::string panelTemperature(std::int32_t field);
// Whether the board has two mixing valves (variants 0x1000 and 0x1100).
bool twoValveBoard(std::uint16_t variant);
// Whether the board is known to have one mixing valve only (variant 0x2200). Before the first board frame
// (variant 0) neither holds: the menus still offer the second valve, the pumps page does not draw it.
bool oneValveBoard(std::uint16_t variant);

inline constexpr std::int32_t kIconNoNetwork = 285;
inline constexpr std::int32_t kIconLocal = 286;
inline constexpr std::int32_t kIconRemote = 287;
// The connection icon to show, or 0 for none (network access off).
std::int32_t connectionIcon(const PlantView& v, const runtime::NetworkStatus& status);

enum class PumpLook { NotUsed = 0, Idle = 1, Running = 2 };
PumpLook heatingPumpLook(const PlantView& v);
PumpLook dhwPumpLook(const PlantView& v);
PumpLook circPumpLook(const PlantView& v);

} // namespace screens
