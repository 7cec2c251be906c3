/*
 * Tests the simulated GSM module without a serial line: typed commands are parsed into request
 * messages, and answers are decoded into JSON lines. The fixture drives a whole module by passing
 * in the time, so nothing here waits. Requests come out of takeRequest as SLIP frames, answers go
 * in through handleLineBytes, and two callbacks collect the printed lines and the messages. Each
 * test's time stamps must therefore run forwards.
 */
#include "sim/GsmModule.h"

#include "runtime/Slip.h"
#include "sim/StatusJson.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GsmCommandTest, RequestsTheOwnerCanType) {
    struct Case {
        const char* line;
        Bytes message;
    };
    // The first byte names the request. For 5, the second byte holds flags and one value follows
    // for each flag: 0x01 command, 0x02 power, 0x04 water, 0x08 air, 0x10 thermostat. Power 70
    // with water 80 gives 0x02 + 0x04 = 0x06, then 70 and 80. Start, stop and thermostat are short
    // forms of the same request.
    const Case cases[] = {
        {"status", {1}},
        {"temps", {3}},
        {"settings", {4}},
        {"numbers", {6}},
        {"state", {7}},
        {"start", {5, 0x01, 101}},
        {"stop", {5, 0x01, 100}},
        {"thermostat on", {5, 0x10, 20}},
        {"thermostat off", {5, 0x10, 0}},
        {"set power 70 water 80", {5, 0x06, 70, 80}},
        // Fields go out in the order of their flag bits, whatever order they were typed in.
        {"set thermostat on air 21 command stop power 55 water 60", {5, 0x1F, 100, 55, 60, 21, 20}},
        {"set power 40", {5, 0x02, 40}}, // out of range for the panel, but the module may ask
        {"set command 7", {5, 0x01, 7}},
        {"raw 5 0x02", {5, 2}},
        {"  temps  ", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const GsmCommandParse p = parseGsmCommand(c.line);
        ASSERT_TRUE(p.error.empty()) << p.error;
        ASSERT_TRUE(p.request);
        EXPECT_EQ(p.request->message, c.message);
    }
}

// Poll and silence change the module itself, so they yield a duration in milliseconds and no
// message for the panel; a poll time of 0 means off.
TEST(GsmCommandTest, ModuleSettingsAndErrors) {
    EXPECT_EQ(parseGsmCommand("poll off").pollMs, 0);
    EXPECT_EQ(parseGsmCommand("poll 2s").pollMs, 2000);
    EXPECT_EQ(parseGsmCommand("silence 30s").silenceMs, 30000);
    EXPECT_FALSE(parseGsmCommand("silence 30s").request);

    // A value must fit in one byte, so 256, -1 and raw 300 are refused, and a field may be given
    // only once. Every refusal carries an error and no request.
    for (const char* bad :
         {"", "dance", "temps now", "set", "set power", "set power 256", "set power -1",
          "set power 70 power 80", "set colour 3", "set thermostat maybe", "thermostat", "raw", "raw 300",
          "raw 1 2 3 4 5 6 7 8 9 10 11 12 13", "poll", "poll 10ms", "silence", "silence 0"}) {
        const GsmCommandParse p = parseGsmCommand(bad);
        EXPECT_FALSE(p.error.empty()) << "'" << bad << "'";
        EXPECT_TRUE(p.error.starts_with("gsm: ")) << p.error;
        EXPECT_FALSE(p.request) << bad;
    }
}

