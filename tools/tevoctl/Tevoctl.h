#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tevoctl {

// Exit statuses.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;   // panel unreachable, connection lost, no answer in time
inline constexpr int exitUsage = 2;    // bad options or arguments
inline constexpr int exitRejected = 3; // the panel answered REJECTED
inline constexpr int exitRefused = 4;  // the login was refused
inline constexpr int exitOther = 5;    // any other answer (no such command, not logged in)

// The whole program: args without the program name; envPassword is TEVO_PASSWORD (null when unset).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* envPassword);

std::string usage();

} // namespace tevoctl
