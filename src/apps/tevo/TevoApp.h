#pragma once

#include "runtime/AppContext.h"
#include "runtime/MessageLoop.h"
#include "runtime/Startup.h"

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
    int runMessageLoop() override;
    void shutdown() override;

private:
    void stopWorkers();

    runtime::MessageLoop m_loop;
    std::vector<std::thread> m_workers;
};

} // namespace tevo
