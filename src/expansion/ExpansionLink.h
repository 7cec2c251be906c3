#pragma once

#include "expansion/ExpansionRequests.h"
#include "platform/ExpansionPower.h"
#include "platform/PortOpenLog.h"
#include "platform/SerialPort.h"
#include "runtime/AppContext.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace expansion {

// The GSM expansion module on the second serial port: the module asks, the panel answers. The thread opens
// the port, powers the module up and then reads chunks and answers them; expansionPresent tells the screens
// whether the module has been heard from lately.
//
// A port that cannot be opened, or whose device vanishes, leaves the module absent; the thread tries the
// same path again once a second, so a module plugged in later is found. A missing port is no news (the
// module is optional); one held by another program or refused is said once in the log.
class ExpansionLink {
public:
    static constexpr int kBaud = 9600;
    // The wave played after a request that reported or changed something.
    static constexpr int kNotificationSound = 240;
    // One read takes up to this many bytes.
    static constexpr std::size_t kReadBytes = 256;

    // Program milliseconds.
    struct Timing {
        // A request ends when the module has sent nothing for this long; the serial layer hands bytes over
        // as they come, so a request may arrive in several reads.
        std::int64_t byteGapMs = 50;
        // Without a byte for this long the module counts as gone.
        std::int64_t silenceMs = 20'000;
        // Between attempts to open a port that is missing.
        std::int64_t reopenDelayMs = 1000;
        // The longest single wait, so that a stop request is noticed promptly.
        std::int64_t readSliceMs = 250;
    };

    // ctx, port, power: not owned; must outlive run(). path: the module's serial device. requestState: the
    // combustion state machine's start and stop (RemoteStart, RemoteStop).
    ExpansionLink(runtime::AppContext& ctx, platform::SerialPort& port, platform::ExpansionPower& power,
                  std::string path, StateRequester requestState, Timing timing);
    ExpansionLink(runtime::AppContext& ctx, platform::SerialPort& port, platform::ExpansionPower& power,
                  std::string path, StateRequester requestState)
        : ExpansionLink(ctx, port, power, std::move(path), std::move(requestState), Timing{}) {}

    ExpansionLink(const ExpansionLink&) = delete;
    ExpansionLink& operator=(const ExpansionLink&) = delete;

    // Where the troubles with the port are said; before run().
    void setOpenLog(platform::PortOpenLog::Sink sink) {
        m_openLog = platform::PortOpenLog("expansion port", m_path, std::move(sink), false);
    }

    // The expansion thread's body; runs until ctx.stop is requested, then closes the port.
    void run();

    // One chunk as the module sent it: finds its request, handles it and writes the answer. Returns whether
    // it carried a valid request. Expansion thread only.
    bool handleChunk(std::span<const std::uint8_t> chunk);

private:
    bool openAndPowerUp();
    void setPresent(bool present);

    runtime::AppContext& m_ctx;
    platform::SerialPort& m_port;
    platform::ExpansionPower& m_power;
    const std::string m_path;
    const StateRequester m_requestState;
    const Timing m_timing;
    platform::PortOpenLog m_openLog{"expansion port", m_path, {}, false}; // expansion thread only
};

} // namespace expansion
