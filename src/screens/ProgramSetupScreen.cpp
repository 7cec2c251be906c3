/*
 * Lets the user edit the thermostat programs on a private copy and stores them together. The
 * constructor copies them under scheduleLock, the strip shows the periods of program m_shown, and
 * a tap on one opens a PeriodDialog that works directly on the copy. When this screen is shown
 * again, onShow rebuilds the strip from the result. "ОК" checks every program and then stores and
 * saves them under the same lock, while "ОТМЕНА" just closes and drops the copy. Settings are
 * guarded separately, by the plant lock.
 */
#include "screens/ProgramSetupScreen.h"

#include "schedule/ThermostatFile.h"
#include "screens/PeriodDialog.h"
#include "screens/ProgramView.h"
#include "screens/ThermostatParts.h"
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

// Programs are numbered from 0 in the code and from 1 on the screen, so program 0 is reported as
// 1.
std::string programErrorText(int program) {
    return "Некоторые периоды программы " + std::to_string(program + 1) +
           " настроены неверно. Проверьте правильность установки времени периодов";
}

ProgramSetupScreen::ProgramSetupScreen(ui::AppWindow* app, runtime::AppContext& ctx)
    : Dialog(app), m_ctx(ctx) {
    {
        // The network and the expansion link write the programs too: a copy taken unlocked could be torn.
        std::lock_guard lock(m_ctx.scheduleLock);
        m_programs = m_ctx.thermostat.programs;
    }
    m_view = addTextButton(*this, 9, 16, {183, 182}, "ПРОСМОТР ПРОГРАММЫ", kWideText);
    m_previous = addArrow<ui::Button>(*this, Arrow::Back, 193, 16, nullptr);
    m_number = addValueField(*this, 237, 21, kNumberPlate);
    m_next = addArrow<ui::Button>(*this, Arrow::Forward, 275, 16, nullptr);
    auto* title = adopt(std::make_unique<ui::Label>(this));
    title->setup(44, 56, 224, 15, 0, "ПЕРИОДЫ");
    title->setStyle(ui::style::kCentred);
    // The list lies inside its frame: a frame beside it, added first, would take every touch meant for it.
    auto* frame = adopt(std::make_unique<ui::Widget>(m_app, 45, 72, 230, 45));
    frame->setBackground(kStripPlate, ui::BackgroundMode::Keyed);
    m_stripOwner = std::make_unique<ui::ScrollList>(m_app, 3, 5, 224, 36, ui::ScrollOrientation::Horizontal);
    m_strip = m_stripOwner.get();
    frame->addChild(m_strip);
    m_strip->setGap(6);
    m_stripBack = addArrow<ui::RepeatButton>(*this, Arrow::Back, 6, 77, nullptr);
    m_stripBack->setRepeat(0, kStripRepeatMs, kStripRepeatMs, 0);
    m_stripForward = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 277, 77, nullptr);
    m_stripForward->setRepeat(0, kStripRepeatMs, kStripRepeatMs, 0);
    m_add = addTextButton(*this, 39, 126, kWidePlate, "ДОБАВИТЬ ПЕРИОД", kWideText);
    m_ok = addDialogButton(*this, 39, 175, "ОК");
    m_cancel = addDialogButton(*this, 188, 175, "ОТМЕНА");
    m_view->onClick([this] { viewProgram(); });
    // The arrows go round: back from the first program leads to the last, and forward from the
    // last to the first.
    m_previous->onClick([this] { showProgram(m_shown == 0 ? schedule::programCount - 1 : m_shown - 1); });
    m_next->onClick([this] { showProgram(m_shown == schedule::programCount - 1 ? 0 : m_shown + 1); });
    m_stripBack->onClick([this] { m_strip->scrollBy(kStripStepPx, 0); });
    m_stripForward->onClick([this] { m_strip->scrollBy(-kStripStepPx, 0); });
    m_add->onClick([this] { addPeriod(); });
    m_ok->onClick([this] { accept(); });
    m_cancel->onClick([this] { close(); });
    // Comes last because it writes to m_number and fills m_strip, which must both exist by now.
    showProgram(0);
}

// Out-of-line: the strip's type is complete here.
ProgramSetupScreen::~ProgramSetupScreen() = default;

void ProgramSetupScreen::onShow() {
    rebuildStrip();
    Dialog::onShow();
}

