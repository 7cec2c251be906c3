#include "apps/tevo/TevoApp.h"

namespace tevo {

TevoApp::TevoApp(runtime::AppContext& ctx) : StartupSequence(ctx) { ctx.setUiNotifier(&m_loop); }

TevoApp::~TevoApp() {
    stopWorkers();
    m_ctx.setUiNotifier(nullptr);
}

int TevoApp::runMessageLoop() {
    return m_loop.run([](const runtime::Message&) {});
}

void TevoApp::shutdown() { stopWorkers(); }

void TevoApp::stopWorkers() {
    m_ctx.stop.requestStop();
    m_ctx.wakeLink();
    for (auto& t : m_workers)
        if (t.joinable())
            t.join();
    m_workers.clear();
}

} // namespace tevo
