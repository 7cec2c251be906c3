#include "runtime/AppContext.h"

namespace runtime {

AppContext::AppContext(PlatformServices services, AppPaths paths)
    : auger(services.timers, plant.augerOn,
            [this] {
                wakeLink();
                notifyUi();
            }),
      countdowns(services.timers), m_services(services), m_paths(std::move(paths)) {}

void AppContext::notifyUi() {
    if (UiNotifier* ui = m_ui.load())
        ui->postRefresh();
}

void AppContext::postQuit(int code) {
    if (UiNotifier* ui = m_ui.load())
        ui->postQuit(code);
}

} // namespace runtime
