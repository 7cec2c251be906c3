#pragma once

#include "platform/PortOpenLog.h"
#include "platform/SerialPort.h"
#include "runtime/AppContext.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace runtime {

// Handles one board frame that passed its checksum, as the receive thread does: the variant word goes into
// boardVariant before plantLock is taken; a frame of a known variant then stores its readings and sets
// linkOk, under plantLock; notifyUi follows. A frame of another variant only replaces boardVariant (so the
// next command frame takes the 7-byte shape). A frame shorter than its variant's layout, or too short to
// hold a variant word, is dropped as a whole.
// The sensor corrections come from ctx.settings.user.
void receiveBoardFrame(AppContext& ctx, std::span<const std::uint8_t> data);

// The power-board link: the link thread sends a command frame every 500 ms and whenever wakeLink is
// called; the receive thread it starts decodes the board's frames into the plant state.
//
// A port whose device vanishes (a USB adapter pulled out, the far end of a pseudo-terminal closed) fails
// every read at once. Instead of spinning on it, the receive thread reports linkOk 0 and hands the port
// back to the link thread, which reopens the same path once a second until the device is there again. A
// port that cannot be opened at start (an adapter that enumerates late, a simulator started second, another
// program holding it) is waited for the same way; the log says once what is waited for and once when the
// port is had.
class BoardLink {
public:
    static constexpr int kBaud = 57600;
    static constexpr std::int64_t kSendPeriodMs = 500;
    static constexpr std::int64_t kSilenceMs = 15'000;
    static constexpr std::int64_t kReopenDelayMs = 1000;
    // The receive thread's longest single wait, so that it notices a stop request promptly.
    static constexpr std::int64_t kReadSliceMs = 500;

    // ctx, port: not owned; must outlive run(). path: the board's serial device. log: where the waits for
    // the port are said (nothing without it).
    BoardLink(AppContext& ctx, platform::SerialPort& port, std::string path,
              platform::PortOpenLog::Sink log = {});

    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    // The link thread's body: runs until ctx.stop is requested (opening the port once a second while it
    // cannot be had), then ends the receive thread and closes the port before returning. Returns at once
    // only when the receive thread cannot be started.
    void run();

    // Escapes and frames data and writes it with one write call. Link thread only.
    bool sendFrame(std::span<const std::uint8_t> data);

private:
    void receiveLoop();
    void sendCommandFrame();
    void setLinkLost();
    bool portBroken();
    // Receive thread: waits until the link thread has reopened the port; false when stopping.
    bool awaitReopen();
    // Receive thread: waits while the port is broken; false when stopping.
    bool waitWhileBroken();
    // Link thread: one attempt, said in the log when it fails in a new way or follows failures.
    bool openPort();
    // Link thread: one reopen attempt after the pause.
    void tryReopen();

    AppContext& m_ctx;
    platform::SerialPort& m_port;
    const std::string m_path;
    platform::PortOpenLog m_openLog; // link thread only

    // Who may touch the port: while it is broken only the link thread does (close and reopen), and the
    // receive thread waits.
    std::mutex m_portMutex;
    std::condition_variable m_portChanged;
    bool m_broken = false;
    bool m_stopping = false;
};

} // namespace runtime
