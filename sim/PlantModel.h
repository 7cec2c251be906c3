#pragma once

#include "sim/Random.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace sim {

// The sensors of the power board, in the order the simulator lists them.
enum class Sensor : int {
    Room,
    Outdoor,
    Water,
    Return,
    Fluegas,
    Heating,
    Dhw,
    Valve1Water,
    ValveAir,
    Valve2Water,
    ColdJunction,
    Extra,
};
inline constexpr int kSensorCount = 12;

// The board's status inputs (bit numbers of the status byte in brackets).
enum class StatusInput : int {
    Fuse,                // 0
    EmergencyThermostat, // 1: also trips by itself on an overheated boiler
    ExternalStop,        // 2
    HopperLid,           // 3 and 4: both lid contacts open together
    InverterOverheat,    // 5
    AugerJam,            // 6
    MainsPhase,          // 7
};
inline constexpr int kStatusInputCount = 7;

// Names used by the command language, the JSON output and the CSV header.
std::string_view sensorName(Sensor s);
std::optional<Sensor> sensorByName(std::string_view name);
std::string_view statusInputName(StatusInput s);
std::optional<StatusInput> statusInputByName(std::string_view name);

// Error codes a board reports for a broken sensor; any value from 0x4000 up is an error to the panel.
inline constexpr std::uint16_t kSensorOpen = 0x4001;
inline constexpr std::uint16_t kSensorShorted = 0x4002;

// A circuit behind a mixing valve.
enum class CircuitKind { None, Floor, Radiator };

enum class FireStart {
    Cold,   // a cold burner: only a hand-lit fire starts it
    Embers, // a hot bed of embers left from earlier burning: a fresh feed with air lights it
    Lit,    // a fire the owner has just lit by hand
};

// What the installation is made of. Fixed for the life of a model.
struct PlantConfig {
    int powerKw = 15; // 15, 25, 40, 63 or 100; other values take the nearest smaller size
    int fuel = 0;     // 0, 1 coal grades, 2 pellets
    bool hydroSeparator = false;
    std::array<CircuitKind, 2> valveCircuits{CircuitKind::None, CircuitKind::None};
    std::array<double, 2> valveStrokeSeconds{180.0, 180.0};
    bool drawOffProfile = false; // a family's daily hot-water use
    std::uint64_t seed = 1;
    // The longest step the model integrates at once, 0.01 to 1 s. Shorter steps only serve as a reference
    // for the default: the difference they make is checked by a test and stated in the README.
    double maxStepSeconds = 1.0;
};

// The world at time zero.
struct InitialConditions {
    double waterTemp = 20.0;
    double roomTemp = 20.0;
    double outdoorTemp = 0.0;
    double tankTemp = 40.0;
    double hopperKg = -1.0; // negative: a full hopper of the model's size
    FireStart fire = FireStart::Cold;
    int secondOfDay = 0; // local time at start, for the draw-off profile
};

// What the power board drives, as the panel last commanded it.
struct BoardOutputs {
    bool auger = false;
    int fanPower = 0;        // 0..100
    int exhaustFanPower = 0; // 0..100
    bool heatingPump = false;
    bool dhwPump = false;
    bool circPump = false;
    bool valve1Open = false;
    bool valve1Close = false;
    bool valve2Open = false;
    bool valve2Close = false;

    bool operator==(const BoardOutputs&) const = default;
};

// One reading of a sensor: a temperature in °C (already noisy), or the board's error code.
struct SensorReading {
    double value = 0.0;
    std::uint16_t errorCode = 0; // 0: the value is good
};

struct SensorSample {
    std::array<SensorReading, kSensorCount> readings{};
    std::uint8_t status = 0;

    const SensorReading& operator[](Sensor s) const { return readings[static_cast<int>(s)]; }
};

enum class FireCondition { Out, Embers, Smouldering, Burning };
std::string_view fireConditionName(FireCondition f);

// Where every joule went since the start; stored heat is measured from the start state. Closing the
// balance (released = stored + losses + used) is the check that the model neither makes nor loses energy.
struct EnergyLedger {
    double releasedJ = 0;     // heat of the fuel burned
    double chimneyJ = 0;      // flue gas to the chimney
    double houseLossJ = 0;    // house walls to the outdoors
    double hotWaterUsedJ = 0; // hot water drawn off (above mains temperature)
    double reliefJ = 0;       // steam let off by the safety valve of a boiling boiler
    double storedJ = 0;       // change of the heat in every part since the start
};

