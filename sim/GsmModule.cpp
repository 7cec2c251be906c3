/*
 * Plays the GSM module's side of its serial line: typed commands become request messages, and the
 * panel's answers become JSON lines. parseGsmCommand turns text into a request, a poll period or a
 * silence without touching the module, and handleCommand then applies the result or queues the
 * request. takeRequest puts one request at a time in flight; finish closes it, either with the
 * frame that handleLineBytes received or with nothing after the time-out. Time-outs are noticed in
 * takeRequest alone, so the caller must keep calling it, and nextEventMs says when that is next
 * worthwhile. An answer is decoded by the type byte of the request in flight.
 */
#include "sim/GsmModule.h"

#include "sim/JsonWriter.h"
#include "sim/WorldCommand.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace sim {

namespace {

// The request types and the fields of a change request, as the panel reads them.
constexpr std::uint8_t kFaults = 1, kTemperatures = 3, kSetpoints = 4, kChange = 5, kNumbers = 6, kState = 7;

// One field of a change request: the word typed for it and its bit in the flags byte.
struct ChangeField {
    const char* key;
    std::uint8_t bit;
};
// The order matters twice: it is the order of the value bytes in the message, and an entry's index
// is its slot in the five-element values array of parseGsmCommand.
constexpr ChangeField kChangeFields[] = {
    {"command", 0x01}, {"power", 0x02}, {"water", 0x04}, {"air", 0x08}, {"thermostat", 0x10},
};

// The range is given to parseWhole so that the cast to a byte loses nothing.
std::optional<std::uint8_t> parseByte(std::string_view text) {
    const auto value = parseWhole(text, 0, 255);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// The words are tied to their key, and whatever is not one of them is tried as a number. So
// "command start" and "command 101" give the same byte, while "power on" gives nothing.
std::optional<std::uint8_t> fieldValue(std::string_view key, std::string_view text) {
    if (key == "command") {
        if (text == "start")
            return std::uint8_t{101};
        if (text == "stop")
            return std::uint8_t{100};
    } else if (key == "thermostat") {
        if (text == "on")
            return std::uint8_t{20};
        if (text == "off")
            return std::uint8_t{0};
    }
    return parseByte(text);
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// handleCommand looks at error before anything else, so a failed parse must leave it non-empty;
// the prefix ensures that.
GsmCommandParse fail(std::string text) {
    GsmCommandParse p;
    p.error = "gsm: " + std::move(text);
    return p;
}

GsmCommandParse request(std::string name, std::vector<std::uint8_t> message) {
    GsmCommandParse p;
    p.request = GsmRequest{std::move(name), std::move(message)};
    return p;
}

const char* faultName(int code) {
    switch (code) {
    case 2:
        return "no fault";
    case 105:
        return "boiler overheated";
    case 106:
        return "water sensor";
    case 107:
        return "flue-gas sensor";
    case 108:
        return "fuse";
    case 109:
        return "emergency thermostat";
    case 110:
        return "auger jammed";
    case 112:
        return "heating sensor";
    case 113:
        return "room sensor";
    default:
        return "unknown";
    }
}

// A state code outside 101 to 104 is looked up among the faults, so state 105 reads "boiler
// overheated" and an unlisted one "unknown".
const char* stateName(int code) {
    switch (code) {
    case 101:
        return "burning";
    case 102:
        return "stopped";
    case 103:
        return "fire out";
    case 104:
        return "manual firing";
    default:
        return faultName(code);
    }
}

// The words from 0x4000 to 0x7FFF are sensor errors, not temperatures, and give "--". From 0x8000
// up they are negative numbers in two's complement: 0xFFFB gives -5.
std::string temperatureText(std::uint16_t word) {
    if (word >= 0x4000 && word < 0x8000)
        return "--";
    return std::to_string(static_cast<std::int16_t>(word));
}

// Decodes an answer by the type of the request it answers; the fields go into j, the return is the text.
std::string decodeAnswer(std::uint8_t type, std::span<const std::uint8_t> a, JsonWriter& j) {
    // Checked before a case writes to j, so an answer that is too short leaves no half-filled
    // fields and ends in the hex text below. Bytes beyond the needed ones are ignored.
    const auto need = [&](std::size_t n) { return a.size() >= n; };
    switch (type) {
    case kFaults:
        if (!need(2))
            break;
        {
            j.integer("fault", a[0]);
            j.integer("warnings", a[1]);
            std::string text = "fault " + std::to_string(a[0]) + " (" + faultName(a[0]) + "), warnings:";
            const char* names[] = {"fire out", "flue gas hot", "water cold"};
            bool any = false;
            for (int bit = 0; bit < 3; ++bit) {
                // The named warnings start at bit 1: 0x0A gives "fire out, water cold". Bit 0 has
                // no name here and shows only in the number.
                if (a[1] & (2 << bit)) {
                    text += std::string(any ? ", " : " ") + names[bit];
                    any = true;
                }
            }
            return text + (any ? "" : " none");
        }
    case kTemperatures:
        if (!need(8))
            break;
        {
            const char* keys[] = {"water", "room", "outdoor", "flue"};
            std::string text;
            for (int i = 0; i < 4; ++i) {
                // The low byte comes first: 0x2C 0x01 is 0x012C, or 300.
                const auto word = static_cast<std::uint16_t>(a[2 * i] | (a[2 * i + 1] << 8));
                const std::string t = temperatureText(word);
                // A failed sensor becomes a JSON null, so that the field stays present and is not
                // mistaken for a number.
                j.raw(keys[i], t == "--" ? "null" : t);
                text += std::string(i ? " " : "") + keys[i] + " " + t;
            }
            return text + " C";
        }
    case kSetpoints:
        if (!need(3))
            break;
        j.integer("power", a[0]);
        j.integer("waterTarget", a[1]);
        j.integer("airTarget", a[2]);
        return "power " + std::to_string(a[0]) + "% water " + std::to_string(a[1]) + " C air " +
               std::to_string(a[2]) + " C";
    case kChange:
        if (!need(1))
            break;
        {
            j.integer("result", a[0]);
            // The bits follow the order of kChangeFields, so 0x06 reads "power stored, water
            // stored".
            const char* names[] = {"start/stop accepted", "power stored", "water stored", "air stored",
                                   "thermostat set"};
            std::string text;
            for (int bit = 0; bit < 5; ++bit)
                if (a[0] & (1 << bit))
                    text += std::string(text.empty() ? "" : ", ") + names[bit];
            return text.empty() ? "nothing changed" : text;
        }
    case kNumbers:
        if (!need(1))
            break;
        j.raw("numbersAllowed", a[0] == 100 ? "true" : "false");
        return a[0] == 100 ? "phone numbers allowed" : "phone numbers not allowed";
    case kState:
        if (!need(1))
            break;
        j.integer("state", a[0]);
        return "state " + std::to_string(a[0]) + " (" + stateName(a[0]) + ")";
    default:
        break;
    }
    // Reached by an unknown type, as "gsm raw" can send, and by an answer shorter than its type
    // needs.
    std::string hex;
    for (const std::uint8_t b : a) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%02x", hex.empty() ? "" : " ", b);
        hex += buf;
    }
    return "answer " + hex;
}

} // namespace

// Takes the text after "gsm". The result carries either an error or one of a request, a poll
// period and a silence.
GsmCommandParse parseGsmCommand(std::string_view args) {
    const auto w = splitWords(args);
    if (w.empty())
        return fail("a request is needed (type help)");
    const std::string_view verb = w[0];
    const auto noMore = [&](std::size_t n) { return w.size() == n; };
    // The verbs without arguments are checked together here, which is why their branches below do
    // not look at the word count.
    if ((verb == "status" || verb == "temps" || verb == "settings" || verb == "numbers" || verb == "state" ||
         verb == "start" || verb == "stop") &&
        !noMore(1))
        return fail(std::string(verb) + " takes nothing more");
    if (verb == "status")
        return request("status", {kFaults});
    if (verb == "temps")
        return request("temps", {kTemperatures});
    if (verb == "settings")
        return request("settings", {kSetpoints});
    if (verb == "numbers")
        return request("numbers", {kNumbers});
    if (verb == "state")
        return request("state", {kState});
    // The short form of "set command start": type, flags with the command bit alone, then the one
    // value.
    if (verb == "start")
        return request("start", {kChange, 0x01, 101});
    if (verb == "stop")
        return request("stop", {kChange, 0x01, 100});
    if (verb == "thermostat") {
        if (!noMore(2) || (w[1] != "on" && w[1] != "off"))
            return fail("thermostat on|off");
        return request("thermostat", {kChange, 0x10, static_cast<std::uint8_t>(w[1] == "on" ? 20 : 0)});
    }
    if (verb == "set") {
        // The verb and whole pairs make an odd count, at least 3; an even count means a key
        // without its value.
        if (w.size() < 3 || w.size() % 2 == 0)
            return fail("set KEY VALUE ...: power, water, air, thermostat on|off, command start|stop");
        std::uint8_t flags = 0;
        std::uint8_t values[5] = {};
        for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
            const auto field = std::find_if(std::begin(kChangeFields), std::end(kChangeFields),
                                            [&](const ChangeField& f) { return w[i] == f.key; });
            if (field == std::end(kChangeFields))
                return fail("set: unknown field " + quoted(w[i]));
            // The flags double as the record of the keys already seen, so a repeated key is
            // refused instead of overwriting the earlier value.
            if (flags & field->bit)
                return fail("set: " + quoted(w[i]) + " twice");
            const auto v = fieldValue(w[i], w[i + 1]);
            if (!v)
                return fail("set: " + quoted(w[i + 1]) + " is no value for " + std::string(w[i]));
            flags |= field->bit;
            values[field - std::begin(kChangeFields)] = *v;
        }
        // The values go out in table order, not as typed, and without gaps for absent fields: "set
        // water 70 power 50" has flags 0x06 and becomes 5, 6, 50, 70.
        std::vector<std::uint8_t> message{kChange, flags};
        for (std::size_t k = 0; k < std::size(kChangeFields); ++k)
            if (flags & kChangeFields[k].bit)
                message.push_back(values[k]);
        return request("set", std::move(message));
    }
    if (verb == "raw") {
        // Thirteen words are the verb and twelve bytes. The first byte is the type by which the
        // answer will be decoded.
        if (w.size() < 2 || w.size() > 13)
            return fail("raw BYTE...: one to twelve bytes, the checksum is added");
        std::vector<std::uint8_t> message;
        for (std::size_t i = 1; i < w.size(); ++i) {
            const auto b = parseByte(w[i]);
            if (!b)
                return fail("raw: " + quoted(w[i]) + " is no byte");
            message.push_back(*b);
        }
        return request("raw", std::move(message));
    }
    if (verb == "poll") {
        if (!noMore(2))
            return fail("poll off|DURATION");
        GsmCommandParse p;
        if (w[1] == "off") {
            // A zero that is present differs from an empty pollMs: it tells handleCommand to stop
            // the polling, where an empty one leaves the period as it is.
            p.pollMs = 0;
            return p;
        }
        const auto d = parseDurationMs(w[1]);
        if (!d || *d < 100)
            return fail("poll: " + quoted(w[1]) + " is not a duration of 100ms or more");
        p.pollMs = *d;
        return p;
    }
    if (verb == "silence") {
        // A wrong word count is turned into a missing duration, so one message covers both
        // mistakes.
        const auto d = noMore(2) ? parseDurationMs(w[1]) : std::nullopt;
        if (!d || *d == 0)
            return fail("silence DURATION");
        GsmCommandParse p;
        p.silenceMs = *d;
        return p;
    }
    return fail("unknown request " + quoted(verb) + " (type help)");
}

