#pragma once

#include "control/Controller.h"
#include "platform/SerialPort.h"
#include "runtime/AppContext.h"
#include "runtime/BoardLink.h"
#include "runtime/MessageLoop.h"
#include "runtime/Startup.h"

#include <memory>
#include <thread>
#include <vector>

namespace tevo {

// The panel program's start-up steps on Linux.
class TevoApp final : public runtime::StartupSequence {
public:
    explicit TevoApp(runtime::AppContext& ctx);
    ~TevoApp() override;

    // The UI thread's queue; SIGINT and SIGTERM post its quit message.
    runtime::MessageLoop& messageLoop() { return m_loop; }

protected:
    void initAugerGenerator() override;
    void loadServiceSettings() override;
    void loadUserSettings() override;
    void loadThermostat() override;
    bool startLinkThread() override;
    void initRegulators() override;
    bool startControlThread() override;
    int runMessageLoop() override;
    void shutdown() override;

private:
    void stopWorkers();

    runtime::MessageLoop m_loop;
    // Used by the link thread (and the receive thread it starts) until stopWorkers() has joined them.
    std::unique_ptr<platform::SerialPort> m_boardPort;
    std::unique_ptr<runtime::BoardLink> m_boardLink;
    // The boiler logic; its thread runs until stopWorkers() has joined it.
    control::Controller m_controller{m_ctx};
    std::vector<std::thread> m_workers;
};

} // namespace tevo
