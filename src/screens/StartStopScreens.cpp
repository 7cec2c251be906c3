#include "screens/StartStopScreens.h"

#include "control/Combustion.h"
#include "control/Controller.h"
#include "control/Regulation.h"
#include "screens/BoilerPage.h"
#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/RepeatButton.h"
#include "ui/ValueTile.h"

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

template <class B>
B* rowButton(ui::Screen& screen, std::int32_t left, std::string_view text) {
    auto* b = screen.adopt(std::make_unique<B>(&screen));
    b->setBitmaps(left, 200, kRowButtonNormal, kRowButtonPressed);
    b->setFont(12, ui::FontWeight::Bold);
    // The tab plates: white reads on the dark one (off), black on the light one (on), as on the main tabs.
    b->setTextColours(ui::kWhite, ui::kBlack);
    b->setText(text);
    return b;
}

ui::Button* wideButton(ui::Screen& screen, std::int32_t top, std::string_view text) {
    auto* b = screen.adopt(std::make_unique<ui::Button>(&screen));
    b->setBitmaps(10, top, kWideButtonNormal, kWideButtonPressed);
    b->setFont(14, ui::FontWeight::Bold);
    b->setTextColours(ui::kLargeButtonText, ui::kWhite);
    b->setText(text);
    return b;
}

} // namespace

StartStopScreen beginStartStop(control::Controller& controller) {
    runtime::PlantLockGuard lock(controller.ctx);
    switch (controller.ctx.settings.user.BURN_MODE) {
    case 0:
        if (controller.ctx.plant.burnState != runtime::kStateStop)
            return StartStopScreen::StopConfirmation;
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
    takeView();
    m_illustration = adopt(std::make_unique<BoilerIllustration>(app, m_view));
    m_illustration->moveTo(132, 4);
    auto* text = adopt(std::make_unique<ui::Label>(this));
    text->setup(10, 10, 112, 180, 0,
                "Заполните горелку топливом. Разожгите огонь. Включите поддув. Перейдите в авторежим.");
    text->setFont(12, ui::FontWeight::Bold);
    text->setMargins(0, 0, 0, 0);
    text->setFormat(ui::kTextWordWrap);
    m_auger = rowButton<ui::ToggleButton>(*this, 0, "ШНЕК");
    m_auger->setHandler(this, &LightUpPanel::onControl);
    m_fan = rowButton<ui::ToggleButton>(*this, 80, "ПОДДУВ");
    m_fan->setHandler(this, &LightUpPanel::onControl);
    m_auto = rowButton<ui::Button>(*this, 160, "АВТО");
    m_auto->setHandler(this, &LightUpPanel::onControl);
    m_cancel = rowButton<ui::Button>(*this, 240, "ОТМЕНА");
    m_cancel->setHandler(this, &LightUpPanel::onControl);
    m_fan->setChecked(m_view.plant.fanPower != 0, ui::Redraw::No);
    m_auger->setChecked(m_view.plant.augerOn != 0, ui::Redraw::No);
}

void LightUpPanel::takeView() {
    m_view = takePlantView(m_controller.ctx, &m_controller.st.burnerHeld);
}

void LightUpPanel::close() {
    m_app->popScreen();
    delete this;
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
    if (m_auger->checked() && m_view.plant.augerOn == 0)
        m_auger->setChecked(false, ui::Redraw::Yes);
    // A fault zeroes the fan; the button shows what the fan really does.
    const bool fanOn = m_view.plant.fanPower != 0;
    if (m_fan->checked() != fanOn)
        m_fan->setChecked(fanOn, ui::Redraw::Yes);
}

void LightUpPanel::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<LightUpPanel*>(receiver);
    control::Controller& c = self->m_controller;
    runtime::AppContext& ctx = c.ctx;
    if (control == self->m_auger) {
        runtime::PlantLockGuard lock(ctx);
        if (self->m_auger->checked())
            ctx.auger.startAuger(kAugerRunTenths, 0, 1);
        else
            ctx.auger.stopAuger();
    } else if (control == self->m_fan) {
        {
            runtime::PlantLockGuard lock(ctx);
            control::fanCommand(c, self->m_fan->checked() ? ctx.settings.service.FAN_BURNUP : 0);
            ctx.wakeLink();
        }
        self->takeView();
        self->m_illustration->onRefresh();
    } else if (control == self->m_auto) {
        bool handedOver = false;
        {
            runtime::PlantLockGuard lock(ctx);
            const runtime::PlantState& p = ctx.plant;
            // Only a fire the flue gas proves, seen over a live link, is handed to the regulators.
            if (p.linkOk == 1 && runtime::isValidTemp(p.fluegasTemp) &&
                p.fluegasTemp >= control::flameThreshold(c)) {
                ctx.auger.stopAuger();
                handedOver = c.request(control::StateRequest::HandOverToAutomatic);
                ctx.wakeLink();
            }
        }
        if (handedOver)
            self->close();
    } else if (control == self->m_cancel) {
        stopBoiler(c);
        self->close();
    }
}

