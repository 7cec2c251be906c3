#pragma once

#include "platform/Sync.h"

#include <filesystem>
#include <sys/types.h>
#include <vector>

namespace tool {

// Waits, without time-out, until the process pid has ended; false when stop was requested first. A process
// that is already gone (or never was) returns at once.
bool waitForProcessEnd(pid_t pid, platform::StopFlag& stop);

// Every running process (other than this one) whose executable is exe, found through /proc.
std::vector<pid_t> findProcessesByExecutable(const std::filesystem::path& exe,
                                             const std::filesystem::path& procRoot = "/proc");

// Waits until every process running exe has ended; false when stop was requested first.
bool waitForProgramEnd(const std::filesystem::path& exe, platform::StopFlag& stop);

} // namespace tool
