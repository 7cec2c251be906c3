#pragma once

#include "runtime/Slip.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// One request of the simulated GSM module: what the owner's phone asked for.
struct GsmRequest {
    std::string name;                  // the command that made it: status, temps, set, start, ...
    std::vector<std::uint8_t> message; // type byte and data, without the checksum
};

struct GsmCommandParse {
    // A request to send, or nothing for a command that only changes the module (poll, silence).
    std::optional<GsmRequest> request;
    std::optional<std::int64_t> pollMs;    // poll: the keep-alive period, 0 = off
    std::optional<std::int64_t> silenceMs; // silence: send nothing for this long
    std::string error;                     // one line naming what is wrong; empty when parsed
};

// Parses the words after "gsm" on a command line.
GsmCommandParse parseGsmCommand(std::string_view args);
// The lines "help" adds for the module's commands.
std::string gsmCommandHelp();

// The panel's answer to a request, decoded: one JSON object on one line with "t", "gsm" (the request),
// "answer" (its bytes, null when none came), the decoded fields and a "text" for people.
std::string gsmAnswerJson(std::int64_t ms, const GsmRequest& request,
                          std::optional<std::span<const std::uint8_t>> answer);

// The GSM expansion module as the panel sees it on its second serial port: it asks, the panel answers.
// Requests typed by the owner wait in a queue and go out one at a time, each after the answer to the one
// before (or its time-out), so two never share the panel's read. Between them the module asks for the fault
// code every poll period to stay present, the way a real module watches the boiler; those answers are not
// printed, only a change between answering and not answering is. No I/O here: the server writes what
// takeRequest gives and feeds what the line brings.
class GsmModule {
public:
    struct Output {
        std::function<void(std::string_view)> answerLine; // gsmAnswerJson of an owner's request
        std::function<void(std::string_view)>
            message; // replies to commands and the panel's comings and goings
    };

    static constexpr std::int64_t kAnswerTimeoutMs = 2000;
    static constexpr std::int64_t kDefaultPollMs = 5000;
    // Requests typed faster than the panel answers wait; more than this are refused.
    static constexpr std::size_t kMaxQueued = 16;

    explicit GsmModule(Output output) : m_out(std::move(output)) {}

    // A "gsm ..." command line without its first word, at simulated time nowMs.
    void handleCommand(std::string_view args, std::int64_t nowMs);
    // Bytes from the panel.
    void handleLineBytes(std::span<const std::uint8_t> bytes, std::int64_t nowMs);
    // Time-outs, then the wire bytes of the request due now, if any.
    std::optional<std::vector<std::uint8_t>> takeRequest(std::int64_t nowMs);
    // When takeRequest next has something to do.
    std::int64_t nextEventMs() const;

    // Whether the panel answered the last request that was due an answer; nothing before the first.
    std::optional<bool> panelAnswers() const { return m_panelAnswers; }

private:
    void finish(std::int64_t nowMs, std::optional<std::span<const std::uint8_t>> answer);
    void say(std::string_view text) const {
        if (m_out.message)
            m_out.message(text);
    }

    Output m_out;
    std::deque<GsmRequest> m_queue;
    std::optional<GsmRequest> m_inFlight;
    bool m_inFlightIsPoll = false;
    std::int64_t m_answerDueMs = 0;
    std::int64_t m_pollMs = kDefaultPollMs;
    std::int64_t m_nextPollMs = 0;
    std::int64_t m_silentUntilMs = 0;
    std::optional<bool> m_panelAnswers;
    runtime::SlipDecoder m_decoder;
};

} // namespace sim
