#include "screens/NetworkPages.h"

#include "net/NetworkStatusText.h"
#include "settings/NetworkIdentity.h"
#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/RepeatButton.h"

#include <memory>
#include <utility>

namespace screens {

namespace {

constexpr std::int32_t kUpNormal = 213;
constexpr std::int32_t kUpPressed = 210;
constexpr std::int32_t kDownNormal = 211;
constexpr std::int32_t kDownPressed = 212;

ui::Button* addMenuButton(ui::Screen& page, std::int32_t left, std::int32_t top, std::string_view text,
                          ui::Control::Handler handler) {
    auto* button = page.adopt(std::make_unique<ui::Button>(&page));
    button->setBitmaps(left, top, kWideButtonNormal, kWideButtonPressed);
    button->setFont(11, ui::FontWeight::Bold);
    // White text would vanish on the light plate; the pressed plate is dark blue.
    button->setTextColours(ui::kBlack, ui::kWhite);
    button->setFormat(ui::kTextCentre + ui::kTextVCentre);
    button->setText(text);
    button->setHandler(&page, handler);
    return button;
}

} // namespace

NetworkConnectionPage::NetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                             std::string remoteHost)
    : Dialog(app), m_ctx(ctx), m_remoteHost(std::move(remoteHost)) {
    bool internet = false;
    bool home = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        internet = m_ctx.settings.user.LAN_EN_REM == 1;
        home = m_ctx.settings.user.LAN_EN_LOC == 1;
    }
    addTitle("СЕТЕВОЕ ПОДКЛЮЧЕНИЕ", 20);
    // Two boxes on one page: each caption is tied to its own box in onControl rather than Dialog's single
    // one.
    const auto addToggle = [this](std::int32_t top, bool on, std::string_view caption, ui::Label*& label) {
        auto* box = adopt(std::make_unique<ui::ToggleButton>(this));
        box->setBitmaps(43, top, kCheckBoxUnchecked, kCheckBoxChecked);
        box->setChecked(on, ui::Redraw::No);
        label = adopt(std::make_unique<ui::Label>(this));
        label->setup(89, top, 0, 0, kOptionPlate, caption);
        label->setFont(11, ui::FontWeight::Bold);
        label->setFormat(ui::kTextWordWrap);
        label->setMargins(7, 4, 5, 7);
        label->setHandler(this, &NetworkConnectionPage::onControl);
        return box;
    };
    m_internet = addToggle(25, internet, "ИНТЕРНЕТ", m_internetCaption);
    m_home = addToggle(65, home, "ДОМАШНЯЯ СЕТЬ", m_homeCaption);
    m_password = addMenuButton(*this, 43, 105, "ЗАДАТЬ ПАРОЛЬ", &NetworkConnectionPage::onControl);
    m_status = addMenuButton(*this, 43, 145, "СОСТОЯНИЕ ПОДКЛЮЧЕНИЯ", &NetworkConnectionPage::onControl);
    addOkCancel(&NetworkConnectionPage::onControl);
    m_ok->setBitmaps(44, 185, ui::kLargeButtonNormal, ui::kLargeButtonPressed);
    m_cancel->setBitmaps(182, 185, ui::kLargeButtonNormal, ui::kLargeButtonPressed);
}

void NetworkConnectionPage::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<NetworkConnectionPage*>(receiver);
    if (control == self->m_internetCaption) {
        self->m_internet->toggle();
    } else if (control == self->m_homeCaption) {
        self->m_home->toggle();
    } else if (control == self->m_password) {
        openNetworkPasswordPage(self->m_app, self->m_ctx);
    } else if (control == self->m_status) {
        openNetworkStatusPage(self->m_app, self->m_ctx, self->m_remoteHost);
    } else if (control == self->m_ok) {
        self->save();
    } else if (control == self->m_cancel) {
        self->close();
    }
}

void NetworkConnectionPage::save() {
    const bool internet = m_internet->checked();
    const bool home = m_home->checked();
    {
        runtime::PlantLockGuard lock(m_ctx);
        m_ctx.settings.user.LAN_EN_LOC = home ? 1 : 0;
        m_ctx.settings.user.LAN_EN_REM = internet ? 1 : 0;
        // A failed write leaves the values in memory: the network thread acts on them all the same.
        m_ctx.saveUserSettings();
    }
    // The driver settings matter only to a panel that uses the network, and a change to them acts only after
    // a restart.
    if ((!internet && !home) || !settings::applyLinkSettings(m_ctx.keyValues())) {
        close();
        return;
    }
    auto* box = new ui::MessageBox(m_app);
    // "ОТМЕНА" puts the restart off: a running boiler need not stop now, the settings act at the next start.
    box->build("ВНИМАНИЕ!", "ДЛЯ ПРИМЕНЕНИЯ НАСТРОЕК КОТЕЛ БУДЕТ ПЕРЕЗАГРУЖЕН", ui::MessageBoxKind::OkCancel);
    box->setResultHandler(this, &NetworkConnectionPage::onRestartConfirmed);
    m_app->pushScreen(box);
}

