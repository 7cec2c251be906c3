/*
 * Starts and stops the boiler from the touch screen: beginStartStop picks a screen by burn mode,
 * and the screens turn button presses into requests to the controller. Plant data and settings are
 * touched under PlantLockGuard, in short blocks that end before a screen closes or redraws. The
 * light-up panel works from m_view, a snapshot retaken on show, on refresh and after a fan
 * command. The semi-automatic dialog instead changes the fan setting in place and remembers the
 * opening value, so that it can save or undo the change.
 */
#include "screens/StartStopScreens.h"

#include "control/Combustion.h"
#include "control/Controller.h"
#include "control/Regulation.h"
#include "screens/BoilerPage.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kLightUpBackground = 167;
constexpr std::int32_t kRowButtonNormal = 171;
constexpr std::int32_t kRowButtonPressed = 170;
constexpr std::int32_t kFanCeiling = 100;

// What the stop buttons of both automatic-mode screens do, in one hold: the stop request, the auger off and
// the fan off, so the board is never left blowing or feeding into a stopped boiler.
void stopBoiler(control::Controller& c) {
    runtime::PlantLockGuard lock(c.ctx);
    c.request(control::StateRequest::Stop);
    c.ctx.auger.stopAuger();
    c.ctx.plant.fanPower = 0;
    c.ctx.wakeLink();
}

// B is the button class to create: a ToggleButton for the auger and the fan, a plain Button for
// the other two. The screen owns the result, and the returned pointer is there to wire it up and
// read it.
template <class B>
B* rowButton(ui::Screen& screen, std::int32_t left, std::string_view text) {
    auto* b = screen.adopt(std::make_unique<B>(&screen));
    b->setBitmaps(left, 200, kRowButtonNormal, kRowButtonPressed);
    // The tab plates: white reads on the dark one (off), black on the light one (on), as on the main tabs.
    b->setStyle(ui::style::kButton);
    b->setText(text);
    return b;
}

ui::Button* wideButton(ui::Screen& screen, std::int32_t top, std::string_view text) {
    return addWideButton(screen, 10, top, text, ui::style::kDialogButton.withSize(14));
}

} // namespace

StartStopScreen beginStartStop(control::Controller& controller) {
    runtime::PlantLockGuard lock(controller.ctx);
    switch (controller.ctx.settings.user.BURN_MODE) {
    case 0:
        if (controller.ctx.plant.burnState != runtime::kStateStop)
            return StartStopScreen::StopConfirmation;
        // The request can be refused. None then tells the caller that there is nothing to open, so
        // LightUp is returned only when the controller has accepted the light-up state.
        return controller.request(control::StateRequest::ManualLightUp) ? StartStopScreen::LightUp
                                                                        : StartStopScreen::None;
    case 1:
        return StartStopScreen::SemiAutomatic;
    default:
        // Wood fired by hand: nothing to start or stop.
        return StartStopScreen::None;
    }
}

// ---- LightUpPanel ----

LightUpPanel::LightUpPanel(ui::AppWindow* app, control::Controller& controller)
    : Screen(app), m_controller(controller) {
    setBackground(kLightUpBackground);
    // The snapshot comes first because the illustration is built on m_view and the last lines of
    // this constructor set both toggles from it.
    takeView();
    m_illustration = adopt(std::make_unique<BoilerIllustration>(app, m_view));
    m_illustration->moveTo(132, 4);
    auto* text = adopt(std::make_unique<ui::Label>(this));
    text->setup(10, 10, 112, 180, 0,
                "Заполните горелку топливом. Разожгите огонь. Включите поддув. Перейдите в авторежим.");
    text->setStyle(ui::style::kLabel.withFormat(ui::kTextWordWrap).withMargins({}));
    m_auger = rowButton<ui::ToggleButton>(*this, 0, "ШНЕК");
    m_auger->onClick([this] { toggleAuger(); });
    m_fan = rowButton<ui::ToggleButton>(*this, 80, "ПОДДУВ");
    m_fan->onClick([this] { toggleFan(); });
    m_auto = rowButton<ui::Button>(*this, 160, "АВТО");
    m_auto->onClick([this] { handOver(); });
    m_cancel = rowButton<ui::Button>(*this, 240, "ОТМЕНА");
    m_cancel->onClick([this] {
        stopBoiler(m_controller);
        close();
    });
    // The toggles open in the state of the plant, not simply off: if the fan is already running,
    // the first press on its button has to mean off.
    m_fan->setChecked(m_view.plant.fanPower != 0, ui::Redraw::No);
    m_auger->setChecked(m_view.plant.augerOn != 0, ui::Redraw::No);
}