// rebuildStrip adds one button per period in order, so a child's position is its period's index.
// The cast relies on the strip holding nothing but ui::Button. A rebuild replaces the buttons, so
// do not keep the pointer.
ui::Button* ProgramSetupScreen::periodButton(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_strip->children().size())
        return nullptr;
    return static_cast<ui::Button*>(m_strip->children()[static_cast<std::size_t>(index)]);
}

void ProgramSetupScreen::rebuildStrip() {
    m_strip->clear();
    const auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    for (std::int32_t i = 0; i < program.count; ++i) {
        const auto& p = program.periods[static_cast<std::size_t>(i)];
        auto button = std::make_unique<ui::Button>(m_strip);
        button->setBitmaps(0, 0, kPeriodPlate, kPeriodPlate);
        button->setStyle(ui::style::kDarkButton);
        button->setText(std::to_string(p.TIME_BEGIN) + ":00\r" + std::to_string(p.TIME_END) + ":00");
        // i is captured by value and is right only for the present order of periods. Sorting or
        // removing one makes it stale, which is why the strip is rebuilt from scratch instead of
        // being patched.
        button->onClick([this, i] { openPeriod(i, false); });
        m_strip->addItem(std::move(button));
    }
    m_strip->invalidate();
}

// program must lie in 0..programCount - 1, as it is not checked. m_shown is set first because
// rebuildStrip reads it.
void ProgramSetupScreen::showProgram(int program) {
    m_shown = program;
    m_number->setText(std::to_string(program + 1));
    refresh(m_number);
    rebuildStrip();
}

// A new period is a copy of the last one, pause and temperatures included, moved to follow it. An
// empty program starts from the user's set points instead. When the program is full, nothing
// happens.
void ProgramSetupScreen::addPeriod() {
    auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    if (program.count >= schedule::maxPeriods)
        return;
    schedule::ThermostatPeriod p;
    if (program.count > 0) {
        p = program.periods[static_cast<std::size_t>(program.count - 1)];
        // Begin must be worked out first: it needs the old end, and the new end needs the new
        // begin. After 6 to 22 comes 22 to 24; after a period ending at 24, begin wraps to 0 and
        // may overlap others, which is left to checkProgram.
        p.TIME_BEGIN = p.TIME_END >= 24 ? 0 : p.TIME_END;
        p.TIME_END = p.TIME_BEGIN >= 24 - 2 ? 24 : p.TIME_BEGIN + kPeriodLength;
    } else {
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        // The values are matched by position, so this line depends on the order in which
        // ThermostatPeriod takes them.
        p = {0, kPeriodLength, 0, 0, user.TAIR_UST, 1, user.TWAT_UST};
    }
    program.periods[static_cast<std::size_t>(program.count)] = p;
    ++program.count;
    // The period is already in the program when the dialog opens; passing true lets "ОТМЕНА" take
    // it out again.
    openPeriod(program.count - 1, true);
}

// The dialog keeps a reference into m_programs, so the array must stay in place while the dialog
// is open.
void ProgramSetupScreen::openPeriod(int index, bool added) {
    m_app->push(
        std::make_unique<PeriodDialog>(m_app, m_programs[static_cast<std::size_t>(m_shown)], index, added));
}

void ProgramSetupScreen::showProgramError(int program) {
    auto box = std::make_unique<ui::MessageBox>(m_app);
    box->build("ВНИМАНИЕ!", programErrorText(program), ui::MessageBoxKind::Ok);
    box->messageLabel()->setStyle(ui::style::kMessage.withMargins({10, 50, 10, 0}));
    m_app->push(std::move(box));
}

// The lock spans both the assignment and the save, so no other writer that takes it can change the
// programs in between.
void ProgramSetupScreen::store() {
    std::lock_guard lock(m_ctx.scheduleLock);
    m_ctx.thermostat.programs = m_programs;
    m_ctx.saveThermostat();
}

// Checks the shown program only, so a valid one can be viewed while another still has errors.
void ProgramSetupScreen::viewProgram() {
    const auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    if (schedule::checkProgram(program))
        m_app->push(std::make_unique<ProgramView>(m_app, m_ctx, program));
    else
        showProgramError(m_shown);
}

// All or nothing: the first invalid program is reported, which need not be the one shown, and the
// screen stays open with nothing stored.
void ProgramSetupScreen::accept() {
    for (int i = 0; i < schedule::programCount; ++i)
        if (!schedule::checkProgram(m_programs[static_cast<std::size_t>(i)])) {
            showProgramError(i);
            return;
        }
    store();
    close();
}

} // namespace screens
