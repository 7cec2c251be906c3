/*
 * Plays the power board in real time around one plant model. advanceTo moves the plant and m_simMs
 * forward, and whatever reads or changes the plant afterwards works at the time it reached, so a
 * caller without the loop must advance time itself. run is that loop: it brings the plant to each
 * full second, sends the frame and status line, then waits and hands arriving bytes to the line,
 * command or GSM handlers. Scenario events and typed commands share m_quit and m_silentUntilMs,
 * and simulated time does not run backwards.
 */
#include "sim/BoardServer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <span>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

// A command line longer than this is no command; it is dropped rather than buffered without bound.
constexpr std::size_t kMaxCommandLine = 1024;
// Late by more than this (the machine was suspended, a debugger stopped us), the board skips the seconds it
// missed instead of sending them in a burst.
constexpr std::int64_t kMaxCatchUpMs = 5000;

} // namespace

// An unknown variant becomes 1100 here, so encodeBoardFrame's own fallback to 1000 is not reached
// from this class. The events must be sorted by atMs: advanceTo walks them with one index and
// stops at the first that is still to come.
BoardServer::BoardServer(platform::Clock& clock, PlantModel plant, std::uint16_t variant,
                         std::vector<ScenarioEvent> events, Output output)
    : m_clock(clock), m_plant(std::move(plant)), m_variant(isBoardVariant(variant) ? variant : kBoard1100),
      m_events(std::move(events)), m_out(std::move(output)) {}

// Steps the plant in pieces so that an event meets it at the event's own time. From 1000 ms, with
// an event at 1400 and a target of 2000, the plant runs 0.4 s, takes the event, then runs 0.6 s. A
// target that is not later than m_simMs steps nothing.
void BoardServer::advanceTo(std::int64_t simMs) {
    while (m_nextEvent < m_events.size() && m_events[m_nextEvent].atMs <= simMs) {
        const ScenarioEvent& e = m_events[m_nextEvent++];
        if (e.atMs > m_simMs) {
            m_plant.step(static_cast<double>(e.atMs - m_simMs) / 1000.0);
            m_simMs = e.atMs;
        }
        switch (e.command.kind) {
        case CommandKind::Silence:
            // Counted from the event's time, and a shorter silence does not cut a longer one: with
            // 9000 already set, 2000 ms asked for at 5000 leaves 9000.
            m_silentUntilMs = std::max(m_silentUntilMs, m_simMs + e.command.durationMs);
            break;
        case CommandKind::Quit:
            // Just a flag: the remaining due events and the last step are still carried out, and
            // run leaves at its next check.
            m_quit = true;
            break;
        case CommandKind::Request:
        case CommandKind::User:
            // A board cannot press the panel's buttons: these belong to time-warp runs only.
            if (m_out.message)
                m_out.message("line " + std::to_string(e.line) +
                              ": requests and settings need boiler-sim run");
            break;
        default:
            applyToPlant(e.command, m_plant);
            break;
        }
    }
    if (simMs > m_simMs) {
        m_plant.step(static_cast<double>(simMs - m_simMs) / 1000.0);
        m_simMs = simMs;
    }
}

// The decoder is a member, so a frame split over two reads is still put together. Several frames
// in one call act in turn with no plant step between them.
void BoardServer::handleLineBytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        const auto frame = m_decoder.feed(b);
        if (!frame)
            continue;
        const auto cmd = decodeCommandFrame(*frame);
        if (!cmd)
            continue; // not a command frame: a real board ignores it too
        m_plant.setOutputs(cmd->outputs);
        m_lastCommand = cmd;
        ++m_commands;
    }
}

bool BoardServer::handleCommandBytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        const char ch = static_cast<char>(b);
        if (ch != '\n') {
            // A line of exactly 1024 bytes still passes. Beyond that the bytes are dropped but the
            // reading goes on to the line break, so the tail of a long line is not taken for a
            // command of its own.
            if (m_pendingLine.size() < kMaxCommandLine)
                m_pendingLine += ch;
            else
                m_lineTooLong = true;
            continue;
        }
        const std::string line = std::move(m_pendingLine);
        // A moved-from string has no guaranteed content, so it is emptied before the next line is
        // gathered.
        m_pendingLine.clear();
        if (std::exchange(m_lineTooLong, false)) {
            if (m_out.message)
                m_out.message("command line too long; ignored");
            continue;
        }
        if (!handleCommandLine(line))
            return false;
    }
    return true;
}