std::string gsmCommandHelp() {
    return "gsm status|temps|settings|state  ask the panel as the GSM module does (fault code, "
           "temperatures,\n"
           "                             set-points, state code); the answer is printed decoded\n"
           "gsm set power N water N air N [thermostat on|off] [command start|stop]  change set-points\n"
           "gsm start | gsm stop         start or stop the boiler by phone\n"
           "gsm thermostat on|off        switch the weekly thermostat\n"
           "gsm numbers                  ask whether phone-number operations are allowed\n"
           "gsm raw BYTE...              any request (type byte and data; the checksum is added)\n"
           "gsm poll off|DURATION        the module's own status request to stay present (5s)\n"
           "gsm silence DURATION         the module sends nothing for a while (the panel forgets it after "
           "20s)\n";
}

// ms is written as seconds with one decimal, 12500 as 12.5. An empty optional means the time-out
// passed, which differs from an answer without bytes: that one gives an empty array.
std::string gsmAnswerJson(std::int64_t ms, const GsmRequest& request,
                          std::optional<std::span<const std::uint8_t>> answer) {
    JsonWriter j;
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", static_cast<double>(ms) / 1000.0);
    j.raw("t", t);
    j.string("gsm", request.name);
    if (!answer) {
        j.raw("answer", "null");
        j.string("text", "no answer");
        return j.finish();
    }
    std::string bytes = "[";
    for (const std::uint8_t b : *answer)
        bytes += (bytes.size() > 1 ? "," : "") + std::to_string(b);
    j.raw("answer", bytes + "]");
    // An empty request message counts as type 0, which no case handles, so the answer falls back
    // to hex. The call also adds the decoded fields to j, ahead of the text.
    const std::string text = decodeAnswer(request.message.empty() ? 0 : request.message[0], *answer, j);
    j.string("text", text);
    return j.finish();
}