void LightUpPanel::takeView() {
    m_view = takePlantView(m_controller.ctx, &m_controller.st.burnerHeld);
}

void LightUpPanel::close() {
    m_app->close(this);
}

void LightUpPanel::onShow() {
    takeView();
    Screen::onShow();
}

void LightUpPanel::onRefresh() {
    takeView();
    // A remote stop, a fault or the hand-over from elsewhere ends the light-up: the panel has nothing left
    // to command.
    if (m_view.plant.burnState != runtime::kStateManualLightUp) {
        close();
        return;
    }
    m_illustration->onRefresh();
    // The auger button is corrected in one direction only: a run that has ended unchecks it, but a
    // running auger does not check it. The fan button below follows fanPower both ways.
    if (m_auger->checked() && m_view.plant.augerOn == 0)
        m_auger->setChecked(false, ui::Redraw::Yes);
    // A fault zeroes the fan; the button shows what the fan really does.
    const bool fanOn = m_view.plant.fanPower != 0;
    if (m_fan->checked() != fanOn)
        m_fan->setChecked(fanOn, ui::Redraw::Yes);
}

void LightUpPanel::toggleAuger() {
    runtime::AppContext& ctx = m_controller.ctx;
    runtime::PlantLockGuard lock(ctx);
    // The toggle has already changed when the click arrives, so checked() is the new wish: checked
    // starts a run of kAugerRunTenths, unchecked ends it early.
    if (m_auger->checked())
        ctx.auger.startAuger(kAugerRunTenths, 0, 1);
    else
        ctx.auger.stopAuger();
}

void LightUpPanel::toggleFan() {
    runtime::AppContext& ctx = m_controller.ctx;
    {
        runtime::PlantLockGuard lock(ctx);
        // A checked button asks for the service setting FAN_BURNUP, an unchecked one for 0.
        control::fanCommand(m_controller, m_fan->checked() ? ctx.settings.service.FAN_BURNUP : 0);
        ctx.wakeLink();
    }
    // Retaking the view here shows the new fan state in the illustration without waiting for the
    // next refresh.
    takeView();
    m_illustration->onRefresh();
}

void LightUpPanel::handOver() {
    control::Controller& c = m_controller;
    runtime::AppContext& ctx = c.ctx;
    // Carries the outcome out of the locked block, so that the panel closes only after the guard
    // is gone. If a condition fails or the controller refuses, it stays false and the panel
    // remains open for another try.
    bool handedOver = false;
    {
        runtime::PlantLockGuard lock(ctx);
        const runtime::PlantState& p = ctx.plant;
        // Only a fire the flue gas proves, seen over a live link, is handed to the regulators.
        if (p.linkOk == 1 && runtime::isValidTemp(p.fluegasTemp) &&
            p.fluegasTemp >= control::flameThreshold(c)) {
            // The auger is stopped in the same hold as the request, so that a run started by hand
            // does not carry on into automatic mode.
            ctx.auger.stopAuger();
            handedOver = c.request(control::StateRequest::HandOverToAutomatic);
            ctx.wakeLink();
        }
    }
    if (handedOver)
        close();
}

// ---- StopConfirmation ----

StopConfirmation::StopConfirmation(ui::AppWindow* app, control::Controller& controller)
    : Dialog(app), m_controller(controller) {
    auto* question = adopt(std::make_unique<ui::Label>(this));
    question->setup(10, 80, 300, 85, 0, "Вы действительно хотите остановить котел?");
    question->setStyle(ui::style::kCentred.withFormat(ui::kTextCentreMiddle + ui::kTextWordWrap));
    addOkCancel(
        [this] {
            stopBoiler(m_controller);
            close();
        },
        [this] { close(); });
}

// ---- SemiAutoStartStop ----