bool BoardServer::handleCommandLine(std::string_view line) {
    const auto words = splitWords(line);
    if (words.empty())
        return true;
    auto say = [this](std::string_view text) {
        if (m_out.message)
            m_out.message(text);
    };
    if (words[0] == "gsm") {
        if (!m_gsm) {
            say("no GSM module: serve one with --expansion-port PATH");
            return true;
        }
        // words[0] points into line, so the difference of the pointers is the offset just past
        // "gsm", leading blanks included: for "  gsm temps" it is 5, and " temps" is handed on.
        const std::size_t rest = static_cast<std::size_t>(words[0].data() + words[0].size() - line.data());
        m_gsm->handleCommand(line.substr(rest), m_simMs);
        return true;
    }
    const auto parsed = parseWorldCommand(line);
    if (!parsed.command) {
        say(parsed.error);
        return true;
    }
    const WorldCommand& c = *parsed.command;
    switch (c.kind) {
    case CommandKind::Help:
        say(worldCommandHelp() + (m_gsm ? gsmCommandHelp() : std::string()));
        return true;
    case CommandKind::Quit:
        m_quit = true;
        return false;
    case CommandKind::Silence:
        m_silentUntilMs = std::max(m_silentUntilMs, m_simMs + c.durationMs);
        return true;
    case CommandKind::Request:
    case CommandKind::User:
        say("requests and settings belong to the panel; the board cannot change them (use boiler-sim run)");
        return true;
    default:
        applyToPlant(c, m_plant);
        return true;
    }
}

// The silence ends at m_silentUntilMs itself: a frame due at exactly that time goes out. The
// buffer is made for the largest encoding and then cut to the length encode returns.
std::optional<std::vector<std::uint8_t>> BoardServer::takeFrame() {
    if (m_simMs < m_silentUntilMs)
        return std::nullopt;
    const BoardFrame frame = encodeBoardFrame(m_variant, m_plant.sample());
    std::vector<std::uint8_t> wire(runtime::slip::encodedCapacity(frame.size));
    wire.resize(runtime::slip::encode(frame.data(), wire));
    ++m_framesSent;
    return wire;
}

BoardStatus BoardServer::status() const {
    BoardStatus s;
    s.ms = m_simMs;
    s.physics = m_plant.physics();
    s.fire = m_plant.fire();
    s.status = m_plant.statusByte();
    // The same masking as in encodeBoardFrame, so the status line shows the byte that the panel is
    // sent.
    if (m_variant != kBoard2200)
        s.status &= 0x7F;
    s.variant = m_variant;
    for (int i = 0; i < kSensorCount; ++i) {
        const auto sensor = static_cast<Sensor>(i);
        if (m_plant.failureCode(sensor) != 0)
            s.failedSensors += (s.failedSensors.empty() ? "" : ",") + std::string(sensorName(sensor));
    }
    s.silent = m_simMs < m_silentUntilMs;
    s.framesSent = m_framesSent;
    s.commandsReceived = m_commands;
    s.lastCommand = m_lastCommand;
    return s;
}

void BoardServer::serveGsm(int gsmFd) {
    if (!m_gsm || gsmFd < 0)
        return;
    const auto wire = m_gsm->takeRequest(m_simMs);
    if (!wire)
        return;
    if (m_out.beforeGsmRequest)
        m_out.beforeGsmRequest();
    // A request nobody reads is simply not answered; the module reports that after its time-out.
    const ssize_t written = ::write(gsmFd, wire->data(), wire->size());
    (void)written;
}