void GsmModule::handleCommand(std::string_view args, std::int64_t nowMs) {
    const GsmCommandParse p = parseGsmCommand(args);
    if (!p.error.empty()) {
        say(p.error);
        return;
    }
    if (p.pollMs) {
        m_pollMs = *p.pollMs;
        // A new period counts from now, so the first poll comes one full period after the command.
        // With period 0 this time is not used.
        m_nextPollMs = nowMs + m_pollMs;
    }
    if (p.silenceMs)
        m_silentUntilMs = std::max(m_silentUntilMs, nowMs + *p.silenceMs);
    if (p.request) {
        // The panel gets one request at a time, so a silent one drains the queue no faster than
        // one per time-out; the limit keeps it from growing meanwhile.
        if (m_queue.size() >= kMaxQueued) {
            say("gsm: too many requests waiting; ignored");
            return;
        }
        m_queue.push_back(*p.request);
    }
}

// Needs a request in flight. An unanswered typed request does not change m_panelAnswers, and a
// poll writes no answer line, so regular polling shows up only when the panel's presence changes.
void GsmModule::finish(std::int64_t nowMs, std::optional<std::span<const std::uint8_t>> answer) {
    // The panel leaves unknown requests unanswered, so only its answers and the polls tell whether it is
    // there. A panel not started yet is no news: only one that stops answering is reported.
    const bool answered = answer.has_value();
    if ((answered || m_inFlightIsPoll) && m_panelAnswers != answered) {
        if (answered || m_panelAnswers)
            say(answered ? "gsm: the panel answers" : "gsm: the panel does not answer");
        m_panelAnswers = answered;
    }
    if (!m_inFlightIsPoll && m_out.answerLine)
        m_out.answerLine(gsmAnswerJson(nowMs, *m_inFlight, answer));
    // Cleared last, because the answer line above still reads the request.
    m_inFlight.reset();
}

