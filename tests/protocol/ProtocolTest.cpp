/*
 * Tests the wire forms a panel exchanges with its clients: fault and warning words, discovery
 * datagrams, the status report, the schedule block and the framing of a byte stream. Most tests
 * encode a value, decode the bytes and compare, then feed input that is cut short or out of range
 * and expect an empty result. Where encoder and decoder could agree on the same mistake, fixed bit
 * positions or bytes are checked as well.
 */
#include "protocol/Discovery.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StateWords, FaultAndWarningBitsMoveToTheirWirePlacesAndBack) {
    struct Case {
        int internalBit;
        int wireBit; // -1: not carried
    };
    const Case faults[] = {{0, 3}, {1, 1}, {2, 7}, {3, 6}, {4, 5}, {5, 4}, {6, 0}, {7, 8}, {8, 9}, {9, -1}};
    for (const auto& c : faults) {
        // Internal fault bit 2 goes to wire bit 7, for example, so 0x04 becomes 0x80. Bit 9 has no
        // place on the wire and gives 0.
        const std::uint16_t word = protocol::faultWord(1u << c.internalBit);
        EXPECT_EQ(word, c.wireBit < 0 ? 0 : 1u << c.wireBit) << "fault bit " << c.internalBit;
        if (c.wireBit >= 0) {
            EXPECT_EQ(protocol::faultsFromWord(word), 1u << c.internalBit);
        }
    }
    const Case warnings[] = {{0, 1}, {1, 2}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, -1}};
    for (const auto& c : warnings) {
        const std::uint16_t word = protocol::warningWord(1u << c.internalBit);
        EXPECT_EQ(word, c.wireBit < 0 ? 0 : 1u << c.wireBit) << "warning bit " << c.internalBit;
        if (c.wireBit >= 0) {
            EXPECT_EQ(protocol::warningsFromWord(word), 1u << c.internalBit);
        }
    }
    EXPECT_EQ(protocol::faultsFromWord(1u << 2), 0u) << "wire fault bit 2 is always 0";
}

