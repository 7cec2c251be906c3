#include "sim/PlantModel.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kWaterC = 4186.0; // J/(kg K)
constexpr double kMainsTemp = 10.0;
// The longest step a model takes: the fastest part outside the sensors (the burner's bed) has a time constant
// of about two minutes, and the sensors' lags are integrated exactly.
constexpr double kMaxStep = 1.0;
constexpr double kMinStep = 0.01;

// Air through the burner, as fuel heat it can burn: natural draft plus the blower and the exhaust fan.
constexpr double kDraft = 0.05;
constexpr double kFanAir = 1.2;
constexpr double kExhaustAir = 0.25;
// Heat capacity of the gas stream per watt of air capacity: an air-limited fire runs about 1300 K above the
// air it burns in, which is what a coal bed's adiabatic temperature at the usual excess air is.
constexpr double kGasCapacityPerW = 7.5e-4;

constexpr double kTripOn = 100.0; // the emergency thermostat trips here ...
constexpr double kTripOff = 85.0; // ... and closes again here
constexpr double kBoilingCap = 110.0;

struct ModelSize {
    int kw;
    double waterLitres;
    double steelKg;
    double tankLitres;
    double hopperKg;
    // Auger throughput per fuel, kg/s while the screw turns: with the factory timing of the model it feeds
    // the fuel heat for the rated output.
    std::array<double, 3> augerKgPerS;
};

constexpr ModelSize kSizes[] = {
    {15, 45, 300, 120, 150, {0.0185, 0.0191, 0.0184}},    {25, 60, 420, 150, 200, {0.0182, 0.0188, 0.0197}},
    {40, 90, 600, 200, 250, {0.0175, 0.0181, 0.0175}},    {63, 140, 850, 300, 300, {0.0177, 0.0184, 0.0178}},
    {100, 220, 1300, 400, 400, {0.0178, 0.0182, 0.0178}},
};

struct FuelProperties {
    double heatValue;    // J/kg
    double specificHeat; // J/(kg K)
    double ignitionTemp; // below this the bed does not burn
    double fullTemp;     // from here the bed burns as fast as air and mass allow
    double burnSeconds;  // a fully glowing bed's own time constant at nominal air
};

constexpr FuelProperties kFuels[] = {
    {21.0e6, 1000, 380, 680, 500},
    {24.0e6, 1000, 400, 700, 550},
    {17.5e6, 1500, 300, 600, 250},
};

const ModelSize& sizeFor(int kw) {
    const ModelSize* chosen = &kSizes[0];
    for (const auto& s : kSizes)
        if (s.kw <= kw)
            chosen = &s;
    return *chosen;
}

// Emission of a heating surface: k × ΔT^n, keeping the sign when the room is the warmer side.
double emission(double k, double exponent, double delta) {
    if (exponent == 1.0) // a floor: pow(x, 1) is x exactly, without the call
        return k * delta;
    return delta >= 0 ? k * std::pow(delta, exponent) : -k * std::pow(-delta, exponent);
}

// Relaxation of a sensor or a pipe towards a target held for the step; share: how far it gets in the step,
// 1 - exp(-dt / tau), which is exact whatever the step.
double lag(double value, double target, double share) {
    return value + (target - value) * share;
}

double lagShare(double dt, double tau) {
    return -std::expm1(-dt / tau);
}

constexpr std::string_view kSensorNames[kSensorCount] = {
    "room", "outdoor", "water",     "return", "flue",          "heating",
    "dhw",  "valve1",  "valve-air", "valve2", "cold-junction", "extra",
};

constexpr std::string_view kInputNames[kStatusInputCount] = {
    "fuse",      "emergency-thermostat", "external-stop", "hopper-lid", "inverter-overheat",
    "auger-jam", "mains-phase",
};

