#pragma once

#include "platform/SerialPort.h"

#include <functional>
#include <string>

namespace platform {

// Says once what keeps a link from its serial port, and once when the link has the port again, so that a
// link retrying every second neither floods the log nor waits in silence. One thread uses it.
class PortOpenLog {
public:
    // One line of text, without the program's name or a line break.
    using Sink = std::function<void(const std::string& line)>;

    // what: the port's role ("board port"); path: its device. reportMissing false: a port that may well not
    // exist (an optional module) is waited for without a word; being busy or refused is still said.
    PortOpenLog(std::string what, std::string path, Sink sink, bool reportMissing = true);

    // After every attempt to open the port.
    void attempt(const OpenResult& result);

private:
    std::string m_what;
    std::string m_path;
    Sink m_sink;
    bool m_reportMissing;
    // The trouble said last, empty while there is none.
    std::string m_said;
};

} // namespace platform
