// The main screen's rules: state name, power bar, flame, flue-gas colour, temperatures, connection icon and
// pump looks, each a table.
#include "screens/PlantView.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

using namespace runtime;
using screens::PlantView;

// Fields not given here keep the defaults of PlantView, and a test sets the further ones it needs
// on the returned copy.
PlantView view(std::int32_t burnMode, std::int32_t state, std::uint32_t faults = 0) {
    PlantView v;
    v.BURN_MODE = burnMode;
    v.plant.burnState = state;
    v.plant.faults = faults;
    return v;
}

TEST(CombustionStateName, AFaultFirstThenByModeAndState) {
    struct Case {
        std::int32_t mode, state;
        std::uint32_t faults;
        const char* name;
    };
    // A fault wins over mode and state. Mode 2 shows "ДРОВА" both stopped and burning. Modes 1 and
    // 0 differ in two states: revive is "ОСТАНОВ" in mode 1 but "ГОРЕНИЕ" in mode 0, and pause is
    // "ОСТАНОВ" in mode 1 but "ПАУЗА" in mode 0.
    const Case cases[] = {
        {0, kStateBurning, kFaultFuse, "ОШИБКА!"},
        {2, kStateBurning, kFaultRoomSensorSeparator, "ОШИБКА!"},
        {2, kStateStop, 0, "ДРОВА"},
        {2, kStateBurning, 0, "ДРОВА"},
        {1, kStateBurning, 0, "ГОРЕНИЕ"},
        {1, kStateIgnition, 0, "РОЗЖИГ"},
        {1, kStateRevive, 0, "ОСТАНОВ"},
        {1, kStatePause, 0, "ОСТАНОВ"},
        {1, kStateStop, 0, "ОСТАНОВ"},
        {0, kStateStop, 0, "ОСТАНОВ"},
        {0, kStateManualLightUp, 0, "ОСТАНОВ"},
        {0, kStateIgnition, 0, "РОЗЖИГ"},
        {0, kStateBurning, 0, "ГОРЕНИЕ"},
        {0, kStateRevive, 0, "ГОРЕНИЕ"},
        {0, kStatePause, 0, "ПАУЗА"},
        {0, kStateFuelLoading, 0, "ОСТАНОВ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screens::combustionStateName(view(c.mode, c.state, c.faults)), c.name)
            << "mode " << c.mode << " state " << c.state << " faults " << c.faults;
}

TEST(PowerBar, PercentByModeAndStateAndItsColumns) {
    // The faults come last with a default of 0, so the rows without a fault can leave them out.
    struct Case {
        std::int32_t mode, state, burnerPower, held, percent;
        std::uint32_t faults = 0;
    };
    // Burning shows the burner's own power, 73 as 73, unless the burner is held, which gives 0.
    // Revive in mode 0 shows a fixed 50 whatever the power, here 80, while in mode 1 it shows
    // nothing.
    const Case cases[] = {
        {0, kStateRevive, 80, 0, 50},
        {0, kStateBurning, 73, 0, 73},
        {0, kStateBurning, 73, 1, 0},
        {0, kStateIgnition, 73, 0, 0},
        {1, kStateBurning, 40, 0, 40},
        {1, kStateRevive, 40, 0, 0},
        {2, kStateBurning, 40, 0, 0},
        // The bar follows the state shown: beside "ОШИБКА!" it is empty.
        {1, kStateBurning, 40, 0, 0, kFaultFuse},
        {0, kStateBurning, 73, 0, 0, kFaultFuse},
        {0, kStateRevive, 80, 0, 0, kFaultFuse},
    };
    for (const auto& c : cases) {
        PlantView v = view(c.mode, c.state, c.faults);
        v.plant.burnerPower = c.burnerPower;
        v.burnerHeld = c.held;
        EXPECT_EQ(screens::powerBarPercent(v), c.percent) << c.mode << "/" << c.state;
    }
    // Values outside 0 to 100 take the nearest end: -3 lights nothing and 150 lights the full 47.
    // The scale is not even at its ends: 1 % already lights a column, and the step from 99 to 100
    // % adds two, 45 to 47.
    const std::pair<std::int32_t, std::int32_t> columns[] = {{0, 0},   {-3, 0},   {1, 1},   {50, 23},
                                                             {99, 45}, {100, 47}, {150, 47}};
    for (const auto& [percent, lit] : columns)
        EXPECT_EQ(screens::powerBarColumns(percent), lit) << percent << " %";
}

TEST(Flame, BurnsInTheBurningStatesOrWhenAHandLitFireHeatsTheFlue) {
    struct Case {
        std::int32_t state, flue;
        std::uint32_t faults;
        bool shown;
    };
    // A burning state shows the flame even with a flue at 20. Ignition and pause do not show it
    // even at 200; the flue temperature counts for the hand-lit state.
    const Case cases[] = {
        {kStateBurning, 20, 0, true},           {kStateRevive, 20, 0, true},
        {kStateBurning, 20, kFaultFuse, false}, {kStateManualLightUp, 44, 0, false},
        {kStateManualLightUp, 45, 0, true},     {kStateIgnition, 200, 0, false},
        {kStatePause, 200, 0, false},
    };
    for (const auto& c : cases) {
        PlantView v = view(0, c.state, c.faults);
        v.plant.fluegasTemp = c.flue;
        // This is the threshold for a hand-lit fire, and it is inclusive: 44 shows no flame and 45
        // does.
        v.GAS_BURNUP = 45;
        EXPECT_EQ(screens::flameShown(v), c.shown) << c.state << " at " << c.flue;
    }
}

TEST(FluegasColour, RedFollowsTheTemperature) {
    // Red rises by 3 for every 2 degrees above 25, rounded down and capped at 200: 26 gives 1, 125
    // gives 100 * 3 / 2 = 150, 158 gives 199, and 159 would give 201 and is cut to 200. From
    // 0x4000 on the reading is no temperature, so the colour falls back to 0.
    const std::pair<std::int32_t, ui::Colour> cases[] = {{0x4000, 0}, {0x3FFF, 200}, {20, 0},
                                                         {25, 0},     {26, 1},       {125, 150},
                                                         {158, 199},  {159, 200},    {400, 200}};
    for (const auto& [t, red] : cases)
        EXPECT_EQ(screens::fluegasColour(t), red) << t;
}

TEST(PanelTemperature, SignedLowHalfOrASensorError) {
    // The low 16 bits are read as a signed number before the comparison with 0x4000. That way
    // 0xFFFB becomes 65531 - 65536 = -5 and is shown, while 0x4000 and 0x7FFF stay positive and
    // give dashes. The largest value still shown as a temperature is 0x3FFF, 16383.
    const std::pair<std::int32_t, const char*> cases[] = {
        {65, "65°C"},     {-5, "-5°C"},     {0, "0°C"},       {0x3FFF, "16383°C"},
        {0x4000, "--°C"}, {0x7FFF, "--°C"}, {0xFFFB, "-5°C"}, // a board's 16-bit negative reading
    };
    for (const auto& [field, text] : cases)
        EXPECT_EQ(screens::panelTemperature(field), text) << field;
}

TEST(ConnectionIcon, OffWithoutNetworkAccessElseByAdapterAndServerLink) {
    struct Case {
        std::int32_t loc, rem, adapter;
        const char* address;
        bool remoteUp;
        std::int32_t icon;
    };
    // The checks come in order. With both permissions off the icon is 0 even on a working link.
    // After that an adapter that is down, an all-zero address or a link-local address means no
    // network, even with the server link up. The remaining cases are split by remoteUp. The row
    // just outside the link-local range shows that both leading bytes count.
    const Case cases[] = {
        {0, 0, NetworkStatus::adapterUp, "192.0.2.20", true, 0},
        {1, 0, NetworkStatus::adapterDown, "192.0.2.20", false, screens::kIconNoNetwork},
        {0, 1, NetworkStatus::adapterUp, "0.0.0.0", false, screens::kIconNoNetwork},
        {1, 1, NetworkStatus::adapterUp, "169.254.3.4", true, screens::kIconNoNetwork},
        {1, 0, NetworkStatus::adapterUp, "169.253.3.4", false, screens::kIconLocal},
        {1, 1, NetworkStatus::adapterUp, "198.51.100.7", true, screens::kIconRemote},
    };
    for (const auto& c : cases) {
        PlantView v;
        v.LAN_EN_LOC = c.loc;
        v.LAN_EN_REM = c.rem;
        NetworkStatus s;
        s.adapterStatus = c.adapter;
        // inet_pton returns 1 only for a well-formed address, and it writes in network byte order,
        // the form connectionIcon gets here. A mistyped row stops the test at this point instead
        // of comparing an address that was not filled in.
        ASSERT_EQ(::inet_pton(AF_INET, c.address, &s.adapterAddress), 1);
        s.remoteUp = c.remoteUp;
        EXPECT_EQ(screens::connectionIcon(v, s), c.icon) << c.address;
    }
}

TEST(PumpLooks, RunningInUseOrNotUsed) {
    using screens::PumpLook;
    // One view is changed step by step, so each expectation depends on the assignments above it.
    PlantView v;
    EXPECT_EQ(screens::heatingPumpLook(v), PumpLook::Idle);
    EXPECT_EQ(screens::dhwPumpLook(v), PumpLook::NotUsed);
    // Any look but "not used" for the hot-water pump needs a heating mode other than the default.
    v.HEAT_MODE = 1;
    EXPECT_EQ(screens::dhwPumpLook(v), PumpLook::Idle);
    v.USE_RECIRC = 0;
    EXPECT_EQ(screens::circPumpLook(v), PumpLook::NotUsed);
    // The separator puts the circulation pump in use although USE_RECIRC is still 0.
    v.USE_HYDROSEP = 1;
    EXPECT_EQ(screens::circPumpLook(v), PumpLook::Idle);
    // All three pumps are in use by now, so switching them on moves each to the running look.
    v.plant.heatingPumpOn = v.plant.dhwPumpOn = v.plant.circPumpOn = 1;
    EXPECT_EQ(screens::heatingPumpLook(v), PumpLook::Running);
    EXPECT_EQ(screens::dhwPumpLook(v), PumpLook::Running);
    EXPECT_EQ(screens::circPumpLook(v), PumpLook::Running);
}

} // namespace
