#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace platform {

// The power switch of the expansion (GSM) module on the second serial port: the module stays unpowered until
// the panel asks for it.
class ExpansionPower {
public:
    virtual ~ExpansionPower() = default;
    // Asks for the module to be powered up. Returns false when the request could not be made; a panel without
    // such a switch simply goes on.
    virtual bool powerUp() = 0;
};

// On Linux the power-up runs the command in DEVICE/expansion-power-command when the installer put one there
// (on a panel: whatever drives the module's supply line). A PC has no such switch, so without the command
// the request is only counted.
class LinuxExpansionPower final : public ExpansionPower {
public:
    explicit LinuxExpansionPower(std::filesystem::path deviceDir);
    ~LinuxExpansionPower() override;

    bool powerUp() override;

    // The configured command, empty when none.
    std::string powerCommand() const;
    // How often the power-up was asked for.
    int requests() const { return m_requests.load(); }

    // A command that has not ended by then is left to run on its own: the link must not hang on it.
    static constexpr std::chrono::milliseconds kCommandWait{5000};

private:
    std::filesystem::path m_deviceDir;
    std::atomic<int> m_requests{0};
    // A command still running when powerUp() stopped waiting; reaped later so that it does not linger.
    int m_pending = -1;
};

// For tests: counts the requests.
class RecordingExpansionPower final : public ExpansionPower {
public:
    bool powerUp() override {
        ++requests;
        return true;
    }
    std::atomic<int> requests{0};
};

} // namespace platform