// The first whole frame is taken as the answer, whatever it holds. finish clears the request, so a
// second frame in the same bytes finds none and is dropped.
void GsmModule::handleLineBytes(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    for (const std::uint8_t b : bytes) {
        const auto frame = m_decoder.feed(b);
        // An answer after its time-out belongs to nobody.
        if (frame && m_inFlight)
            finish(nowMs, *frame);
    }
}

// Returns the encoded bytes to write now, or nothing. The time-out is handled before the silence,
// so an old request is closed even while the module is silent, and the next one may leave in the
// same call. Queued requests go before a poll.
std::optional<std::vector<std::uint8_t>> GsmModule::takeRequest(std::int64_t nowMs) {
    if (m_inFlight) {
        if (nowMs < m_answerDueMs)
            return std::nullopt;
        finish(nowMs, std::nullopt);
    }
    if (nowMs < m_silentUntilMs)
        return std::nullopt;
    if (!m_queue.empty()) {
        m_inFlight = std::move(m_queue.front());
        m_queue.pop_front();
        m_inFlightIsPoll = false;
    } else if (m_pollMs > 0 && nowMs >= m_nextPollMs) {
        m_inFlight = GsmRequest{"poll", {kFaults}};
        m_inFlightIsPoll = true;
    } else {
        return std::nullopt;
    }
    m_answerDueMs = nowMs + kAnswerTimeoutMs;
    // Any request keeps the module present; the next poll is due a period after the last request.
    if (m_pollMs > 0)
        m_nextPollMs = nowMs + m_pollMs;
    // Drops the beginnings of a late answer, which would otherwise run into the answer to this
    // request.
    m_decoder.reset();
    std::vector<std::uint8_t> wire(runtime::slip::encodedCapacity(m_inFlight->message.size()));
    wire.resize(runtime::slip::encode(m_inFlight->message, wire));
    return wire;
}

// The result is on the same time scale as nowMs and may lie in the past, meaning at once;
// INT64_MAX means that nothing is planned. A request in flight hides the rest, since nothing else
// can leave before it is closed.
std::int64_t GsmModule::nextEventMs() const {
    if (m_inFlight)
        return m_answerDueMs;
    std::int64_t next = INT64_MAX;
    if (!m_queue.empty())
        next = 0;
    else if (m_pollMs > 0)
        next = m_nextPollMs;
    // A silent module holds back whatever falls due meanwhile.
    return next == INT64_MAX ? next : std::max(next, m_silentUntilMs);
}

} // namespace sim
