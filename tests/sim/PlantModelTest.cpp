#include "sim/PlantModel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace sim;

namespace {

// Runs the plant with a fixed output set for seconds.
void run(PlantModel& m, const BoardOutputs& o, double seconds) {
    m.setOutputs(o);
    m.step(seconds);
}

// Runs an endless auger pattern (pause first, as the panel starts it) with the other outputs held.
void runFeeding(PlantModel& m, BoardOutputs o, double onSeconds, double periodSeconds, double seconds) {
    const int slices = static_cast<int>(std::lround(seconds * 10));
    const int period = static_cast<int>(std::lround(periodSeconds * 10));
    const int on = static_cast<int>(std::lround(onSeconds * 10));
    for (int i = 0; i < slices; ++i) {
        o.auger = i % period >= period - on;
        m.setOutputs(o);
        m.step(0.1);
    }
}

double balanceError(const EnergyLedger& l) {
    return l.releasedJ - l.chimneyJ - l.houseLossJ - l.hotWaterUsedJ - l.reliefJ - l.storedJ;
}

BoardOutputs fanAt(int percent) {
    BoardOutputs o;
    o.fanPower = percent;
    return o;
}

} // namespace

// Every joule of the fuel must end up stored or counted as a loss, whatever the installation and the
// outputs do: a flux added to one part and forgotten in another shows here.
TEST(PlantModelEnergy, BalanceClosesForEveryInstallation) {
    struct Case {
        const char* name;
        bool separator;
        CircuitKind valve1;
        CircuitKind valve2;
    };
    const Case cases[] = {
        {"radiators only", false, CircuitKind::None, CircuitKind::None},
        {"separator and two circuits", true, CircuitKind::Floor, CircuitKind::Radiator},
        {"floor circuit without separator", false, CircuitKind::Floor, CircuitKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlantConfig cfg;
        cfg.powerKw = 25;
        cfg.hydroSeparator = c.separator;
        cfg.valveCircuits = {c.valve1, c.valve2};
        cfg.drawOffProfile = true;
        InitialConditions ic;
        ic.fire = FireStart::Lit;
        ic.outdoorTemp = -5;
        ic.secondOfDay = 6 * 3600;
        PlantModel m(cfg, ic);
        m.startDrawOff(6, 300);

        BoardOutputs o = fanAt(70);
        o.heatingPump = o.circPump = true;
        o.valve1Open = o.valve2Open = true;
        runFeeding(m, o, 4.4, 60, 1800);
        o.dhwPump = true;
        o.valve1Open = false;
        o.valve1Close = true;
        runFeeding(m, o, 2.0, 60, 1800);
        run(m, fanAt(0), 3600);

        const EnergyLedger l = m.ledger();
        EXPECT_GT(l.releasedJ, 1e7);
        EXPECT_GT(l.hotWaterUsedJ, 0);
        EXPECT_NEAR(balanceError(l), 0.0, 1e-6 * l.releasedJ);
    }
}

TEST(PlantModelEnergy, FireOutAndPumpsOffCoolsTheWaterTowardsTheRoom) {
    InitialConditions ic;
    ic.waterTemp = 70;
    ic.roomTemp = 20;
    ic.outdoorTemp = 20; // the house holds its temperature: only the boiler cools
    PlantModel m(PlantConfig{}, ic);
    double previous = m.physics().waterTemp;
    for (int hour = 0; hour < 12; ++hour) {
        run(m, BoardOutputs{}, 3600);
        const double now = m.physics().waterTemp;
        EXPECT_LT(now, previous);
        EXPECT_GT(now, 20.0);
        previous = now;
    }
    // An insulated boiler loses a few tens of kelvin in half a day, never all of it.
    EXPECT_LT(previous, 55.0);
    EXPECT_GT(previous, 25.0);
    EXPECT_EQ(m.fire(), FireCondition::Out);
    EXPECT_DOUBLE_EQ(m.ledger().releasedJ, 0.0);
}

TEST(PlantModelEnergy, FullPowerHeatsTheWaterOfEachSizeAtAPlausibleRate) {
    // Factory timing per size for the first coal: on-time and period at full power.
    struct Case {
        int kw;
        double on;
        double period;
    };
    for (const Case c :
         {Case{15, 5.2, 120}, Case{25, 4.4, 60}, Case{40, 7.3, 60}, Case{63, 5.7, 30}, Case{100, 4.5, 15}}) {
        SCOPED_TRACE(c.kw);
        PlantConfig cfg;
        cfg.powerKw = c.kw;
        InitialConditions ic;
        ic.fire = FireStart::Lit;
        ic.waterTemp = 30;
        PlantModel m(cfg, ic);
        runFeeding(m, fanAt(90), c.on, c.period, 300); // settle
        const double t0 = m.physics().waterTemp;
        const double released0 = m.ledger().releasedJ;
        runFeeding(m, fanAt(90), c.on, c.period, 600);
        const double perMinute = (m.physics().waterTemp - t0) / 10.0;
        ASSERT_LT(m.physics().waterTemp, 95.0) << "the emergency thermostat must not have cut the fan";
        EXPECT_GT(perMinute, 1.0);
        EXPECT_LT(perMinute, 6.0);
        // The feed and air of full power burn about the rated fuel heat.
        const double burnW = (m.ledger().releasedJ - released0) / 600.0;
        EXPECT_GT(burnW, 0.95 * c.kw * 1000);
        EXPECT_LT(burnW, 1.35 * c.kw * 1000);
        EXPECT_EQ(m.fire(), FireCondition::Burning);
    }
}

TEST(PlantModelFire, AStoppedBoilerStaysCold) {
    // A cold burner: fan and pumps alone, even a feed of fresh fuel, light nothing.
    InitialConditions ic;
    ic.waterTemp = 15;
    ic.roomTemp = 15;
    ic.outdoorTemp = 15;
    PlantModel m(PlantConfig{}, ic);
    BoardOutputs o = fanAt(100);
    o.heatingPump = true;
    runFeeding(m, o, 30, 600, 3600);
    EXPECT_EQ(m.fire(), FireCondition::Out);
    EXPECT_DOUBLE_EQ(m.ledger().releasedJ, 0.0);
    EXPECT_LT(m.physics().waterTemp, 15.5);
    EXPECT_LT(m.physics().fluegasTemp, 16.0);
    EXPECT_GT(m.physics().bedKg, 0.5);
}

TEST(PlantModelFire, BedBurnsOutWithoutFeedAndFlueGasFallsToTheWater) {
    InitialConditions ic;
    ic.fire = FireStart::Lit;
    ic.waterTemp = 60;
    PlantModel m(PlantConfig{}, ic);
    BoardOutputs o = fanAt(60);
    o.heatingPump = true;
    runFeeding(m, o, 5.2, 120, 1200);
    ASSERT_EQ(m.fire(), FireCondition::Burning);
    const double hotGas = m.physics().fluegasTemp;
    EXPECT_GT(hotGas, m.physics().waterTemp + 40);

    run(m, o, 1800); // no more feed
    // A thin last layer is blown cold rather than burned: a little fuel stays on the grate, dead.
    EXPECT_LT(m.physics().bedKg, 0.05);
    EXPECT_NE(m.fire(), FireCondition::Burning);
    EXPECT_NE(m.fire(), FireCondition::Smouldering);
    EXPECT_LT(m.physics().fluegasTemp, m.physics().waterTemp + 10);
}

TEST(PlantModelFire, WithoutTheFanABedSmouldersForHoursThenDies) {
    InitialConditions ic;
    ic.fire = FireStart::Lit;
    ic.waterTemp = 60;
    PlantModel m(PlantConfig{}, ic);
    runFeeding(m, fanAt(90), 5.2, 120, 900);
    BoardOutputs pumps;
    pumps.heatingPump = true;
    run(m, pumps, 3600);
    EXPECT_EQ(m.fire(), FireCondition::Smouldering) << "natural draft keeps a full bed alive an hour";
    run(m, pumps, 5 * 3600);
    EXPECT_TRUE(m.fire() == FireCondition::Out || m.fire() == FireCondition::Embers);
    EXPECT_LT(m.physics().bedKg, 0.01);
}

TEST(PlantModelFire, FreshFeedLightsOnHotEmbersButNotOnColdOnes) {
    struct Case {
        const char* name;
        double coolingSeconds; // fan off, no fuel, after the bed burned out
        bool lights;
    };
    for (const Case c : {Case{"ten minutes after", 600, true}, Case{"four hours after", 4 * 3600, false}}) {
        SCOPED_TRACE(c.name);
        InitialConditions ic;
        ic.fire = FireStart::Embers;
        ic.waterTemp = 50;
        PlantModel m(PlantConfig{}, ic);
        run(m, fanAt(30), 1200); // the embers' bed burns away
        ASSERT_LT(m.physics().bedKg, 0.05);
        run(m, BoardOutputs{}, c.coolingSeconds);

        // An ignition attempt: 30 s of feed, then the fan at half for three minutes.
        BoardOutputs feed = fanAt(50);
        feed.auger = true;
        run(m, feed, 30);
        run(m, fanAt(50), 180);
        EXPECT_EQ(m.fire() == FireCondition::Burning, c.lights);
        // What the panel's ignition watches: the flue gas well above the water, or not.
        const double rise = m.physics().fluegasTemp - m.physics().waterTemp;
        if (c.lights)
            EXPECT_GT(rise, 20.0);
        else
            EXPECT_LT(rise, 5.0);
    }
}

TEST(PlantModelFire, EmptyHopperFeedsNothing) {
    InitialConditions ic;
    ic.fire = FireStart::Lit;
    ic.hopperKg = 0.05;
    PlantModel m(PlantConfig{}, ic);
    BoardOutputs o = fanAt(50);
    o.auger = true;
    run(m, o, 60);
    EXPECT_DOUBLE_EQ(m.physics().hopperKg, 0.0);
    EXPECT_NEAR(m.physics().fedKg, 0.05, 1e-9);
    m.setHopperKg(10);
    run(m, o, 10);
    EXPECT_NEAR(m.physics().fedKg, 0.05 + 10 * m.augerFeedKgPerSecond(),
                10 * m.augerFeedKgPerSecond() * 0.15);
    EXPECT_NEAR(m.physics().augerSeconds, 70.0, 1e-9);
}

// What the screw brings varies a little, from its own random stream: the same seed gives the same feed, the
// average stays near the nominal throughput, a low hopper brings a little less, and the sensors' noise of a
// seed is what it was without any feeding.
TEST(PlantModelFire, FeedVariesWithGrainAndHopperFromItsOwnStream) {
    auto feedOf = [](std::uint64_t seed, double hopperKg) {
        PlantConfig cfg;
        cfg.seed = seed;
        InitialConditions ic;
        ic.hopperKg = hopperKg;
        PlantModel m(cfg, ic);
        BoardOutputs on;
        on.auger = true;
        double fed = 0;
        std::vector<double> pulses;
        for (int i = 0; i < 400; ++i) {
            m.setOutputs(on);
            m.step(1.0);
            m.setOutputs(BoardOutputs{});
            m.step(1.0);
            pulses.push_back(m.physics().fedKg - fed);
            fed = m.physics().fedKg;
        }
        return std::pair{pulses, m.augerFeedKgPerSecond()};
    };
    const auto [a, nominal] = feedOf(3, 150);
    EXPECT_EQ(feedOf(3, 150).first, a);
    EXPECT_NE(feedOf(4, 150).first, a);
    double sum = 0, lo = 1e9, hi = 0;
    for (double p : a) {
        sum += p;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    EXPECT_NEAR(sum / a.size(), nominal, nominal * 0.01);
    EXPECT_GT(hi - lo, nominal * 0.05) << "no variation from feed to feed";
    EXPECT_LT(hi - lo, nominal * 0.4);
    const auto [low, unused] = feedOf(3, 20); // a nearly empty hopper of the 150 kg size
    double lowSum = 0;
    for (double p : low)
        lowSum += p;
    EXPECT_LT(lowSum, sum * 0.99);

    // The sensors' noise: a refill (a draw of the feed stream) changes nothing in the samples.
    PlantModel plain(PlantConfig{}, InitialConditions{});
    PlantModel refilled(PlantConfig{}, InitialConditions{});
    refilled.setHopperKg(200);
    for (int i = 0; i < 5; ++i) {
        plain.step(1.0);
        refilled.step(1.0);
        const SensorSample x = plain.sample();
        const SensorSample y = refilled.sample();
        for (int s = 0; s < kSensorCount; ++s)
            EXPECT_EQ(x.readings[s].value, y.readings[s].value);
    }
}

TEST(PlantModelFire, InterlocksStopTheAugerAndFan) {
    struct Case {
        StatusInput input;
        bool augerStops;
        bool fanStops;
    };
    const Case cases[] = {
        {StatusInput::Fuse, true, true},        {StatusInput::EmergencyThermostat, true, true},
        {StatusInput::AugerJam, true, false},   {StatusInput::InverterOverheat, true, false},
        {StatusInput::HopperLid, false, false}, {StatusInput::ExternalStop, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(statusInputName(c.input)));
        InitialConditions ic;
        ic.fire = FireStart::Lit;
        PlantModel m(PlantConfig{}, ic);
        m.setInput(c.input, true);
        BoardOutputs o = fanAt(100);
        o.auger = true;
        run(m, o, 20);
        EXPECT_EQ(m.physics().fedKg == 0.0, c.augerStops);
        // Without the blower only natural draft burns: well under a fifth of the rated fuel heat.
        EXPECT_EQ(m.physics().heatReleaseW < 0.2 * m.ratedPowerW(), c.fanStops);
    }
}

TEST(PlantModelFire, EmergencyThermostatTripsAboveAHundredAndClosesWhenCooled) {
    InitialConditions ic;
    ic.fire = FireStart::Lit;
    ic.waterTemp = 90;
    PlantModel m(PlantConfig{}, ic);
    bool tripped = false;
    double tripTemp = 0;
    for (int i = 0; i < 3600 && !tripped; ++i) {
        runFeeding(m, fanAt(90), 5.2, 120, 1);
        tripped = (m.statusByte() & 0x02) != 0;
        tripTemp = m.physics().waterTemp;
    }
    ASSERT_TRUE(tripped);
    EXPECT_GE(tripTemp, 100.0);
    EXPECT_LT(tripTemp, 101.0);
    // Tripped, it cuts the blower: with the pumps on the water falls and it closes again.
    BoardOutputs pumps = fanAt(90);
    pumps.heatingPump = true;
    for (int i = 0; i < 6 * 3600 && (m.statusByte() & 0x02); ++i)
        run(m, pumps, 1);
    EXPECT_EQ(m.statusByte() & 0x02, 0);
    EXPECT_LE(m.physics().waterTemp, 85.0);
}

TEST(PlantModelSensors, FailuresGiveErrorCodesAndRepairsRestoreReadings) {
    PlantConfig cfg;
    cfg.valveCircuits = {CircuitKind::Floor, CircuitKind::None};
    PlantModel m(cfg, InitialConditions{});
    SensorSample s = m.sample();
    for (Sensor present :
         {Sensor::Water, Sensor::Room, Sensor::Valve1Water, Sensor::ValveAir, Sensor::Fluegas})
        EXPECT_EQ(s[present].errorCode, 0) << sensorName(present);
    // The installation has no second circuit and nothing on the twelfth input.
    EXPECT_EQ(s[Sensor::Valve2Water].errorCode, kSensorOpen);
    EXPECT_EQ(s[Sensor::Extra].errorCode, kSensorOpen);

    m.failSensor(Sensor::Water, kSensorShorted);
    m.failSensor(Sensor::Fluegas, 0x7FFF);
    m.failSensor(Sensor::Room, 12); // not an error code: stands for a missing sensor
    s = m.sample();
    EXPECT_EQ(s[Sensor::Water].errorCode, kSensorShorted);
    EXPECT_EQ(s[Sensor::Fluegas].errorCode, 0x7FFF);
    EXPECT_EQ(s[Sensor::Room].errorCode, kSensorOpen);
    m.repairSensor(Sensor::Water);
    s = m.sample();
    EXPECT_EQ(s[Sensor::Water].errorCode, 0);
    EXPECT_NEAR(s[Sensor::Water].value, 20.0, 0.5);
}

TEST(PlantModelSensors, StatusByteCarriesEachInputOnItsBit) {
    struct Case {
        StatusInput input;
        std::uint8_t bits;
    };
    const Case cases[] = {
        {StatusInput::Fuse, 0x01},
        {StatusInput::EmergencyThermostat, 0x02},
        {StatusInput::ExternalStop, 0x04},
        {StatusInput::HopperLid, 0x18},
        {StatusInput::InverterOverheat, 0x20},
        {StatusInput::AugerJam, 0x40},
        {StatusInput::MainsPhase, 0x80},
    };
    PlantModel m(PlantConfig{}, InitialConditions{});
    EXPECT_EQ(m.statusByte(), 0);
    for (const auto& c : cases) {
        m.setInput(c.input, true);
        EXPECT_EQ(m.statusByte(), c.bits) << statusInputName(c.input);
        EXPECT_EQ(m.sample().status, c.bits);
        m.setInput(c.input, false);
    }
}

TEST(PlantModelSensors, NamesRoundTrip) {
    for (int i = 0; i < kSensorCount; ++i)
        EXPECT_EQ(sensorByName(sensorName(static_cast<Sensor>(i))), static_cast<Sensor>(i));
    for (int i = 0; i < kStatusInputCount; ++i)
        EXPECT_EQ(statusInputByName(statusInputName(static_cast<StatusInput>(i))),
                  static_cast<StatusInput>(i));
    EXPECT_FALSE(sensorByName("Water"));
    EXPECT_FALSE(statusInputByName(""));
}

TEST(PlantModelSensors, SameSeedSamePlantOtherSeedOtherNoise) {
    auto trace = [](std::uint64_t seed) {
        PlantConfig cfg;
        cfg.seed = seed;
        InitialConditions ic;
        ic.fire = FireStart::Lit;
        PlantModel m(cfg, ic);
        std::vector<double> values;
        for (int i = 0; i < 50; ++i) {
            runFeeding(m, fanAt(60), 3, 60, 1);
            values.push_back(m.sample()[Sensor::Water].value);
        }
        return values;
    };
    EXPECT_EQ(trace(7), trace(7));
    EXPECT_NE(trace(7), trace(8));
    // The noise stays a sensor's noise: a fraction of a degree.
    PlantModel quiet(PlantConfig{}, InitialConditions{});
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(quiet.sample()[Sensor::Water].value, 20.0, 0.3);
}

TEST(PlantModelValves, PositionFollowsTheDriveOverTheFullStroke) {
    PlantConfig cfg;
    cfg.valveCircuits = {CircuitKind::Floor, CircuitKind::Radiator};
    cfg.valveStrokeSeconds = {120, 60};
    PlantModel m(cfg, InitialConditions{});
    BoardOutputs o;
    o.valve1Open = true;
    o.valve2Open = true;
    run(m, o, 30);
    EXPECT_NEAR(m.physics().valvePosition[0], 0.25, 1e-6);
    EXPECT_NEAR(m.physics().valvePosition[1], 0.5, 1e-6);
    run(m, o, 100); // against the end stop
    EXPECT_DOUBLE_EQ(m.physics().valvePosition[0], 1.0);
    o.valve1Open = false;
    o.valve1Close = true;
    o.valve2Open = o.valve2Close = false;
    run(m, o, 12);
    EXPECT_NEAR(m.physics().valvePosition[0], 0.9, 1e-6);
    EXPECT_DOUBLE_EQ(m.physics().valvePosition[1], 1.0);
    // Both drive bits at once pull against each other: nothing moves.
    o.valve1Open = true;
    run(m, o, 10);
    EXPECT_NEAR(m.physics().valvePosition[0], 0.9, 1e-6);
}

TEST(PlantModelValves, MixedWaterLiesBetweenSourceAndCircuitReturn) {
    PlantConfig cfg;
    cfg.valveCircuits = {CircuitKind::Floor, CircuitKind::None};
    InitialConditions ic;
    ic.waterTemp = 70;
    ic.roomTemp = 20;
    PlantModel m(cfg, ic);
    BoardOutputs o;
    run(m, o, 120);
    EXPECT_NEAR(m.physics().valveWaterTemp[0], 20.0, 0.5)
        << "a closed valve passes only the circuit's return";
    o.valve1Open = true;
    run(m, o, 45); // a quarter open
    o.valve1Open = false;
    run(m, o, 120);
    const double mixed = m.physics().valveWaterTemp[0];
    EXPECT_GT(mixed, 25.0);
    EXPECT_LT(mixed, 45.0);
    EXPECT_GT(m.physics().circuitTemp[0], 20.0);
}

TEST(PlantModelHotWater, PumpLoadsTheTankAndDrawOffEmptiesIt) {
    InitialConditions ic;
    ic.waterTemp = 80;
    ic.tankTemp = 30;
    PlantModel m(PlantConfig{}, ic);
    BoardOutputs o;
    o.dhwPump = true;
    run(m, o, 1200);
    const double loaded = m.physics().tankTemp;
    EXPECT_GT(loaded, 40.0);
    EXPECT_LT(m.physics().waterTemp, 80.0);
    m.startDrawOff(8, 600);
    run(m, BoardOutputs{}, 600);
    EXPECT_LT(m.physics().tankTemp, loaded - 10);
    EXPECT_GT(m.ledger().hotWaterUsedJ, 0);
}

TEST(PlantModelHydraulics, SeparatorCircuitFollowsItsPumps) {
    PlantConfig cfg;
    cfg.hydroSeparator = true;
    InitialConditions ic;
    ic.waterTemp = 70;
    ic.roomTemp = 20;
    PlantModel m(cfg, ic);
    BoardOutputs o;
    o.heatingPump = true; // boiler side only: the separator warms, the radiators do not
    run(m, o, 600);
    EXPECT_GT(m.physics().heatingTemp, 60.0);
    EXPECT_LT(m.physics().radiatorTemp, 25.0);
    o.circPump = true;
    run(m, o, 1200);
    EXPECT_GT(m.physics().radiatorTemp, 30.0);
    EXPECT_LT(m.physics().returnTemp, m.physics().waterTemp);
}