void NetworkConnectionPage::onRestartConfirmed(ui::Widget* receiver, int cancelled) {
    auto* self = static_cast<NetworkConnectionPage*>(receiver);
    // Returns only when the restart could not be made; the saved settings then act at the next one.
    if (!cancelled)
        self->m_ctx.device().restartDevice();
    self->close();
}

NetworkPasswordPage::NetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx)
    : Dialog(app), m_ctx(ctx) {
    auto* title = addTitle("СЕТЕВОЙ ПАРОЛЬ", 35);
    title->setup(0, 10, ui::kScreenWidth, 35, 0, "СЕТЕВОЙ ПАРОЛЬ");
    for (std::size_t k = 0; k < kDigits; ++k) {
        const auto left = static_cast<std::int32_t>(3 + 53 * k);
        m_up[k] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_up[k]->setBitmaps(left, 50, kUpNormal, kUpPressed);
        m_up[k]->setHandler(this, &NetworkPasswordPage::onControl);
        m_digitLabels[k] = adopt(std::make_unique<ui::Label>(this));
        m_digitLabels[k]->setup(left, 77, 50, 43, 0, "0");
        m_digitLabels[k]->setFont(32, ui::FontWeight::Bold);
        m_digitLabels[k]->setFormat(ui::kTextCentre + ui::kTextVCentre);
        m_down[k] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_down[k]->setBitmaps(left, 120, kDownNormal, kDownPressed);
        m_down[k]->setHandler(this, &NetworkPasswordPage::onControl);
    }
    addOkCancel(&NetworkPasswordPage::onControl);
}

std::int32_t NetworkPasswordPage::value() const {
    std::int32_t v = 0;
    for (const int d : m_digits)
        v = v * 10 + d;
    return v;
}

void NetworkPasswordPage::step(std::size_t column, int delta) {
    m_digits[column] = (m_digits[column] + delta + 10) % 10;
    m_digitLabels[column]->setText(std::to_string(m_digits[column]));
    m_digitLabels[column]->invalidate();
}

void NetworkPasswordPage::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<NetworkPasswordPage*>(receiver);
    for (std::size_t k = 0; k < kDigits; ++k) {
        if (control == self->m_up[k])
            return self->step(k, 1);
        if (control == self->m_down[k])
            return self->step(k, -1);
    }
    if (control == self->m_ok) {
        {
            runtime::PlantLockGuard lock(self->m_ctx);
            self->m_ctx.settings.user.LAN_PWD = self->value();
            self->m_ctx.saveUserSettings();
        }
        self->close();
    } else if (control == self->m_cancel) {
        self->close();
    }
}

NetworkStatusPage::NetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx, std::string remoteHost)
    : Dialog(app), m_ctx(ctx), m_remoteHost(std::move(remoteHost)) {
    addTitle("СОСТОЯНИЕ СЕТИ", 20);
    m_statusLabel = adopt(std::make_unique<ui::Label>(this));
    m_statusLabel->setup(20, 24, 280, 75, 0, "");
    m_statusLabel->setFont(11, ui::FontWeight::Bold);
    m_statusLabel->setFormat(ui::kTextWordWrap);
    m_back = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_back, 113, 175, "НАЗАД");
    m_back->setHandler(this, &NetworkStatusPage::onControl);
    refresh(ui::Redraw::No);
}

void NetworkStatusPage::refresh(ui::Redraw redraw) {
    const std::string text = net::networkStatusText(m_ctx.networkStatus.read(), m_remoteHost);
    if (text == m_statusLabel->text())
        return;
    m_statusLabel->setText(text);
    if (redraw == ui::Redraw::Yes)
        m_statusLabel->invalidate();
}

void NetworkStatusPage::onShow() {
    refresh(ui::Redraw::Yes);
    if (m_app)
        m_app->startTimer(this, kRefreshMs);
    Dialog::onShow();
}

void NetworkStatusPage::onHide() {
    if (m_app)
        m_app->stopTimer(this);
    Dialog::onHide();
}

void NetworkStatusPage::onTimer() {
    refresh(ui::Redraw::Yes);
}

void NetworkStatusPage::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<NetworkStatusPage*>(receiver);
    if (control == self->m_back)
        self->close();
}

NetworkConnectionPage* openNetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                                 std::string remoteHost) {
    auto* page = new NetworkConnectionPage(app, ctx, std::move(remoteHost));
    app->pushScreen(page);
    return page;
}

NetworkPasswordPage* openNetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx) {
    auto* page = new NetworkPasswordPage(app, ctx);
    app->pushScreen(page);
    return page;
}

NetworkStatusPage* openNetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                         std::string remoteHost) {
    auto* page = new NetworkStatusPage(app, ctx, std::move(remoteHost));
    app->pushScreen(page);
    return page;
}

} // namespace screens