// ---- StopConfirmation ----

StopConfirmation::StopConfirmation(ui::AppWindow* app, control::Controller& controller)
    : Dialog(app), m_controller(controller) {
    auto* question = adopt(std::make_unique<ui::Label>(this));
    question->setup(10, 80, 300, 85, 0, "Вы действительно хотите остановить котел?");
    question->setFont(12, ui::FontWeight::Bold);
    question->setFormat(ui::kTextCentre + ui::kTextVCentre + ui::kTextWordWrap);
    addOkCancel(&StopConfirmation::onControl);
}

void StopConfirmation::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<StopConfirmation*>(receiver);
    if (control == self->m_ok)
        stopBoiler(self->m_controller);
    self->close();
}

// ---- SemiAutoStartStop ----

SemiAutoStartStop::SemiAutoStartStop(ui::AppWindow* app, control::Controller& controller)
    : Dialog(app), m_controller(controller) {
    {
        runtime::PlantLockGuard lock(controller.ctx);
        m_wasStopped = controller.ctx.plant.burnState == runtime::kStateStop;
        m_openingFan = controller.ctx.settings.user.SA_FAN_BUP;
    }
    addTitle("ПУСК/СТОП КОТЛА", 20);
    m_startStop = wideButton(*this, 40, m_wasStopped ? "ЗАПУСТИТЬ КОТЁЛ" : "ОСТАНОВИТЬ КОТЁЛ");
    m_startStop->setHandler(this, &SemiAutoStartStop::onControl);
    m_fanTile = adopt(std::make_unique<ui::ValueTile>(this));
    m_fanTile->setup(10, 81, kTileNormal, kTileSelected);
    m_fanTile->setKind(static_cast<int>(ui::ValueKind::Percent));
    m_fanTile->setText("СКОРОСТЬ ВЕНТИЛЯТОРА");
    m_fanTile->setMargins(10, 0, 0, 0);
    m_fanTile->setTextColours(ui::kBlack, ui::kBlack);
    m_fanTile->setValueColour(ui::kBlack);
    m_fanTile->setValue(m_openingFan, ui::Redraw::No);
    m_fanTile->setChecked(true, ui::Redraw::No);
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 47, kPlusNormal, kPlusPressed);
    m_plus->setHandler(this, &SemiAutoStartStop::onControl);
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 110, kMinusNormal, kMinusPressed);
    m_minus->setHandler(this, &SemiAutoStartStop::onControl);
    m_fuel = wideButton(*this, 122, "ЗАГРУЗКА ТОПЛИВА");
    m_fuel->setHandler(this, &SemiAutoStartStop::onControl);
    addOkCancel(&SemiAutoStartStop::onControl);
}

void SemiAutoStartStop::step(std::int32_t delta) {
    std::int32_t value = 0;
    {
        runtime::PlantLockGuard lock(m_controller.ctx);
        auto& user = m_controller.ctx.settings.user;
        const auto& service = m_controller.ctx.settings.service;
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
    if (m_controller.ctx.settings.user.SA_FAN_BUP != m_openingFan)
        m_controller.ctx.saveUserSettings();
}

void SemiAutoStartStop::onFuelLoaded(ui::Widget* receiver, int) {
    auto* self = static_cast<SemiAutoStartStop*>(receiver);
    // The boiler goes back to the state it had before the loading.
    self->m_controller.request(control::StateRequest::EndFuelLoading);
}

void SemiAutoStartStop::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<SemiAutoStartStop*>(receiver);
    control::Controller& c = self->m_controller;
    if (control == self->m_plus) {
        self->step(1);
    } else if (control == self->m_minus) {
        self->step(-1);
    } else if (control == self->m_ok) {
        self->saveIfChanged();
        self->close();
    } else if (control == self->m_cancel) {
        {
            runtime::PlantLockGuard lock(c.ctx);
            c.ctx.settings.user.SA_FAN_BUP = self->m_openingFan;
        }
        self->close();
    } else if (control == self->m_startStop) {
        self->saveIfChanged();
        c.request(self->m_wasStopped ? control::StateRequest::StartIgnition : control::StateRequest::Stop);
        c.ctx.wakeLink();
        self->close();
    } else if (control == self->m_fuel) {
        // Refused on a stopped boiler or one already loading: then nothing is shown.
        if (!c.request(control::StateRequest::BeginFuelLoading))
            return;
        c.ctx.wakeLink();
        auto* box = new ui::MessageBox(self->m_app);
        box->build("ЗАГРУЗКА ТОПЛИВА", "ЗАГРУЗИТЕ ТОПЛИВО И НАЖМИТЕ КНОПКУ \"ОК\"", ui::MessageBoxKind::Ok);
        box->setResultHandler(self, &SemiAutoStartStop::onFuelLoaded);
        self->m_app->pushScreen(box);
    }
}

} // namespace screens
