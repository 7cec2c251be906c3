/*
 * Turns the result of an open attempt into at most one log line. attempt builds the sentence for
 * the trouble and compares it with m_said, the last one reported, so a repeated sentence does not
 * reach the sink; a success clears m_said.
 */
#include "platform/PortOpenLog.h"

#include <string.h>

namespace platform {

PortOpenLog::PortOpenLog(std::string what, std::string path, Sink sink, bool reportMissing)
    : m_what(std::move(what)), m_path(std::move(path)), m_sink(std::move(sink)),
      m_reportMissing(reportMissing) {}

void PortOpenLog::attempt(const OpenResult& result) {
    std::string line;
    char buf[256];
    switch (result.status) {
    case OpenStatus::Opened:
        // A port that opens with no trouble reported before is not mentioned.
        if (!m_said.empty() && m_sink)
            m_sink(m_what + " " + m_path + " opened");
        m_said.clear();
        return;
    case OpenStatus::Missing:
        // m_said stays as it is, so Busy, Missing, Busy with the same holder is reported once.
        if (!m_reportMissing)
            return;
        line = "waiting for " + m_what + " " + m_path + ": " + ::strerror_r(result.error, buf, sizeof buf) +
               "; trying once a second";
        break;
    case OpenStatus::Busy:
        line = m_what + " " + m_path + " is in use by " +
               (result.holder > 0 ? "process " + std::to_string(result.holder) +
                                        (result.holderName.empty() ? "" : " (" + result.holderName + ")")
                                  : std::string("another program")) +
               "; waiting for it, trying once a second";
        break;
    case OpenStatus::Failed:
        line = "cannot open " + m_what + " " + m_path + ": " + ::strerror_r(result.error, buf, sizeof buf) +
               "; trying once a second";
        break;
    }
    if (line == m_said)
        return;
    m_said = line;
    if (m_sink)
        m_sink(line);
}

} // namespace platform
