#pragma once

#include "platform/Clock.h"
#include "platform/PortOpenLog.h"
#include "platform/SerialPort.h"
#include "platform/Sync.h"
#include "tool/ToolState.h"

#include <atomic>
#include <functional>
#include <string>

namespace tool {

// The service tool's own link to the power board. The board thread first waits for the panel program to
// end (it must not share the port with it), then opens the port (once a second until it can be had: another
// program may still hold it) and sends the tool's command frame every 500 ms or when woken, nothing before
// the board's first frame; its receive thread stores the board's frames. Stopping sends one last frame with
// every output off, so an output test never outlives the tool.
class ToolBoardLink {
public:
    static constexpr int kBaud = 57600;
    static constexpr std::int64_t kSendPeriodMs = 500;
    static constexpr std::int64_t kReadSliceMs = 200;

    // Returns false when the stop flag ended the wait.
    using PanelWait = std::function<bool(platform::StopFlag&)>;

    struct Hooks {
        PanelWait waitForPanel;          // null: nothing to wait for
        std::function<void()> panelGone; // after the wait, before the port opens; any thread
        std::function<void()> received;  // after each stored frame (the UI refresh); receive thread
    };

    // state, port, clock: not owned; must outlive run().
    ToolBoardLink(ToolState& state, platform::SerialPort& port, platform::Clock& clock, std::string path,
                  Hooks hooks);

    static constexpr std::int64_t kReopenDelayMs = 1000;

    // Where the waits for the port are said (board thread); before run().
    void setOpenLog(platform::PortOpenLog::Sink sink) { m_openLog = std::move(sink); }

    // The board thread's body; returns after stop().
    void run();
    // Switches every output off and ends run() once that frame has gone out. Any thread.
    void stop();

    // The port has been opened (the panel had ended by then).
    bool portOpened() const { return m_opened.load(); }

private:
    void receiveLoop();
    void sendCurrent();

    ToolState& m_state;
    platform::SerialPort& m_port;
    platform::Clock& m_clock;
    const std::string m_path;
    Hooks m_hooks;
    platform::PortOpenLog::Sink m_openLog;
    platform::StopFlag m_stop;
    std::atomic<bool> m_opened{false};
};

} // namespace tool