TEST(GsmAnswerTest, DecodesEachAnswerByItsRequest) {
    struct Case {
        const char* command;
        Bytes answer;
        const char* key;
        double value;
        const char* text;
    };
    // An answer does not say what it answers, so the request decides how its bytes are read.
    // Temperatures are signed 16-bit values with the low byte first: EC FF is 0xFFEC, which is
    // -20, and 2C 01 is 0x012C, which is 300. The pair BC 7F stands for a failed sensor and is
    // shown as dashes.
    const Case cases[] = {
        {"status", {108, 6}, "fault", 108, "fault 108 (fuse), warnings: fire out, flue gas hot"},
        {"temps",
         {70, 0, 0xBC, 0x7F, 0xEC, 0xFF, 0x2C, 0x01},
         "outdoor",
         -20,
         "water 70 room -- outdoor -20 flue 300 C"},
        {"settings", {100, 75, 30}, "waterTarget", 75, "power 100% water 75 C air 30 C"},
        {"set power 70 water 95", {2}, "result", 2, "power stored"},
        {"set power 40", {0}, "result", 0, "nothing changed"},
        {"state", {104, 0xFF}, "state", 104, "state 104 (manual firing)"},
        {"raw 9", {1, 2}, "t", 1.5, "answer 01 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto p = parseGsmCommand(c.command);
        ASSERT_TRUE(p.request);
        // The time goes in as milliseconds and comes out in seconds, 1500 as 1.5; the raw request
        // checks it because its answer has no named fields.
        const std::string line = gsmAnswerJson(1500, *p.request, std::span<const std::uint8_t>(c.answer));
        EXPECT_EQ(jsonNumber(line, c.key), c.value) << line;
        EXPECT_EQ(jsonString(line, "text"), c.text);
        EXPECT_EQ(jsonString(line, "gsm"), p.request->name);
    }
    const auto temps = parseGsmCommand("temps");
    const std::string failed = gsmAnswerJson(0, *temps.request, Bytes{70, 0, 0xBC, 0x7F, 0, 0, 0, 0});
    EXPECT_FALSE(jsonNumber(failed, "room")) << "a failed sensor is null: " << failed;
    // An empty optional means the time-out passed, which has to stay distinct from an answer that
    // has bytes.
    const std::string none = gsmAnswerJson(0, *temps.request, std::nullopt);
    EXPECT_EQ(jsonString(none, "text"), "no answer");
    EXPECT_NE(none.find("\"answer\":null"), std::string::npos);
}

// The module without I/O: what it sends when, and what it prints.
class GsmModuleFixture : public ::testing::Test {
protected:
    // The callbacks write to the two vectors declared below, which are constructed after the
    // module, so the module must not call them from its constructor.
    GsmModule gsm{{[this](std::string_view l) { lines.emplace_back(l); },
                   [this](std::string_view m) { messages.emplace_back(m); }}};
    std::vector<std::string> lines;
    std::vector<std::string> messages;

    // The message of the request due at ms, or nothing.
    std::optional<Bytes> sent(std::int64_t ms) {
        // Asking for a request also moves the module's clock: a call that returns nothing can
        // still expire the pending request and print a message.
        const auto wire = gsm.takeRequest(ms);
        if (!wire)
            return std::nullopt;
        runtime::SlipDecoder d;
        for (const std::uint8_t b : *wire)
            if (auto f = d.feed(b))
                return Bytes(f->begin(), f->end());
        // Bytes that hold no complete frame give an empty message, which differs from nothing
        // being sent and so fails the comparison.
        return Bytes{};
    }
    void answer(const Bytes& data, std::int64_t ms) {
        // The buffer starts at the largest size the encoding can need and is then cut to the
        // length actually written.
        Bytes wire(runtime::slip::encodedCapacity(data.size()));
        wire.resize(runtime::slip::encode(data, wire));
        gsm.handleLineBytes(wire, ms);
    }
};

TEST_F(GsmModuleFixture, PollsToStayPresentAndPrintsOnlyTheOwnersAnswers) {
    EXPECT_EQ(sent(0), Bytes{1}) << "a status request at once";
    EXPECT_FALSE(sent(GsmModule::kAnswerTimeoutMs));
    EXPECT_TRUE(messages.empty()) << "a panel that has not started yet is no news";
    EXPECT_EQ(sent(5000), Bytes{1});
    EXPECT_FALSE(sent(5100)) << "one request at a time";
    answer({2, 0}, 5150);
    EXPECT_TRUE(lines.empty()) << "poll answers are not printed";
    EXPECT_EQ(messages, std::vector<std::string>{"gsm: the panel answers"});
    EXPECT_FALSE(sent(9999));
    // Polls are spaced from the last sending, not from the answer: sent at 5000 and answered at
    // 5150, the next is due at 10000.
    EXPECT_EQ(gsm.nextEventMs(), 10000);
    EXPECT_EQ(sent(10000), Bytes{1});

    // Nobody answers: after the time-out the module says so, once.
    EXPECT_FALSE(sent(10000 + GsmModule::kAnswerTimeoutMs - 1));
    // The request expires exactly at the limit, one millisecond after the check above. This call
    // sends nothing but triggers the message.
    EXPECT_FALSE(sent(10000 + GsmModule::kAnswerTimeoutMs));
    EXPECT_EQ(messages.back(), "gsm: the panel does not answer");
    EXPECT_EQ(sent(15000), Bytes{1});
    EXPECT_FALSE(sent(17000));
    // Two messages in all, one when the panel first answered and one when it fell silent; the
    // later unanswered poll must not repeat the second.
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(GsmModuleFixture, OwnersRequestsGoOutOneAfterTheOther) {
    // With polling off, only the owner's requests can appear, so the order of the three below is
    // exact.
    gsm.handleCommand("poll off", 0);
    EXPECT_FALSE(sent(0));
    gsm.handleCommand("temps", 10);
    gsm.handleCommand("set water 80", 10);
    gsm.handleCommand("raw 9", 10);
    EXPECT_EQ(sent(10), Bytes{3});
    EXPECT_FALSE(sent(20)) << "the second waits for the first answer";
    answer({60, 0, 18, 0, 5, 0, 90, 0}, 30);
    EXPECT_EQ(sent(30), (Bytes{5, 0x04, 80}));
    answer({4}, 40);
    EXPECT_EQ(sent(40), Bytes{9});
    EXPECT_FALSE(sent(40 + GsmModule::kAnswerTimeoutMs - 1));
    EXPECT_FALSE(sent(40 + GsmModule::kAnswerTimeoutMs));
    // Each owner's request leaves one line, the unanswered one included; the assertion also guards
    // the indexing that follows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(jsonString(lines[0], "text"), "water 60 room 18 outdoor 5 flue 90 C");
    EXPECT_EQ(jsonString(lines[1], "text"), "water stored");
    EXPECT_EQ(jsonString(lines[2], "text"), "no answer");
    EXPECT_EQ(messages, std::vector<std::string>{"gsm: the panel answers"})
        << "an unknown request left unanswered says nothing about the panel";

    // The last request was closed by its time-out, so these bytes match no pending request and
    // must not produce a line.
    answer({1}, 5000);
    EXPECT_EQ(lines.size(), 3u) << "a late answer belongs to nobody";
    gsm.handleCommand("frobnicate", 5000);
    EXPECT_TRUE(messages.back().starts_with("gsm: unknown request"));
}

TEST_F(GsmModuleFixture, SilenceHoldsEverythingBack) {
    EXPECT_EQ(sent(0), Bytes{1});
    answer({2, 0}, 10);
    gsm.handleCommand("silence 30s", 1000);
    gsm.handleCommand("state", 1000);
    // Silence begins at 1000 and lasts 30,000 ms, so the loop's last try is at 30000 and the first
    // sending is allowed at 31000. The state request is held meanwhile, not dropped.
    for (std::int64_t t = 1000; t < 31000; t += 1000)
        EXPECT_FALSE(sent(t)) << t;
    EXPECT_EQ(gsm.nextEventMs(), 31000);
    EXPECT_EQ(sent(31000), Bytes{7}) << "the waiting request first";
    answer({102, 0xFF}, 31010);
    EXPECT_EQ(sent(31010 + GsmModule::kDefaultPollMs), Bytes{1});
}

TEST_F(GsmModuleFixture, QueueIsBounded) {
    gsm.handleCommand("poll off", 0);
    // Nothing is taken out between the commands, so all of them pile up and the one beyond the
    // limit is turned away with a message.
    for (std::size_t i = 0; i < GsmModule::kMaxQueued + 1; ++i)
        gsm.handleCommand("status", 0);
    EXPECT_EQ(messages.back(), "gsm: too many requests waiting; ignored");
}

} // namespace
} // namespace sim
