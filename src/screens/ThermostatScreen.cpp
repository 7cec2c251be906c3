/*
 * Shows the thermostat's on/off switch and leads to the weekday and program screens. The switch is
 * read from the shared schedule when the screen is built and lives in the check box from then on,
 * so cancelling has nothing to undo. The two inner screens are pushed on top of this one and get
 * the same context.
 */
#include "screens/ThermostatScreen.h"

#include "schedule/ThermostatFile.h"
#include "screens/ProgramSetupScreen.h"
#include "screens/ThermostatParts.h"
#include "screens/WeekdayScreen.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace screens {

using namespace thermostat;

ThermostatScreen::ThermostatScreen(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    bool enabled = false;
    {
        // scheduleLock guards the shared thermostat data. The flag is copied out so that the
        // widgets are built without holding it.
        std::lock_guard lock(m_ctx.scheduleLock);
        enabled = m_ctx.thermostat.ENABLE != 0;
    }
    addTitle("ТЕРМОСТАТ", 25);
    auto* box = adopt(std::make_unique<ui::CheckBox>(this));
    box->setBitmaps(39, 40, kCheckBoxUnchecked, kCheckBoxChecked);
    box->setChecked(enabled, ui::Redraw::No);
    m_caption = box->setCaption(ui::Rect::fromSize(85, 40, 240, 35), 0, "ИСПОЛЬЗОВАТЬ", ui::style::kLabel);
    m_enable = box;
    m_weekdays = addTextButton(*this, 39, 87, kWidePlate, "НАСТРОЙКА ПО ДНЯМ НЕДЕЛИ", kWideText);
    m_weekdays->onClick([this] { m_app->push(std::make_unique<WeekdayScreen>(m_app, m_ctx)); });
    m_programsButton = addTextButton(*this, 39, 128, kWidePlate, "НАСТРОЙКА ПРОГРАММ", kWideText);
    m_programsButton->onClick([this] { m_app->push(std::make_unique<ProgramSetupScreen>(m_app, m_ctx)); });
    m_ok = addDialogButton(*this, 39, 175, "ОК");
    m_ok->onClick([this] { accept(); });
    m_cancel = addDialogButton(*this, 188, 175, "ОТМЕНА");
    m_cancel->onClick([this] { close(); });
}

void ThermostatScreen::accept() {
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        const std::int32_t on = m_enable->checked() ? 1 : 0;
        // Comparison, change and save share one hold of the lock, so no other holder can alter
        // ENABLE between them. An unchanged switch costs no file write.
        if (on != m_ctx.thermostat.ENABLE) {
            m_ctx.thermostat.ENABLE = on;
            m_ctx.saveThermostat();
        }
    }
    close();
}

} // namespace screens