// A family's day at the taps: start (s of the day), duration (s), litres per minute.
struct ProfileDraw {
    int start;
    int seconds;
    double litresPerMinute;
};
constexpr ProfileDraw kDailyDraws[] = {
    {6 * 3600 + 30 * 60, 600, 8.0},  // morning shower
    {7 * 3600 + 15 * 60, 300, 5.0},  // a second wash
    {12 * 3600 + 30 * 60, 180, 5.0}, // kitchen
    {19 * 3600, 600, 6.0},           // dishes
    {21 * 3600 + 30 * 60, 600, 8.0}, // evening shower
};

// The enumerator whose name, in a table in the enumeration's order, is name.
template <typename E, std::size_t N>
std::optional<E> byName(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

std::string_view sensorName(Sensor s) {
    return kSensorNames[static_cast<int>(s)];
}

std::optional<Sensor> sensorByName(std::string_view name) {
    return byName<Sensor>(kSensorNames, name);
}

std::string_view statusInputName(StatusInput s) {
    return kInputNames[static_cast<int>(s)];
}

std::optional<StatusInput> statusInputByName(std::string_view name) {
    return byName<StatusInput>(kInputNames, name);
}

std::string_view fireConditionName(FireCondition f) {
    switch (f) {
    case FireCondition::Out:
        return "out";
    case FireCondition::Embers:
        return "embers";
    case FireCondition::Smouldering:
        return "smouldering";
    case FireCondition::Burning:
        return "burning";
    }
    return "out";
}

PlantModel::PlantModel(const PlantConfig& config, const InitialConditions& initial)
    : m_config(config), m_random(config.seed), m_feedRandom(config.seed ^ 0x6665656466756e64ull) {
    const ModelSize& size = sizeFor(config.powerKw);
    const int fuel = std::clamp(config.fuel, 0, 2);
    m_config.fuel = fuel;
    m_config.powerKw = size.kw;
    const FuelProperties& f = kFuels[fuel];
    const double kw = size.kw;

    m_ratedW = kw * 1000.0;
    m_augerKgPerS = size.augerKgPerS[fuel];
    m_heatValue = f.heatValue;
    m_fuelC = f.specificHeat;
    m_ignitionTemp = f.ignitionTemp;
    m_fullTemp = f.fullTemp;
    m_burnSeconds = f.burnSeconds;
    m_ratedInputW = m_ratedW * 1.12; // the fuel heat a full feed brings; the rest leaves by the chimney
    m_grateC = 250.0 * kw;
    m_bedToWater = 0.03 * kw;
    m_bedMaxKg = 0.1 * kw;

    m_waterC = size.waterLitres * kWaterC + size.steelKg * 460.0;
    m_jacketUA = 0.25 * kw;
    // The house needs 75 % of the rated output at −25 °C outdoors and 20 °C inside, and keeps its heat for
    // about twelve hours.
    m_houseUA = 0.75 * m_ratedW / 45.0;
    m_houseC = m_houseUA * 12.0 * 3600.0;
    // Radiators give the rated output at 50 K above the room; about 8 l of water and their steel per kW.
    m_radiatorK = m_ratedW / std::pow(50.0, 1.3);
    m_radiatorC = 40.0 * m_ratedW;
    m_separatorC = (10.0 + 0.5 * kw) * kWaterC;
    m_pumpFlowC = m_ratedW / 20.0; // design spread of 20 K at rated output
    m_tankC = size.tankLitres * kWaterC;
    m_coilUA = 0.02 * m_ratedW;
    m_tankFlowC = m_ratedW / 10.0;
    m_coilEffectiveness = 1.0 - std::exp(-m_coilUA / m_tankFlowC);
    m_tankLossUA = 1.5;
    for (int v = 0; v < 2; ++v) {
        switch (config.valveCircuits[v]) {
        case CircuitKind::Floor: // 30 % of the output at 10 K over the room; a heavy screed
            m_circuitK[v] = 0.3 * m_ratedW / 10.0;
            m_circuitExponent[v] = 1.0;
            m_circuitC[v] = m_circuitK[v] * 4.0 * 3600.0;
            m_circuitFlowC[v] = 0.3 * m_ratedW / 5.0;
            break;
        case CircuitKind::Radiator: // 30 % of the output at 50 K over the room
            m_circuitK[v] = 0.3 * m_ratedW / std::pow(50.0, 1.3);
            m_circuitExponent[v] = 1.3;
            m_circuitC[v] = 0.3 * m_radiatorC;
            m_circuitFlowC[v] = 0.3 * m_ratedW / 15.0;
            break;
        case CircuitKind::None:
            break;
        }
    }

    // Sensors of circuits the installation does not have are not connected.
    const bool anyValve =
        config.valveCircuits[0] != CircuitKind::None || config.valveCircuits[1] != CircuitKind::None;
    m_connected.fill(true);
    m_connected[static_cast<int>(Sensor::Valve1Water)] = config.valveCircuits[0] != CircuitKind::None;
    m_connected[static_cast<int>(Sensor::Valve2Water)] = config.valveCircuits[1] != CircuitKind::None;
    m_connected[static_cast<int>(Sensor::ValveAir)] = anyValve;
    m_connected[static_cast<int>(Sensor::Extra)] = false;

    m_outdoor = initial.outdoorTemp;
    m_room = initial.roomTemp;
    m_water = initial.waterTemp;
    m_return = initial.waterTemp;
    m_radiator = initial.roomTemp; // nothing has flowed yet
    m_separator = initial.waterTemp;
    m_heating = initial.waterTemp;
    m_tank = initial.tankTemp;
    m_gasSensor = initial.waterTemp;
    m_hopperKg = initial.hopperKg < 0 ? size.hopperKg : initial.hopperKg;
    m_hopperFullKg = size.hopperKg;
    m_startSecondOfDay = initial.secondOfDay;
    for (int v = 0; v < 2; ++v) {
        m_circuit[v] = initial.roomTemp;
        m_valveSensor[v] = initial.roomTemp;
    }
    m_bedHeat = m_grateC * m_room;
    switch (initial.fire) {
    case FireStart::Cold:
        break;
    case FireStart::Embers:
        m_bedKg = 0.02 * kw;
        m_bedHeat = m_grateC * 750.0;
        break;
    case FireStart::Lit:
        lightFire();
        break;
    }
    // The balance counts from here: a fire lit before the start is part of the stored heat.
    m_ledger = EnergyLedger{};
    m_storedAtStart = totalStoredHeat();
}

void PlantModel::lightFire() {
    // Kindling and a first load of fuel, burning well.
    const double kw = m_ratedW / 1000.0;
    m_bedKg = std::min(m_bedMaxKg, std::max(m_bedKg, 0.02 * kw));
    const double target = m_grateC * 850.0;
    if (m_bedHeat < target) {
        // The kindling's own heat joins the plant; booked as released heat so the balance still closes.
        m_ledger.releasedJ += target - m_bedHeat;
        m_bedHeat = target;
    }
}

void PlantModel::startDrawOff(double litresPerMinute, double seconds) {
    if (litresPerMinute > 0 && seconds > 0)
        m_drawOffs.push_back({litresPerMinute, seconds});
}

void PlantModel::setHopperKg(double kg) {
    // Fresh fuel on top is another batch.
    if (kg > m_hopperKg)
        m_batch = 1.0 + m_feedRandom.noise(0.01);
    m_hopperKg = std::max(0.0, kg);
}

double PlantModel::feedFactor() {
    if (!m_augerWasTurning)
        m_grain = 1.0 + m_feedRandom.noise(0.04);
    // From a full hopper down to an empty one the screw's filling falls by 3 %.
    const double fill = m_hopperFullKg > 0 ? std::clamp(m_hopperKg / m_hopperFullKg, 0.0, 1.0) : 1.0;
    return m_grain * m_batch * (0.97 + 0.03 * fill);
}

void PlantModel::failSensor(Sensor s, std::uint16_t code) {
    m_failure[static_cast<int>(s)] = code < 0x4000 ? kSensorOpen : code;
}

void PlantModel::repairSensor(Sensor s) {
    m_failure[static_cast<int>(s)] = 0;
}

void PlantModel::setInput(StatusInput s, bool on) {
    m_forced[static_cast<int>(s)] = on;
}

double PlantModel::airCapacityW() {
    const bool powerCut = m_forced[static_cast<int>(StatusInput::Fuse)] || m_emergencyTripped ||
                          m_forced[static_cast<int>(StatusInput::EmergencyThermostat)];
    const int fan = powerCut ? 0 : std::clamp(m_outputs.fanPower, 0, 100);
    const int exhaust = powerCut ? 0 : std::clamp(m_outputs.exhaustFanPower, 0, 100);
    // The fans change far less often than the model steps: the air of the last powers is kept.
    if (fan != m_airFan || exhaust != m_airExhaust) {
        m_airFan = fan;
        m_airExhaust = exhaust;
        m_airW = m_ratedInputW * (kDraft + kFanAir * (fan / 100.0) + kExhaustAir * (exhaust / 100.0));
    }
    return m_airW;
}

double PlantModel::exchangeShare(double air, double fullAir) {
    // The air changes only with the fans and the interlocks, and the regulation moves the fan between a few
    // powers: the shares of the last few airs are kept, the one used last looked at first.
    if (m_exchangeCache[m_exchangeLast].air == air)
        return m_exchangeCache[m_exchangeLast].share;
    for (std::size_t i = 0; i < m_exchangeCache.size(); ++i) {
        if (m_exchangeCache[i].air == air) {
            m_exchangeLast = i;
            return m_exchangeCache[i].share;
        }
    }
    m_exchangeLast = m_exchangeNext;
    ExchangeEntry& e = m_exchangeCache[m_exchangeNext];
    m_exchangeNext = (m_exchangeNext + 1) % m_exchangeCache.size();
    e = {air, std::clamp(0.1 * std::pow(air / fullAir, 0.45), 0.01, 0.6)};
    return e.share;
}

void PlantModel::step(double seconds) {
    const double maxStep = std::clamp(m_config.maxStepSeconds, kMinStep, kMaxStep);
    while (seconds > 1e-9) {
        const double dt = std::min(seconds, maxStep);
        if (dt == 1.0)
            integrate<true>(dt);
        else
            integrate<false>(dt);
        seconds -= dt;
    }
}

const PlantModel::LagShares& PlantModel::lagShares(double dt) {
    // Nearly every step is a whole second or one of the few pieces that the timers cut seconds into: the
    // exponentials are worked out per step length, not per step, and the last few lengths are kept.
    if (m_lags[m_lagLast].dt == dt)
        return m_lags[m_lagLast];
    for (std::size_t i = 0; i < m_lags.size(); ++i) {
        if (m_lags[i].dt == dt) {
            m_lagLast = i;
            return m_lags[i];
        }
    }
    m_lagLast = m_lagNext;
    LagShares& l = m_lags[m_lagNext];
    m_lagNext = (m_lagNext + 1) % m_lags.size();
    l = {dt, lagShare(dt, 10.0), lagShare(dt, 15.0), lagShare(dt, 40.0), lagShare(dt, 900.0)};
    return l;
}

template <bool WholeSecond>
void PlantModel::integrate(double step) {
    // Nearly every step is a whole second. Then every rate times the step and every amount per second is
    // the number itself, and the compiler leaves out those multiplications and divisions: the same results
    // with fewer operations on the chain of dependent ones that a step is.
    const double dt = WholeSecond ? 1.0 : step;
    const LagShares& lags = lagShares(dt);
    auto forced = [this](StatusInput s) { return m_forced[static_cast<int>(s)]; };
    const double room = m_room;
    const double water = m_water;

    // The fuse and a tripped emergency thermostat cut the power of the fan and the auger; a jammed or
    // overheated auger drive does not turn.
    const bool powerCut =
        forced(StatusInput::Fuse) || m_emergencyTripped || forced(StatusInput::EmergencyThermostat);
    const bool augerTurns = m_outputs.auger && !powerCut && !forced(StatusInput::AugerJam) &&
                            !forced(StatusInput::InverterOverheat);

    // Fuel: feed from the hopper, burn by air and by the bed's glow, spill what a full burner cannot hold.
    const double feedKg = augerTurns ? std::min(m_augerKgPerS * feedFactor() * dt, m_hopperKg) : 0.0;
    m_augerWasTurning = augerTurns;
    if (augerTurns)
        m_augerSeconds += dt;
    m_hopperKg -= feedKg;
    m_bedKg += feedKg;
    m_fedKg += feedKg;

    const double air = airCapacityW();
    const double fullAir = m_ratedInputW * (kDraft + kFanAir * 0.9);
    const double bedTemp = m_bedHeat / m_grateC;
    const double glow = std::clamp((bedTemp - m_ignitionTemp) / (m_fullTemp - m_ignitionTemp), 0.0, 1.0);
    // Blown air also speeds up the reaction at the glowing surface.
    const double kinetic = m_bedKg * m_heatValue * glow * (0.4 + 1.2 * air / fullAir) / m_burnSeconds;
    const double burnKg = std::min(std::min(air, kinetic) * dt / m_heatValue, m_bedKg);
    const double release = burnKg * m_heatValue / dt;
    m_bedKg -= burnKg;
    m_burnedKg += burnKg;
    if (m_bedKg > m_bedMaxKg) {
        m_spilledKg += m_bedKg - m_bedMaxKg;
        m_bedKg = m_bedMaxKg;
    }

    // The bed's heat leaves with the air through it, in warming the fresh fuel, and into the water-cooled
    // burner; the gas stream gives up part of its heat in the exchanger and the rest goes up the chimney.
    const double gasFlowC = kGasCapacityPerW * air + m_fuelC * feedKg / dt;
    const double toGas = gasFlowC * (bedTemp - room);
    const double bedToWater = m_bedToWater * (bedTemp - water);
    const double exchange = exchangeShare(air, fullAir);
    const double gasOut = water + exchange * (bedTemp - water);
    const double chimney = gasFlowC * (gasOut - room);
    const double gasToWater = toGas - chimney;
    m_bedHeat += (release - toGas - bedToWater) * dt;

    // Boiler-side hydraulics.
    const bool sep = m_config.hydroSeparator;
    double toRadiators = 0.0; // boiler (or separator) to the radiator circuit
    double toSeparator = 0.0;
    double returnFlowC = 0.0, returnHeat = 0.0; // flow-weighted temperatures arriving at the boiler's return
    if (!sep) {
        if (m_outputs.heatingPump) {
            toRadiators = m_pumpFlowC * (water - m_radiator);
            returnFlowC += m_pumpFlowC;
            returnHeat += m_pumpFlowC * m_radiator;
        }
        if (m_outputs.circPump) { // recirculation: hot flow straight back into the return
            returnFlowC += 0.5 * m_pumpFlowC;
            returnHeat += 0.5 * m_pumpFlowC * water;
        }
    } else {
        if (m_outputs.heatingPump) {
            toSeparator = m_pumpFlowC * (water - m_separator);
            returnFlowC += m_pumpFlowC;
            returnHeat += m_pumpFlowC * m_separator;
        }
        if (m_outputs.circPump)
            toRadiators = m_pumpFlowC * (m_separator - m_radiator);
    }
    double coil = 0.0;
    if (m_outputs.dhwPump) {
        coil = m_coilEffectiveness * m_tankFlowC * (water - m_tank);
        returnFlowC += m_tankFlowC;
        returnHeat += m_tankFlowC * (water - coil / m_tankFlowC);
    }

    // Mixing valves: each circuit pump runs; the valve mixes source water into the circuit's own return.
    const double source = sep ? m_separator : water;
    std::array<double, 2> valveDraw{};
    std::array<double, 2> circuitEmission{};
    for (int v = 0; v < 2; ++v) {
        const int open = v == 0 ? m_outputs.valve1Open : m_outputs.valve2Open;
        const int close = v == 0 ? m_outputs.valve1Close : m_outputs.valve2Close;
        const double stroke = std::max(1.0, m_config.valveStrokeSeconds[v]);
        m_valvePos[v] = std::clamp(m_valvePos[v] + (open - close) * dt / stroke, 0.0, 1.0);
        if (m_config.valveCircuits[v] == CircuitKind::None)
            continue;
        const double p = m_valvePos[v];
        const double mixed = p * source + (1.0 - p) * m_circuit[v];
        valveDraw[v] = m_circuitFlowC[v] * p * (source - m_circuit[v]);
        circuitEmission[v] = emission(m_circuitK[v], m_circuitExponent[v], m_circuit[v] - room);
        m_valveSensor[v] = lag(m_valveSensor[v], mixed, lags.valve);
        if (!sep) {
            returnFlowC += m_circuitFlowC[v] * p;
            returnHeat += m_circuitFlowC[v] * p * m_circuit[v];
        }
    }

    // Hot-water tank.
    double drawLpm = 0.0;
    for (auto& d : m_drawOffs) {
        drawLpm += d.litresPerMinute;
        d.secondsLeft -= dt;
    }
    if (!m_drawOffs.empty())
        std::erase_if(m_drawOffs, [](const DrawOff& d) { return d.secondsLeft <= 0; });
    if (m_config.drawOffProfile) {
        // The whole second of the day; for a time from the start onwards the integer remainder is the same as
        // the floating one and far cheaper.
        const double sinceMidnight = m_startSecondOfDay + m_elapsed;
        const int second = sinceMidnight >= 0 && sinceMidnight < 9.0e15
                               ? static_cast<int>(static_cast<std::int64_t>(sinceMidnight) % 86400)
                               : static_cast<int>(std::fmod(sinceMidnight, 86400.0));
        for (const auto& d : kDailyDraws)
            if (second >= d.start && second < d.start + d.seconds)
                drawLpm += d.litresPerMinute;
    }
    const double drawHeat = drawLpm / 60.0 * kWaterC * (m_tank - kMainsTemp);
    const double tankLoss = m_tankLossUA * (m_tank - room);

    // House.
    const double jacket = m_jacketUA * (water - room);
    const double radiatorEmission = emission(m_radiatorK, 1.3, m_radiator - room);
    const double houseLoss = m_houseUA * (room - m_outdoor);

    // Integrate every node from the fluxes above, each flux taken from one node and given to another.
    const double waterIn = gasToWater + bedToWater - jacket - coil - (sep ? toSeparator : toRadiators) -
                           (sep ? 0.0 : valveDraw[0] + valveDraw[1]);
    m_water += waterIn * dt / m_waterC;
    if (sep)
        m_separator += (toSeparator - toRadiators - valveDraw[0] - valveDraw[1]) * dt / m_separatorC;
    else
        m_separator = m_water;
    m_radiator += (toRadiators - radiatorEmission) * dt / m_radiatorC;
    for (int v = 0; v < 2; ++v)
        if (m_config.valveCircuits[v] != CircuitKind::None)
            m_circuit[v] += (valveDraw[v] - circuitEmission[v]) * dt / m_circuitC[v];
    m_tank += (coil - drawHeat - tankLoss) * dt / m_tankC;
    m_room += (radiatorEmission + circuitEmission[0] + circuitEmission[1] + jacket + tankLoss - houseLoss) *
              dt / m_houseC;

    // A boiler that boils blows its safety valve: the heat above the cap leaves as steam.
    if (m_water > kBoilingCap) {
        m_ledger.reliefJ += (m_water - kBoilingCap) * m_waterC;
        m_water = kBoilingCap;
    }

    m_ledger.releasedJ += release * dt;
    m_ledger.chimneyJ += chimney * dt;
    m_ledger.houseLossJ += houseLoss * dt;
    m_ledger.hotWaterUsedJ += drawHeat * dt;
    m_releaseW = release;
    m_toWaterW = gasToWater + bedToWater;

    // Sensors that sit on pipes follow their water with a short lag, or drift towards the room slowly when
    // nothing flows.
    const double still = room + 0.35 * (m_water - room);
    m_return = returnFlowC > 0 ? lag(m_return, returnHeat / returnFlowC, lags.pipe)
                               : lag(m_return, still, lags.still);
    if (sep)
        m_heating = m_separator;
    else
        m_heating =
            m_outputs.heatingPump ? lag(m_heating, m_water, lags.pipe) : lag(m_heating, still, lags.still);
    m_gasSensor = lag(m_gasSensor, gasOut, lags.flue);

    if (m_water >= kTripOn)
        m_emergencyTripped = true;
    else if (m_water <= kTripOff)
        m_emergencyTripped = false;

    m_elapsed += dt;
}

double PlantModel::totalStoredHeat() const {
    double heat =
        m_bedHeat + m_waterC * m_water + m_radiatorC * m_radiator + m_tankC * m_tank + m_houseC * m_room;
    if (m_config.hydroSeparator)
        heat += m_separatorC * m_separator;
    for (int v = 0; v < 2; ++v)
        if (m_config.valveCircuits[v] != CircuitKind::None)
            heat += m_circuitC[v] * m_circuit[v];
    return heat;
}

EnergyLedger PlantModel::ledger() const {
    EnergyLedger l = m_ledger;
    l.storedJ = totalStoredHeat() - m_storedAtStart;
    return l;
}

double PlantModel::coldJunctionTruth() const {
    // The board beside the boiler, warmed by it and by its own electronics.
    return m_room + 4.0 + 0.08 * (m_water - m_room);
}

SensorSample PlantModel::sample() {
    SensorSample out;
    sample(out);
    return out;
}

void PlantModel::sample(SensorSample& out) {
    // Every true value at once, in the sensors' order, rather than one switch per sensor.
    const double truth[kSensorCount] = {
        m_room, m_outdoor,        m_water, m_return,         m_gasSensor,         m_heating,
        m_tank, m_valveSensor[0], m_room,  m_valveSensor[1], coldJunctionTruth(), m_room,
    };
    for (int i = 0; i < kSensorCount; ++i) {
        // The noise is drawn for every sensor in every sample so that failing one sensor does not change the
        // noise the others see.
        std::uint16_t code = m_failure[i];
        if (code == 0 && !m_connected[i])
            code = kSensorOpen;
        if (code != 0) {
            m_random.skipNoise();
            out.readings[i] = {0.0, code};
            continue;
        }
        const double sigma = static_cast<Sensor>(i) == Sensor::Fluegas ? 0.6 : 0.08;
        out.readings[i] = {truth[i] + m_random.noise(sigma), 0};
    }
    out.status = statusByte();
}

std::uint8_t PlantModel::statusByte() const {
    auto forced = [this](StatusInput s) { return m_forced[static_cast<int>(s)]; };
    std::uint8_t status = 0;
    if (forced(StatusInput::Fuse))
        status |= 1u << 0;
    if (forced(StatusInput::EmergencyThermostat) || m_emergencyTripped)
        status |= 1u << 1;
    if (forced(StatusInput::ExternalStop))
        status |= 1u << 2;
    if (forced(StatusInput::HopperLid))
        status |= (1u << 3) | (1u << 4);
    if (forced(StatusInput::InverterOverheat))
        status |= 1u << 5;
    if (forced(StatusInput::AugerJam))
        status |= 1u << 6;
    if (forced(StatusInput::MainsPhase))
        status |= 1u << 7;
    return status;
}

FireCondition PlantModel::fire() const {
    const double bedTemp = m_bedHeat / m_grateC;
    if (bedTemp < m_ignitionTemp)
        return bedTemp > 250.0 ? FireCondition::Embers : FireCondition::Out;
    if (m_releaseW <= 0.0)
        return FireCondition::Embers;
    return m_releaseW < 0.12 * m_ratedW ? FireCondition::Smouldering : FireCondition::Burning;
}

} // namespace sim
