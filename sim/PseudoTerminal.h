#pragma once

#include "platform/FileDescriptor.h"

#include <string>

namespace sim {

// The simulator's end of a serial line: the master side of a pseudo-terminal in raw mode, its slave side
// published under a path of the caller's choosing as a symbolic link, so that the panel opens that path like
// any serial device.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair and the link. An existing symbolic link at linkPath is replaced (a simulator that
    // ended without cleaning up leaves one); any other file there is left alone and the call fails. On
    // failure returns false and sets error.
    bool open(const std::string& linkPath, std::string& error);

    int master() const { return m_master.get(); }
    const std::string& slavePath() const { return m_slavePath; }
    const std::string& linkPath() const { return m_linkPath; }

    // Bytes written to the master that nobody has read from the slave yet.
    int pendingForSlave() const;
    // Drops them: frames nobody reads go stale, and a panel that opens the line later must see fresh ones.
    void dropPendingForSlave();

private:
    platform::FileDescriptor m_master;
    // Held open so that the line stays up while the panel closes and reopens it.
    platform::FileDescriptor m_slave;
    std::string m_slavePath;
    std::string m_linkPath;
};

} // namespace sim
