/*
 * Checks the pure conversions between the expansion module's wire format and the panel's values.
 * One group cuts a request out of a raw chunk of received bytes, both from hand-written chunks and
 * from what the SLIP encoder produces, so that decoder and encoder are held to the same framing
 * and checksum. The other turns fault bits, warning bits, burn states and temperatures into the
 * codes the module receives. No test needs a port, a thread or state from another test.
 */
#include "expansion/ExpansionFrames.h"

#include "runtime/PlantState.h"
#include "runtime/Slip.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace expansion {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace runtime;

// No request and an empty message both come out as empty bytes, which lets the tables below write
// "no request" as {}.
Bytes messageOf(const std::optional<RequestMessage>& m) {
    return m ? Bytes(m->data().begin(), m->data().end()) : Bytes{};
}

TEST(ParseRequestChunkTest, FindsTheFirstGoodFrameOnly) {
    struct Case {
        const char* name;
        Bytes chunk;
        Bytes message; // empty: no request
    };
    // The byte before the closing delimiter is the sum of the unescaped message bytes modulo 256:
    // 0x05 + 0x02 + 0xC0 + 0xDB = 0x1A2, sent as 0xA2. A lone 0x00 is thus a correct checksum of
    // nothing, yet still no request. A single 0xC0 may both end a dropped frame and open the next
    // one.
    const Case cases[] = {
        {"as the module frames it", {0xC0, 0xC0, 0x03, 0x03, 0xC0, 0xC0}, {0x03}},
        {"one delimiter each side", {0xC0, 0x01, 0x01, 0xC0}, {0x01}},
        {"noise before the frame", {0x55, 0x00, 0xC0, 0x07, 0x07, 0xC0}, {0x07}},
        {"escaped data", {0xC0, 0x05, 0x02, 0xDB, 0xDC, 0xDB, 0xDD, 0xA2, 0xC0}, {0x05, 0x02, 0xC0, 0xDB}},
        {"two frames: the first", {0xC0, 0x04, 0x04, 0xC0, 0xC0, 0x06, 0x06, 0xC0}, {0x04}},
        {"bad checksum", {0xC0, 0x03, 0x04, 0xC0}, {}},
        {"no closing delimiter", {0xC0, 0x03, 0x03}, {}},
        {"no frame at all", {0x03, 0x03}, {}},
        {"only the checksum", {0xC0, 0x00, 0xC0}, {}},
        {"empty", {}, {}},
        {"broken escape drops the frame", {0xC0, 0x03, 0xDB, 0x41, 0x03, 0xC0}, {}},
        {"broken escape, then a good frame", {0xC0, 0x03, 0xDB, 0x41, 0xC0, 0x01, 0x01, 0xC0}, {0x01}},
        {"double escape drops the frame", {0xC0, 0x03, 0xDB, 0xDB, 0xDC, 0x03, 0xC0}, {}},
        {"sixteen bytes",
         {0xC0, 0xC0, 0x05, 0x1F, 101, 70, 80, 21, 20, 0x48, 0xC0, 0xC0, 0, 0, 0, 0},
         {0x05, 0x1F, 101, 70, 80, 21, 20}},
        {"seventeen bytes are no request",
         {0xC0, 0x01, 0x01, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf(parseRequestChunk(c.chunk)), c.message);
    }
}

TEST(ParseRequestChunkTest, ReadsWhatTheSlipEncoderWrites) {
    for (const Bytes& message :
         {Bytes{0x01}, Bytes{0x05, 0x06, 70, 95}, Bytes{0x05, 0x01, 0xC0}, Bytes{0x05, 0x01, 0xDB}}) {
        // The buffer gets the worst-case size first, because 0xC0 and 0xDB each take two bytes on
        // the wire, and is then cut to the length actually written.
        Bytes wire(slip::encodedCapacity(message.size()));
        wire.resize(slip::encode(message, wire));
        EXPECT_EQ(messageOf(parseRequestChunk(wire)), message);
    }
}

TEST(ExpansionCodesTest, FaultCodeTakesTheFirstFaultInOrder) {
    struct Case {
        std::uint32_t faults;
        std::uint8_t code;
    };
    // The precedence does not follow the numbers: 110 wins over 105, and 105 wins over 108.
    // Without a fault that has a code the answer is 2.
    const Case cases[] = {
        {0, 2},
        {kFaultEmergencyThermostat, 109},
        {kFaultAugerJammed, 110},
        {kFaultOverheat, 105},
        {kFaultWaterSensor, 106},
        {kFaultFluegasSensor, 107},
        {kFaultFuse, 108},
        {kFaultHeatingSensorSeparator, 112},
        {kFaultRoomSensorSeparator, 113},
        {kFaultInverterOverheat, 2}, // the module has no code for it
        {kFaultFuse | kFaultEmergencyThermostat, 109},
        {kFaultFuse | kFaultOverheat, 105},
        {kFaultRoomSensorSeparator | kFaultHeatingSensorSeparator, 112},
        {kFaultFuse | kFaultRoomSensorSeparator, 108},
        {kFaultAugerJammed | kFaultOverheat | kFaultWaterSensor, 110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultCode(c.faults), c.code) << "faults 0x" << std::hex << c.faults;
}

TEST(ExpansionCodesTest, StateCodeRules) {
    struct Case {
        const char* name;
        std::uint32_t faults;
        std::uint32_t warnings;
        std::int32_t burnMode;
        std::int32_t burnState;
        std::uint8_t code;
    };
    // The rules apply from the top: a fault gives its own code, then the fire-out warning gives
    // 103, then burn mode 2 while burning gives 104. After that the burn state alone decides
    // between 101 and 102.
    const Case cases[] = {
        {"fault first", kFaultOverheat, kWarnFireOut, 2, kStateBurning, 105},
        {"non-stopping fault too", kFaultRoomSensorSeparator, 0, 0, kStateBurning, 113},
        {"fire out", 0, kWarnFireOut, 2, kStateStop, 103},
        {"other warnings do not count", 0, kWarnFluegasHot | kWarnWaterCold, 0, kStateStop, 102},
        {"manual firing", 0, 0, 2, kStateBurning, 104},
        {"ignition", 0, 0, 0, kStateIgnition, 101},
        {"burning", 0, 0, 0, kStateBurning, 101},
        {"revive", 0, 0, 1, kStateRevive, 101},
        {"pause", 0, 0, 0, kStatePause, 101},
        {"stopped", 0, 0, 0, kStateStop, 102},
        {"manual light-up", 0, 0, 0, kStateManualLightUp, 102},
        {"fuel loading", 0, 0, 0, kStateFuelLoading, 102},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateCode(c.faults, c.warnings, c.burnMode, c.burnState), c.code) << c.name;
}

TEST(ExpansionCodesTest, WarningByteAndTemperatureWords) {
    EXPECT_EQ(warningByte(0), 0);
    EXPECT_EQ(warningByte(kWarnFireOut), 2);
    // The three warnings add up as 2 + 4 + 8. The sensor and mains warnings in the next check add
    // nothing, which leaves 8.
    EXPECT_EQ(warningByte(kWarnFireOut | kWarnFluegasHot | kWarnWaterCold), 14);
    EXPECT_EQ(warningByte(kWarnDhwSensor | kWarnMainsPhase | kWarnWaterCold), 8);

    EXPECT_EQ(temperatureWord(75), 75);
    // Two's complement in 16 bits: 65536 - 20 = 65516 = 0xFFEC.
    EXPECT_EQ(temperatureWord(-20), 0xFFEC);
    EXPECT_EQ(temperatureWord(0x3FFF), 0x3FFF);
    // Values from 0x4000 up are sensor codes, not degrees, and they collapse into one word. 0xFFFF
    // is the positive value 65535 here, not -1.
    for (const std::int32_t code : {0x4000, 0x4001, 0x4002, 0xFFFF})
        EXPECT_EQ(temperatureWord(code), kFailedSensorWord) << code;
}

} // namespace
} // namespace expansion
