#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

using ServiceCode = std::array<std::uint8_t, 4>;

// The installer's access code, provisioned as the file DEVICE/service-code: four digits (a final newline is
// allowed). A missing or malformed file, or one that others than its owner may read or write, gives no
// code, so that every entry is refused rather than some guessable default accepted.
std::optional<ServiceCode> readServiceCode(const std::filesystem::path& file);

// The service tool's arguments: "--wait-pid PID" and then the panel's own options, unchanged, so that the
// tool uses the same folders and ports and brings the panel back with exactly them.
std::vector<std::string> serviceToolArguments(pid_t panelPid, const std::vector<std::string>& panelOptions);

// Starts program with args (argv[1] on) in a session of its own, so it outlives the panel and its terminal
// signals. The child keeps only standard input, output and error: every other descriptor is closed in it,
// whatever a library opened without close-on-exec. Returns false when the program could not be executed.
bool spawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs program with args (argv[1] on, no shell) as spawnDetached does, and waits for it to end. True when it
// ran and ended with status 0.
bool runToCompletion(const std::filesystem::path& program, const std::vector<std::string>& args);

// How the panel and the service tool hand the device over to each other.
enum class HandOver {
    // The panel starts the tool itself, detached, and the tool executes the panel in its own place when it
    // ends: right wherever nothing supervises the panel.
    Direct,
    // Both are systemd services (tevo.service and kServiceToolUnit, which conflict): the panel asks systemd
    // to start the tool's unit, which stops the panel's first; the tool's unit starts the panel's again
    // however the tool ends. Neither outlives the other in the other's service, and no restart fights it.
    Systemd,
};

// The words of --hand-over: the tool hands the option on to the panel, so both read it alike.
inline std::vector<std::pair<std::string_view, HandOver>> handOverWords() {
    return {{"direct", HandOver::Direct}, {"systemd", HandOver::Systemd}};
}

// The service tool's unit, installed beside tevo.service. It takes the panel's options from the same
// environment file as the panel's unit, so the tool runs on the same folders and ports.
inline constexpr const char* kServiceToolUnit = "tevo-tuner.service";
inline constexpr const char* kSystemctl = "/bin/systemctl";

// How the panel starts the service tool: a program and its argument vector, never a shell line.
struct ServiceToolLaunch {
    enum class Wait {
        No,     // the program is the tool: started detached
        ForEnd, // the program asks for the tool: its status 0 says the tool is on its way
    };
    std::filesystem::path program;
    std::vector<std::string> args;
    Wait wait = Wait::No;
};

// Direct: toolDir/tuner with serviceToolArguments(panelPid, panelOptions). Systemd: systemctl starting
// kServiceToolUnit without waiting for the job (it stops the caller's own service) and without asking for a
// password.
ServiceToolLaunch serviceToolLaunch(HandOver handOver, const std::filesystem::path& toolDir, pid_t panelPid,
                                    const std::vector<std::string>& panelOptions);

// Starts the launch; true when the tool runs or is on its way, and the panel must then end.
bool launchServiceTool(const ServiceToolLaunch& launch);

} // namespace platform