SemiAutoStartStop::SemiAutoStartStop(ui::AppWindow* app, control::Controller& controller)
    : Dialog(app), m_controller(controller) {
    {
        runtime::PlantLockGuard lock(controller.ctx);
        // Read once for the life of the dialog: the caption and the press in startOrStop both
        // follow m_wasStopped, so the button asks for what it says even if the boiler has changed
        // state meanwhile.
        m_wasStopped = controller.ctx.plant.burnState == runtime::kStateStop;
        m_openingFan = controller.ctx.settings.user.SA_FAN_BUP;
    }
    addTitle("ПУСК/СТОП КОТЛА", 20);
    m_startStop = wideButton(*this, 40, m_wasStopped ? "ЗАПУСТИТЬ КОТЁЛ" : "ОСТАНОВИТЬ КОТЁЛ");
    m_startStop->onClick([this] { startOrStop(); });
    m_fanTile = adopt(std::make_unique<ui::ValueTile>(this));
    m_fanTile->setup(10, 81, kTileNormal, kTileSelected);
    m_fanTile->setKind(static_cast<int>(ui::ValueKind::Percent));
    m_fanTile->setText("СКОРОСТЬ ВЕНТИЛЯТОРА");
    m_fanTile->setStyle(ui::style::kSettingCaption);
    m_fanTile->setValue(m_openingFan, ui::Redraw::No);
    m_fanTile->setChecked(true, ui::Redraw::No);
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 47, kPlusNormal, kPlusPressed);
    m_plus->onClick([this] { step(1); });
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 110, kMinusNormal, kMinusPressed);
    m_minus->onClick([this] { step(-1); });
    m_fuel = wideButton(*this, 122, "ЗАГРУЗКА ТОПЛИВА");
    m_fuel->onClick([this] { loadFuel(); });
    addOkCancel(
        [this] {
            saveIfChanged();
            close();
        },
        [this] { cancel(); });
}

void SemiAutoStartStop::step(std::int32_t delta) {
    std::int32_t value = 0;
    {
        runtime::PlantLockGuard lock(m_controller.ctx);
        auto& user = m_controller.ctx.settings.user;
        const auto& service = m_controller.ctx.settings.service;
        // At a limit the step is dropped: at 100 the plus does nothing, at 99 it gives 100. Each
        // check looks only at its own direction, so a value below the minimum can still be raised.
        if ((delta > 0 && user.SA_FAN_BUP >= kFanCeiling) ||
            (delta < 0 && user.SA_FAN_BUP <= service.SA_FANBUP_MIN))
            return;
        // In force at once: the semi-automatic light-up reads it every cycle.
        user.SA_FAN_BUP += delta;
        value = user.SA_FAN_BUP;
    }
    m_fanTile->setValue(value, ui::Redraw::Yes);
}

void SemiAutoStartStop::saveIfChanged() {
    runtime::PlantLockGuard lock(m_controller.ctx);
    // Compares values instead of counting presses: going from 40 to 42 and back to 40 writes
    // nothing.
    if (m_controller.ctx.settings.user.SA_FAN_BUP != m_openingFan)
        m_controller.ctx.saveUserSettings();
}

void SemiAutoStartStop::cancel() {
    {
        runtime::PlantLockGuard lock(m_controller.ctx);
        // step() changed the setting in memory but not the file, so putting the opening value back
        // is enough to undo it.
        m_controller.ctx.settings.user.SA_FAN_BUP = m_openingFan;
    }
    close();
}

void SemiAutoStartStop::startOrStop() {
    control::Controller& c = m_controller;
    // Starting or stopping also accepts the fan speed chosen here, just as "ОК" does.
    saveIfChanged();
    c.request(m_wasStopped ? control::StateRequest::StartIgnition : control::StateRequest::Stop);
    c.ctx.wakeLink();
    close();
}

void SemiAutoStartStop::loadFuel() {
    control::Controller& c = m_controller;
    // Refused on a stopped boiler or one already loading: then nothing is shown.
    if (!c.request(control::StateRequest::BeginFuelLoading))
        return;
    c.ctx.wakeLink();
    // The notice is pushed over this dialog, which is not closed. Its callback captures the
    // controller instead of the dialog and ignores the result, so EndFuelLoading is requested
    // whichever answer it reports.
    auto box = std::make_unique<ui::MessageBox>(m_app);
    box->build("ЗАГРУЗКА ТОПЛИВА", "ЗАГРУЗИТЕ ТОПЛИВО И НАЖМИТЕ КНОПКУ \"ОК\"", ui::MessageBoxKind::Ok);
    // The boiler goes back to the state it had before the loading.
    box->onResult([&c](bool) { c.request(control::StateRequest::EndFuelLoading); });
    m_app->push(std::move(box));
}

} // namespace screens