TEST(Discovery, AnswersOnlyRequestsMeantForThisPanel) {
    constexpr std::uint32_t serial = 77;
    struct Case {
        const char* name;
        Bytes datagram;
        bool answered;
    };
    auto req = [](std::uint8_t kind, std::uint16_t type, std::uint32_t s) {
        auto r = protocol::encodeDiscoveryRequest(type, s);
        // Overwrites the kind after encoding, so that a case can also carry 0 or the 2 that marks
        // an answer.
        r[0] = kind;
        return Bytes(r.begin(), r.end());
    };
    // The wildcards are not independent: 0xFFFF as device type is answered only together with the
    // serial 0xFFFFFFFF, not with this panel's own serial.
    const Case cases[] = {
        {"any serial", req(1, 3, 0xFFFFFFFF), true},
        {"this serial", req(1, 3, serial), true},
        {"another serial", req(1, 3, serial + 1), false},
        {"another device type", req(1, 4, serial), false},
        {"any device, any serial", req(1, 0xFFFF, 0xFFFFFFFF), true},
        {"any device, any serial, byte 0 is 0", req(0, 0xFFFF, 0xFFFFFFFF), true},
        {"any device, this serial", req(1, 0xFFFF, serial), false},
        {"an answer, not a request", req(2, 3, serial), false},
        {"eight bytes",
         [&] {
             Bytes b = req(1, 3, 0xFFFFFFFF);
             b.push_back(0);
             return b;
         }(),
         false},
        {"six bytes",
         [&] {
             Bytes b = req(1, 3, 0xFFFFFFFF);
             b.pop_back();
             return b;
         }(),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocol::discoveryWantsAnswer(c.datagram, serial), c.answered) << c.name;
    const auto answer = protocol::encodeDiscoveryAnswer(serial);
    // Kind 2, then device type 3 in two bytes and serial 77 in four, both with the low byte first.
    EXPECT_EQ(Bytes(answer.begin(), answer.end()), (Bytes{2, 3, 0, 77, 0, 0, 0}));
    EXPECT_EQ(protocol::decodeDiscoveryAnswer(answer), serial);
}

TEST(StatusReport, SurvivesTheWireWithSignedBytesNegativeTemperaturesAndErrorCodes) {
    protocol::StatusReport r;
    r.outdoorTemp = -25;
    // An error code in place of a temperature; it must arrive unchanged for isSensorError() to
    // recognise it.
    r.dhwTemp = 0x4002;
    r.waterTemp = 85;
    // Read back as an unsigned byte, -30 would become 226.
    r.WORM_CORR = {-30, 0, 30};
    r.KEEP_WORM_CORR = {-20, 1, 20};
    r.WHETH_AIR_LOW = -1;
    r.valves[1].airhCh = -50;
    r.valves[1].topen = 600;
    r.outputWord = 0x0C87;
    // 255 is the opposite case: as a signed byte it would turn into -1.
    r.curveTarget = {30, 255};
    const auto wire = protocol::encodeStatusReport(r);
    const auto back = protocol::decodeStatusReport(wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_TRUE(protocol::isSensorError(back->dhwTemp));
    EXPECT_FALSE(protocol::isSensorError(back->outdoorTemp));
    EXPECT_FALSE(protocol::decodeStatusReport(std::span(wire).first(122)));
}

TEST(ScheduleBlock, ReadsWholeBlocksAndAcceptsASwitchedOffScheduleAlone) {
    protocol::ScheduleBlock b;
    b.enable = 1;
    b.programs[2] = {{6, 9, 3, 21, 70}, {22, 2, 1, 20, 60}};
    b.weekdays = {0, 1, 2, 3, 4, 2, 2};
    const Bytes wire = protocol::encodeScheduleBlock(b);
    // The two entries of five bytes make the 10 and the weekdays the 7, 23 bytes in all.
    EXPECT_EQ(wire.size(), 2u + 4 + 10 + 7);
    EXPECT_EQ(protocol::decodeScheduleBlock(wire), b);

    Bytes cut(wire.begin(), wire.end() - 1);
    EXPECT_FALSE(protocol::decodeScheduleBlock(cut));
    // Enabled, with a count of 9 and no entries behind it.
    Bytes nine = {1, 1, 9};
    EXPECT_FALSE(protocol::decodeScheduleBlock(nine));
    // Switched off, the block may end after two bytes. It decodes, but complete stays false to
    // tell that no programs or weekdays came with it.
    const auto off = protocol::decodeScheduleBlock(Bytes{1, 0});
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->complete);
    EXPECT_FALSE(protocol::decodeScheduleBlock(Bytes{1}));
}

TEST(FrameReader, SplitsAStreamIntoFramesAndStopsAtAnOverlongHeader) {
    protocol::FrameReader reader;
    Bytes stream = protocol::encodeFrame(protocol::kind::loginReply, Bytes{0, 0, 1, 0});
    const Bytes event = protocol::encodeFrame(protocol::kind::stateEvent, Bytes(12, 7));
    stream.insert(stream.end(), event.begin(), event.end());
    // Fed byte by byte, so the reader has to keep partial headers and payloads between calls.
    for (std::uint8_t b : stream)
        reader.feed(std::span(&b, 1));
    auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, protocol::kind::loginReply);
    auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload, Bytes(12, 7));
    EXPECT_FALSE(reader.next());

    Bytes bad(6);
    // Only the header is fed. Its length of 251 is enough to break the stream, without waiting for
    // a payload.
    protocol::encodeHeader({protocol::kind::commandReply, 251}, bad);
    reader.feed(bad);
    EXPECT_FALSE(reader.next());
    // next() is empty both when more bytes are needed and when the stream is beyond use; broken()
    // tells the two apart.
    EXPECT_TRUE(reader.broken());
}

} // namespace
