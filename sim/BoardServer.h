#pragma once

#include "platform/Clock.h"
#include "runtime/Slip.h"
#include "sim/BoardSide.h"
#include "sim/GsmModule.h"
#include "sim/PlantModel.h"
#include "sim/Scenario.h"
#include "sim/StatusJson.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A simulated power board on a serial line: it steps the plant in the clock's time, sends a measurement frame
// every simulated second, obeys the panel's command frames, writes one status line per simulated second and
// takes world commands line by line.
class BoardServer {
public:
    struct Output {
        std::function<void(std::string_view)> statusLine; // one JSON object, no line break
        std::function<void(std::string_view)> message;    // replies to commands: help, errors
        std::function<void()> beforeFrame;                // line housekeeping, e.g. dropping stale bytes
        std::function<void()> beforeGsmRequest;           // the same for the GSM module's line
    };

    // clock: program time (its speed is the simulation's); not owned, must outlive the server.
    // events: world commands at simulated times (a scenario's), applied as time passes them.
    BoardServer(platform::Clock& clock, PlantModel plant, std::uint16_t variant,
                std::vector<ScenarioEvent> events, Output output);

    // Plays a GSM module too: "gsm ..." command lines go to it. gsm: not owned, must outlive the server.
    void attachGsm(GsmModule* gsm) { m_gsm = gsm; }

    // Serves until a quit command, or until stopFd becomes readable. lineFd: the serial line (a pseudo-
    // terminal master, non-blocking); commandFd: world commands, one per line (-1: none); gsmFd: the GSM
    // module's serial line, likewise (-1: none). Returns 0.
    int run(int lineFd, int commandFd, int stopFd, int gsmFd = -1);

    // The pieces of one pass, public for tests that drive the server without a poll loop.
    void advanceTo(std::int64_t simMs);
    void handleLineBytes(std::span<const std::uint8_t> bytes);
    // Command text as it arrives, split into lines; returns false once a line asks to quit.
    bool handleCommandBytes(std::span<const std::uint8_t> bytes);
    // Returns false when the line asks to quit.
    bool handleCommandLine(std::string_view line);
    // The frame of this second, or nothing while the board is silent.
    std::optional<std::vector<std::uint8_t>> takeFrame();
    BoardStatus status() const;

    const PlantModel& plant() const { return m_plant; }
    std::int64_t simMs() const { return m_simMs; }

    // Frames nobody reads are dropped once this many bytes wait on the line.
    static constexpr int kStaleBytes = 512;

private:
    // Writes the GSM module's request that is due, if any.
    void serveGsm(int gsmFd);

    platform::Clock& m_clock;
    PlantModel m_plant;
    std::uint16_t m_variant;
    std::vector<ScenarioEvent> m_events;
    std::size_t m_nextEvent = 0;
    Output m_out;
    GsmModule* m_gsm = nullptr;

    bool m_quit = false;
    std::int64_t m_simMs = 0;
    std::int64_t m_silentUntilMs = 0;
    std::int64_t m_framesSent = 0;
    std::int64_t m_commands = 0;
    std::optional<BoardCommand> m_lastCommand;
    runtime::SlipDecoder m_decoder;
    std::string m_pendingLine; // a command line still without its end
    bool m_lineTooLong = false;
};

} // namespace sim
