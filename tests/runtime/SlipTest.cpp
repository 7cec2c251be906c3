/*
 * Checks the link framing in both directions. A frame on the wire is two 0xC0 delimiters, the
 * data, a one-byte sum of the data and two more delimiters, with 0xC0 and 0xDB escaped in between.
 * The decoder takes one byte at a time and hands out a frame when a closing delimiter arrives and
 * the sum fits; it keeps its state between calls, so the tests can stop in mid-frame or run many
 * frames through one decoder.
 */
#include "runtime/Slip.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace runtime {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The buffer gets the worst-case size first, because the encoder refuses less, and is then cut to
// the length actually written.
Bytes encoded(const Bytes& data) {
    Bytes out(slip::encodedCapacity(data.size()));
    out.resize(slip::encode(data, out));
    return out;
}

std::vector<Bytes> decodeAll(SlipDecoder& d, const Bytes& wire) {
    std::vector<Bytes> frames;
    for (const std::uint8_t b : wire)
        if (auto frame = d.feed(b))
            frames.emplace_back(frame->begin(), frame->end());
    return frames;
}

TEST(SlipTest, EncodesWithDoubleDelimitersAndEscapes) {
    struct Case {
        const char* name;
        Bytes data;
        Bytes wire;
    };
    // The sum is taken over the unescaped data, modulo 256, and then escaped like a data byte:
    // 0xC0 + 0xDB + 0x10 = 0x1AB gives 0xAB, and 0xFF + 0x02 = 0x101 gives 0x01.
    const Case cases[] = {
        {"plain", {0x01, 0x02, 0x03}, {0xC0, 0xC0, 0x01, 0x02, 0x03, 0x06, 0xC0, 0xC0}},
        {"empty", {}, {0xC0, 0xC0, 0x00, 0xC0, 0xC0}},
        {"data 0xC0 and 0xDB",
         {0xC0, 0xDB, 0x10},
         {0xC0, 0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0x10, 0xAB, 0xC0, 0xC0}},
        {"checksum 0xDB", {0xDA, 0x01}, {0xC0, 0xC0, 0xDA, 0x01, 0xDB, 0xDD, 0xC0, 0xC0}},
        {"checksum 0xC0", {0x60, 0x60}, {0xC0, 0xC0, 0x60, 0x60, 0xDB, 0xDC, 0xC0, 0xC0}},
        {"sum wraps", {0xFF, 0x02}, {0xC0, 0xC0, 0xFF, 0x02, 0x01, 0xC0, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.data), c.wire);
    }
}

TEST(SlipTest, EncoderRefusesABufferThatCouldBeTooSmall) {
    const Bytes data(8, 0x11);
    // Eight bytes of 0x11 would need just 13 bytes on the wire, yet 21 are refused: the check goes
    // by the worst case, 2 * (8 + 1) escaped bytes plus 4 delimiters = 22. The 0xEE fill shows
    // that a refusal writes nothing.
    Bytes out(slip::encodedCapacity(8) - 1, 0xEE);
    EXPECT_EQ(slip::encode(data, out), 0u);
    EXPECT_EQ(out, Bytes(out.size(), 0xEE));
    // A command frame of 8 bytes fits the link's 22-byte buffer whatever its bytes.
    EXPECT_EQ(slip::encodedCapacity(8), 22u);
}