// The physical truth of the plant, for outputs, summaries and tests.
struct PlantPhysics {
    double waterTemp = 0;
    double returnTemp = 0;
    double roomTemp = 0;
    double outdoorTemp = 0;
    double fluegasTemp = 0; // what the thermocouple shows (lags the exchanger)
    double radiatorTemp = 0;
    double separatorTemp = 0;
    double tankTemp = 0;
    double heatingTemp = 0;
    std::array<double, 2> valveWaterTemp{};
    std::array<double, 2> valvePosition{}; // 0 closed .. 1 fully open
    std::array<double, 2> circuitTemp{};   // the floor or radiators behind each valve
    double bedKg = 0;
    double bedTemp = 0;
    double hopperKg = 0;
    double burnedKg = 0;
    double fedKg = 0;
    double augerSeconds = 0; // how long the screw turned (fed or not)
    double spilledKg = 0;    // pushed off a full burner into the ash, unburned
    double heatReleaseW = 0;
    double heatToWaterW = 0;
    bool emergencyTripped = false;
};

// The boiler, its burner and fuel, the house, the hot-water tank and the mixing circuits; deterministic for
// a seed. Time moves only by step(); commands take effect from the next step.
class PlantModel {
public:
    PlantModel(const PlantConfig& config, const InitialConditions& initial);

    const PlantConfig& config() const { return m_config; }

    void setOutputs(const BoardOutputs& outputs) { m_outputs = outputs; }
    const BoardOutputs& outputs() const { return m_outputs; }

    // Advances the plant by seconds of simulated time with the current outputs held.
    void step(double seconds);
    double elapsedSeconds() const { return m_elapsed; }

    // Changes to the world.
    void setOutdoorTemp(double celsius) { m_outdoor = celsius; }
    void startDrawOff(double litresPerMinute, double seconds);
    void setHopperKg(double kg);
    // The owner lights a fire by hand: a kindled load on the burner.
    void lightFire();
    void failSensor(Sensor s, std::uint16_t code);
    void repairSensor(Sensor s);
    // The error code a broken sensor sends; 0 while it works.
    std::uint16_t failureCode(Sensor s) const { return m_failure[static_cast<int>(s)]; }
    // Forces a status input on or off. The emergency thermostat also trips by itself above about 100 °C.
    void setInput(StatusInput s, bool on);
    bool inputForced(StatusInput s) const { return m_forced[static_cast<int>(s)]; }

    // Takes one reading of every sensor (with noise) and the status byte, as the board measures them.
    SensorSample sample();
    // The same into a sample kept by the caller, every field of it written.
    void sample(SensorSample& into);
    std::uint8_t statusByte() const;

    // Inline: a run reads a few of these every simulated second.
    PlantPhysics physics() const;
    FireCondition fire() const;
    EnergyLedger ledger() const;

    // Sizes derived from the model (for tests and summaries).
    double ratedPowerW() const { return m_ratedW; }
    double augerFeedKgPerSecond() const { return m_augerKgPerS; }
    double waterHeatCapacity() const { return m_waterC; }

private:
    template <bool WholeSecond>
    void integrate(double step);
    struct LagShares;
    const LagShares& lagShares(double dt);
    double totalStoredHeat() const;
    double airCapacityW();
    double exchangeShare(double air, double fullAir);
    double coldJunctionTruth() const;

    // How much one turn of the screw brings: the grain of the fuel varies from feed to feed and from batch to
    // batch, and a low hopper fills the screw a little worse.
    double feedFactor();

    PlantConfig m_config;
    BoardOutputs m_outputs;
    Random m_random;
    // The feed's own stream, so that its draws leave the sensors' noise of a seed as it was.
    Random m_feedRandom;
    double m_grain = 1.0; // of the feed under way, drawn when the screw starts
    double m_batch = 1.0; // of the fuel in the hopper, drawn at each refill
    bool m_augerWasTurning = false;
    double m_hopperFullKg = 0;