// Time zero is the moment of the call. Returns 0 after a quit or stop, and 1 when poll fails for
// any reason but a signal.
int BoardServer::run(int lineFd, int commandFd, int stopFd, int gsmFd) {
    const std::int64_t start = m_clock.monotonicMs();
    std::int64_t nextSecond = 0;
    bool lineQuiet = false; // the line reported a hang-up: wait for the next second before polling it again
    bool gsmQuiet = false;  // the same for the GSM module's line
    if (!m_gsm)
        gsmFd = -1;
    std::uint8_t buffer[512];
    // A non-blocking line read until it has nothing more, each piece handed on as it comes.
    const auto drain = [&buffer](int fd, const auto& handle) {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            handle(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        }
    };
    while (!m_quit) {
        const std::int64_t now = m_clock.monotonicMs() - start;
        // Each second's frame and status line carry the plant exactly at that second.
        while (nextSecond <= now && !m_quit) {
            advanceTo(nextSecond);
            if (m_out.beforeFrame)
                m_out.beforeFrame();
            if (const auto wire = takeFrame()) {
                // A full line (nobody reading) drops the frame; the next second brings a fresh one.
                const ssize_t written = ::write(lineFd, wire->data(), wire->size());
                (void)written;
            }
            if (m_out.statusLine)
                m_out.statusLine(statusJson(status()));
            nextSecond += 1000;
            // Example: the second at 1000 is served when now is 12300. nextSecond becomes 2000,
            // which is 10300 behind, so it jumps to 12000; that second is sent at once and the
            // next waits for 13000.
            if (now - nextSecond > kMaxCatchUpMs)
                nextSecond = now - now % 1000;
            lineQuiet = false;
            gsmQuiet = false;
        }
        advanceTo(now);
        if (m_quit)
            break;
        serveGsm(gsmFd);

        // poll ignores a negative descriptor and leaves its revents zero, so an absent or quiet
        // line keeps its slot and the indices below stay fixed.
        pollfd fds[4] = {{lineQuiet ? -1 : lineFd, POLLIN, 0},
                         {commandFd, POLLIN, 0},
                         {stopFd, POLLIN, 0},
                         {gsmQuiet ? -1 : gsmFd, POLLIN, 0}};
        std::int64_t wakeAt = nextSecond;
        if (gsmFd >= 0)
            wakeAt = std::min(wakeAt, m_gsm->nextEventMs());
        const auto wait = m_clock.realDuration(std::max<std::int64_t>(wakeAt - m_simMs, 0));
        // Rounded up to whole milliseconds: 2,500,000 ns gives 3. Rounding down would turn the
        // last fraction into a zero time-out and make the loop spin until the second is reached.
        const int timeoutMs =
            static_cast<int>(std::clamp<std::int64_t>((wait.count() + 999'999) / 1'000'000, 0, 1000));
        const int ready = ::poll(fds, 4, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return 1;
        if (ready <= 0)
            continue;
        if (fds[2].revents)
            break;
        if (fds[0].revents & POLLIN) {
            // Commands take effect at the moment they arrive.
            advanceTo(m_clock.monotonicMs() - start);
            drain(lineFd, [&](std::span<const std::uint8_t> bytes) { handleLineBytes(bytes); });
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // poll reports a hang-up whether asked for or not, so without this it would return at
            // once over and over until somebody opens the line.
            lineQuiet = true;
        }
        if (fds[3].revents & POLLIN) {
            advanceTo(m_clock.monotonicMs() - start);
            drain(gsmFd,
                  [&](std::span<const std::uint8_t> bytes) { m_gsm->handleLineBytes(bytes, m_simMs); });
        } else if (fds[3].revents & (POLLHUP | POLLERR)) {
            gsmQuiet = true;
        }
        // Any event leads to the read, as a closed input may report a hang-up without POLLIN.
        // There is a single read per pass, because this descriptor, unlike the two lines, need not
        // be non-blocking.
        if (fds[1].revents) {
            const ssize_t n = ::read(commandFd, buffer, sizeof buffer);
            if (n <= 0) {
                commandFd = -1; // the end of the commands; the board runs on
                continue;
            }
            advanceTo(m_clock.monotonicMs() - start);
            // The result can be ignored: a quit has also set m_quit, which ends the loop.
            handleCommandBytes({buffer, static_cast<std::size_t>(n)});
        }
    }
    return 0;
}

} // namespace sim