TEST(SlipTest, DecodesTheStreamAsTheFramingRulesSay) {
    struct Case {
        const char* name;
        Bytes wire;
        std::vector<Bytes> frames;
    };
    // In the three broken-escape cases the sum would fit if the bad escape were simply skipped: 01
    // DB 01 02 would read as 01 01 with sum 02. They therefore prove that the escape itself drops
    // the frame, not the checksum.
    const std::vector<Case> cases = {
        {"plain frame", {0xC0, 0xC0, 0x01, 0x02, 0x03, 0x06, 0xC0, 0xC0}, {{0x01, 0x02, 0x03}}},
        {"escaped data", {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0x10, 0xAB, 0xC0}, {{0xC0, 0xDB, 0x10}}},
        {"escaped checksum", {0xC0, 0xDA, 0x01, 0xDB, 0xDD, 0xC0}, {{0xDA, 0x01}}},
        {"repeated delimiters give no empty frames",
         {0xC0, 0xC0, 0xC0, 0x05, 0x05, 0xC0, 0xC0, 0xC0, 0xC0, 0x07, 0x07, 0xC0, 0xC0},
         {{0x05}, {0x07}}},
        {"bad checksum", {0xC0, 0x01, 0x02, 0x04, 0xC0}, {}},
        {"noise before a frame is ignored", {0x11, 0xDB, 0x22, 0xC0, 0x01, 0x01, 0xC0}, {{0x01}}},
        {"escape before a plain byte drops the frame",
         {0xC0, 0x01, 0xDB, 0x01, 0x02, 0xC0, 0xC0, 0x03, 0x03, 0xC0},
         {{0x03}}},
        {"double escape drops the frame",
         {0xC0, 0x01, 0xDB, 0xDB, 0xDC, 0xC1, 0xC0, 0xC0, 0x03, 0x03, 0xC0},
         {{0x03}}},
        {"escape cut by a delimiter drops the frame",
         {0xC0, 0x00, 0xDB, 0xC0, 0xC0, 0x03, 0x03, 0xC0},
         {{0x03}}},
        // After a closing delimiter the decoder is idle: a frame needs its own opening delimiter.
        {"single delimiters between frames",
         {0xC0, 0x01, 0x01, 0xC0, 0x02, 0x02, 0xC0, 0xC0, 0x04, 0x04, 0xC0},
         {{0x01}, {0x04}}},
        {"a lone checksum is an empty frame", {0xC0, 0x00, 0xC0}, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlipDecoder d;
        EXPECT_EQ(decodeAll(d, c.wire), c.frames);
    }
}

TEST(SlipTest, FramesBeyondThirtySixBytesAreDroppedAndTheNextOneStillDecodes) {
    for (const std::size_t dataBytes : {35u, 36u, 60u}) {
        SCOPED_TRACE(dataBytes);
        Bytes data(dataBytes);
        for (std::size_t i = 0; i < dataBytes; ++i)
            data[i] = static_cast<std::uint8_t>(0xBE + i); // includes 0xC0 and 0xDB, escaped on the wire
        Bytes wire = encoded(data);
        const Bytes next = {0x42};
        const Bytes tail = encoded(next);
        wire.insert(wire.end(), tail.begin(), tail.end());
        SlipDecoder d;
        const auto frames = decodeAll(d, wire);
        // The limit counts unescaped bytes including the checksum: 35 data bytes make 36 and pass,
        // 36 make 37 and are dropped. Escapes do not count, as the 35-byte data holds both 0xC0
        // and 0xDB and is longer on the wire.
        if (dataBytes + 1 <= SlipDecoder::kMaxFrameBytes)
            EXPECT_EQ(frames, (std::vector<Bytes>{data, next}));
        else
            EXPECT_EQ(frames, (std::vector<Bytes>{next}));
    }
}

TEST(SlipTest, ResetDropsAPartialFrame) {
    SlipDecoder d;
    decodeAll(d, {0xC0, 0x01, 0x02});
    d.reset();
    // Without the reset these bytes would close a frame 01 02 03 06.
    EXPECT_TRUE(decodeAll(d, {0x03, 0x06, 0xC0}).empty());
    EXPECT_EQ(decodeAll(d, {0xC0, 0x09, 0x09, 0xC0}), (std::vector<Bytes>{{0x09}}));
}

TEST(SlipTest, EveryEncodedFrameDecodesToItsData) {
    std::mt19937 rng(1977);
    SlipDecoder d;
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to one below the limit, which leaves room for the checksum.
        Bytes data(rng() % SlipDecoder::kMaxFrameBytes);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng() % 4 == 0 ? (rng() % 2 ? 0xC0 : 0xDB) : rng());
        ASSERT_EQ(decodeAll(d, encoded(data)), std::vector<Bytes>{data}) << "round " << round;
    }
}

} // namespace
} // namespace runtime