    // Sizes.
    double m_ratedW;
    double m_ratedInputW; // fuel heat per second at full feed
    double m_augerKgPerS;
    double m_heatValue; // J/kg of the fuel
    double m_fuelC;     // J/(kg K) of the fuel
    double m_ignitionTemp;
    double m_fullTemp;
    double m_burnSeconds;
    double m_grateC;
    double m_bedToWater;
    double m_bedMaxKg;
    double m_waterC;
    double m_jacketUA;
    double m_houseUA;
    double m_houseC;
    double m_radiatorK;
    double m_radiatorC;
    double m_separatorC;
    double m_pumpFlowC; // W/K carried by one boiler-circuit pump
    double m_tankC;
    double m_coilUA;
    double m_tankFlowC;
    double m_tankLossUA;
    double m_coilEffectiveness;
    std::array<double, 2> m_circuitK{};
    std::array<double, 2> m_circuitExponent{};
    std::array<double, 2> m_circuitC{};
    std::array<double, 2> m_circuitFlowC{};
    std::array<bool, kSensorCount> m_connected{};

    // State.
    double m_elapsed = 0;
    int m_startSecondOfDay = 0;
    double m_outdoor;
    double m_water;
    double m_return;
    double m_room;
    double m_radiator;
    double m_separator;
    double m_heating;
    double m_tank;
    double m_gasSensor;
    double m_bedKg = 0;
    double m_bedHeat = 0; // J above room temperature held by grate and bed
    double m_hopperKg;
    double m_burnedKg = 0;
    double m_fedKg = 0;
    double m_augerSeconds = 0;
    double m_spilledKg = 0;
    double m_releaseW = 0;
    double m_toWaterW = 0;
    std::array<double, 2> m_valvePos{};
    std::array<double, 2> m_circuit{};
    std::array<double, 2> m_valveSensor{};
    bool m_emergencyTripped = false;
    std::array<bool, kStatusInputCount> m_forced{};
    std::array<std::uint16_t, kSensorCount> m_failure{};

    struct DrawOff {
        double litresPerMinute;
        double secondsLeft;
    };
    std::vector<DrawOff> m_drawOffs;

    // How far each sensor lag gets in a step of dt (NaN: none worked out yet), for the last few step lengths.
    struct LagShares {
        double dt = std::numeric_limits<double>::quiet_NaN();
        double valve = 0; // a mixing valve's sensor, 10 s
        double pipe = 0;  // a pipe with water flowing, 15 s
        double flue = 0;  // the flue-gas thermocouple, 40 s
        double still = 0; // a pipe without flow drifting to the room, 15 min
    };
    std::array<LagShares, 8> m_lags{};
    std::size_t m_lagNext = 0;
    std::size_t m_lagLast = 0;

    // The exchanger's share of the gas heat for the last few air capacities (NaN: none yet).
    struct ExchangeEntry {
        double air = std::numeric_limits<double>::quiet_NaN();
        double share = 0;
    };
    std::array<ExchangeEntry, 8> m_exchangeCache{};
    std::size_t m_exchangeNext = 0;
    std::size_t m_exchangeLast = 0;
    // The air capacity of the last fan powers (-1: none yet), counting the interlocks that stop the fans.
    int m_airFan = -1;
    int m_airExhaust = -1;
    double m_airW = 0;

    EnergyLedger m_ledger;
    double m_storedAtStart = 0;
};

inline PlantPhysics PlantModel::physics() const {
    PlantPhysics p;
    p.waterTemp = m_water;
    p.returnTemp = m_return;
    p.roomTemp = m_room;
    p.outdoorTemp = m_outdoor;
    p.fluegasTemp = m_gasSensor;
    p.radiatorTemp = m_radiator;
    p.separatorTemp = m_separator;
    p.tankTemp = m_tank;
    p.heatingTemp = m_heating;
    p.valveWaterTemp = m_valveSensor;
    p.valvePosition = m_valvePos;
    p.circuitTemp = m_circuit;
    p.bedKg = m_bedKg;
    p.bedTemp = m_bedHeat / m_grateC;
    p.hopperKg = m_hopperKg;
    p.burnedKg = m_burnedKg;
    p.fedKg = m_fedKg;
    p.augerSeconds = m_augerSeconds;
    p.spilledKg = m_spilledKg;
    p.heatReleaseW = m_releaseW;
    p.heatToWaterW = m_toWaterW;
    p.emergencyTripped = m_emergencyTripped;
    return p;
}

} // namespace sim
