/*
 * Copies the plant's state and settings into a PlantView and turns that copy into what the main
 * screen shows: names, bar lengths, colours, icons and pump looks. takePlantView is the only
 * function here that touches shared data and takes the lock. The others depend on nothing but
 * their arguments, so they need no lock and agree with each other when given the same view.
 */
#include "screens/PlantView.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>

namespace screens {

using namespace runtime;

// A field not copied here keeps its default in the view, so a page that starts to show another one
// needs a line here too. The lock is held until the return, so the settings and *burnerHeld are
// read in the same locked stretch as the plant's fields.
PlantView takePlantView(AppContext& ctx, const std::int32_t* burnerHeld) {
    PlantView v;
    PlantLockGuard lock(ctx);
    PlantState& p = ctx.plant;
    // Only the fields the pages show. augerOn and boardVariant are written without the lock (by the auger
    // generator and the link thread); as SharedWords they are read atomically all the same.
    v.plant.augerOn = p.augerOn;
    v.plant.boardVariant = p.boardVariant;
    v.plant.burnState = p.burnState;
    v.plant.roomTemp = p.roomTemp;
    v.plant.outdoorTemp = p.outdoorTemp;
    v.plant.waterTemp = p.waterTemp;
    v.plant.returnTemp = p.returnTemp;
    v.plant.fluegasTemp = p.fluegasTemp;
    v.plant.heatingTemp = p.heatingTemp;
    v.plant.dhwTemp = p.dhwTemp;
    v.plant.valve1WaterTemp = p.valve1WaterTemp;
    v.plant.valveAirTemp = p.valveAirTemp;
    v.plant.valve2WaterTemp = p.valve2WaterTemp;
    v.plant.boardStatus = p.boardStatus;
    v.plant.linkOk = p.linkOk;
    v.plant.faults = p.faults;
    v.plant.warnings = p.warnings;
    v.plant.heatingPumpOn = p.heatingPumpOn;
    v.plant.dhwPumpOn = p.dhwPumpOn;
    v.plant.circPumpOn = p.circPumpOn;
    v.plant.fanPower = p.fanPower;
    v.plant.burnerPower = p.burnerPower;
    v.burnerHeld = burnerHeld ? *burnerHeld : 0;
    v.lowFuel = ctx.lowFuel.load();
    const auto& u = ctx.settings.user;
    const auto& s = ctx.settings.service;
    v.BURN_MODE = u.BURN_MODE;
    v.GAS_BURNUP = s.GAS_BURNUP;
    v.USE_HYDROSEP = u.USE_HYDROSEP;
    v.USE_RECIRC = u.USE_RECIRC;
    v.HEAT_MODE = u.HEAT_MODE;
    v.FUEL = u.FUEL;
    v.VLV1_MODE = u.VLV1_MODE;
    v.VLV2_MODE = u.VLV2_MODE;
    v.POW_UST = u.POW_UST;
    v.TWAT_UST = u.TWAT_UST;
    v.TAIR_UST = u.TAIR_UST;
    v.LAN_EN_LOC = u.LAN_EN_LOC;
    v.LAN_EN_REM = u.LAN_EN_REM;
    v.SERIAL = s.SERIAL;
    return v;
}

// The same state can read differently by mode: kStatePause is "ПАУЗА" in the default branch but
// "ОСТАНОВ" in mode 1, and mode 2 ignores the state. The results are string literals, so the
// returned view stays valid.
std::string_view combustionStateName(const PlantView& v) {
    const std::int32_t state = v.plant.burnState;
    if (v.plant.faults != 0)
        return "ОШИБКА!";
    switch (v.BURN_MODE) {
    case 2:
        return "ДРОВА";
    case 1:
        return state == kStateBurning ? "ГОРЕНИЕ" : state == kStateIgnition ? "РОЗЖИГ" : "ОСТАНОВ";
    default:
        if (state == kStateIgnition)
            return "РОЗЖИГ";
        if (state == kStateBurning || state == kStateRevive)
            return "ГОРЕНИЕ";
        if (state == kStatePause)
            return "ПАУЗА";
        return "ОСТАНОВ";
    }
}

// Mode 0 shows a fixed 50 while reviving, and nothing while burning if burnerHeld is set. Modes
// other than 0 and 1 have no bar.
std::int32_t powerBarPercent(const PlantView& v) {
    const std::int32_t state = v.plant.burnState;
    // Beside "ОШИБКА!" a lit bar would claim a fire the state denies.
    if (v.plant.faults != 0)
        return 0;
    switch (v.BURN_MODE) {
    case 0:
        if (state == kStateRevive)
            return 50;
        if (state == kStateBurning)
            return v.burnerHeld ? 0 : v.plant.burnerPower;
        return 0;
    case 1:
        return state == kStateBurning ? v.plant.burnerPower : 0;
    default:
        return 0;
    }
}

// Any power above zero lights at least one column, and the full bar is kept for 100: 1 gives 0 + 1
// = 1, 50 gives 22 + 1 = 23, 99 gives 44 + 1 = 45, and 100 gives 47.
std::int32_t powerBarColumns(std::int32_t percent) {
    if (percent <= 0)
        return 0;
    if (percent >= 100)
        return 47;
    return percent * 45 / 100 + 1;
}

// During a manual light-up the state alone does not prove a fire, so the flue gas must also have
// reached GAS_BURNUP.
bool flameShown(const PlantView& v) {
    const auto& p = v.plant;
    if (p.faults != 0)
        return false;
    return p.burnState == kStateBurning || p.burnState == kStateRevive ||
           (p.burnState == kStateManualLightUp && p.fluegasTemp >= v.GAS_BURNUP);
}

// A sensor error gives black. Otherwise the result is clamped to 0..200: 25 gives 0, 100 gives
// 112, and 159 gives 201, cut to 200.
ui::Colour fluegasColour(std::int32_t t) {
    if (t > 0x3FFF)
        return 0;
    const std::int32_t red = (t - 25) * 3 / 2;
    return ui::Colour(red < 0 ? 0 : red > 200 ? 200 : red);
}

std::string panelTemperature(std::int32_t field) {
    // The cast restores the sign: 0xFFF6 becomes -10 and prints "-10°C", while 0x4000 is above the
    // limit and prints dashes.
    const std::int32_t v = static_cast<std::int16_t>(field & 0xFFFF);
    if (v > 0x3FFF)
        return "--°C";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d°C", int(v));
    return buf;
}

bool twoValveBoard(std::uint16_t variant) {
    return variant == kVariant1000 || variant == kVariant1100;
}

bool oneValveBoard(std::uint16_t variant) {
    return variant == kVariant2200;
}

std::int32_t connectionIcon(const PlantView& v, const NetworkStatus& status) {
    if (!v.LAN_EN_LOC && !v.LAN_EN_REM)
        return 0;
    // In host byte order the top 16 bits are the first two octets. 0xA9FE is the link-local
    // prefix, which a host assigns itself when it has obtained no address, so it counts as no
    // network.
    const std::uint32_t address = ntohl(status.adapterAddress);
    if (status.adapterStatus != NetworkStatus::adapterUp || address == 0 || (address >> 16) == 0xA9FE)
        return kIconNoNetwork;
    return status.remoteUp ? kIconRemote : kIconLocal;
}

PumpLook heatingPumpLook(const PlantView& v) {
    return v.plant.heatingPumpOn ? PumpLook::Running : PumpLook::Idle;
}

// A running pump is shown as running whatever the settings say; they only choose between idle and
// not used. circPumpLook follows the same order.
PumpLook dhwPumpLook(const PlantView& v) {
    if (v.plant.dhwPumpOn)
        return PumpLook::Running;
    return v.HEAT_MODE != 0 ? PumpLook::Idle : PumpLook::NotUsed;
}

PumpLook circPumpLook(const PlantView& v) {
    if (v.plant.circPumpOn)
        return PumpLook::Running;
    return v.USE_HYDROSEP == 1 || v.USE_RECIRC == 1 ? PumpLook::Idle : PumpLook::NotUsed;
}

} // namespace screens
