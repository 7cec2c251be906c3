/*
 * Implements three network dialogs that exchange data with the rest of the program through the
 * shared AppContext. The connection page copies its two switches out of the user settings and
 * writes them back on "ОК", and it opens the other two pages on top of itself. The password page
 * builds a number from separate digits and stores it the same way. The status page only reads,
 * polling by timer while shown. Settings are touched only under PlantLockGuard, held just for the
 * copy or the store and save.
 */
#include "screens/NetworkPages.h"

#include "net/NetworkStatusText.h"
#include "settings/NetworkIdentity.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"

#include <memory>
#include <utility>

namespace screens {

namespace {

constexpr std::int32_t kUpNormal = 213;
constexpr std::int32_t kUpPressed = 210;
constexpr std::int32_t kDownNormal = 211;
constexpr std::int32_t kDownPressed = 212;

// White text would vanish on the light plate; the pressed plate is dark blue.
ui::Button* addMenuButton(ui::Screen& page, std::int32_t left, std::int32_t top, std::string_view text,
                          ui::Control::Action action) {
    return addWideButton(page, left, top, text, ui::style::kDarkButton.withSize(11), std::move(action));
}

} // namespace

NetworkConnectionPage::NetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                             std::string remoteHost)
    : Dialog(app), m_ctx(ctx), m_remoteHost(std::move(remoteHost)) {
    // Copied out so that the lock is released before the widgets are built.
    bool internet = false;
    bool home = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        // Only exactly 1 counts as on. A stored 2 therefore shows as off, and "ОК" without a tap
        // on the switch rewrites it as 0.
        internet = m_ctx.settings.user.LAN_EN_REM == 1;
        home = m_ctx.settings.user.LAN_EN_LOC == 1;
    }
    addTitle("СЕТЕВОЕ ПОДКЛЮЧЕНИЕ", 20);
    // Returns the box and hands its caption back through the reference, so one call fills both
    // members of a row.
    const auto addToggle = [this](std::int32_t top, bool on, std::string_view caption, ui::Label*& label) {
        auto* box = screens::addCheckBox(*this, 43, top, on, ui::Rect::fromSize(89, top, 0, 0), kOptionPlate,
                                         caption);
        label = box->caption();
        return box;
    };
    m_internet = addToggle(25, internet, "ИНТЕРНЕТ", m_internetCaption);
    m_home = addToggle(65, home, "ДОМАШНЯЯ СЕТЬ", m_homeCaption);
    m_password =
        addMenuButton(*this, 43, 105, "ЗАДАТЬ ПАРОЛЬ", [this] { openNetworkPasswordPage(m_app, m_ctx); });
    // The host name is passed as a copy, so the status page can be opened again and again from
    // this one.
    m_status = addMenuButton(*this, 43, 145, "СОСТОЯНИЕ ПОДКЛЮЧЕНИЯ",
                             [this] { openNetworkStatusPage(m_app, m_ctx, m_remoteHost); });
    // Has to precede the two setBitmaps calls, which move the buttons it creates below the last
    // row at 145.
    addOkCancel([this] { save(); }, [this] { close(); });
    m_ok->setBitmaps(44, 185, ui::kLargeButtonNormal, ui::kLargeButtonPressed);
    m_cancel->setBitmaps(182, 185, ui::kLargeButtonNormal, ui::kLargeButtonPressed);
}

// Stores both switches in one hold of the lock, then decides whether a restart is needed. With
// home on and internet off it stores LAN_EN_LOC 1 and LAN_EN_REM 0 and goes on to the link
// settings; with both off the short-circuit skips applyLinkSettings() altogether. The page closes
// at once unless that call returns true, in which case the message box decides.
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
    auto box = std::make_unique<ui::MessageBox>(m_app);
    // "ОТМЕНА" puts the restart off: a running boiler need not stop now, the settings act at the next start.
    box->build("ВНИМАНИЕ!", "ДЛЯ ПРИМЕНЕНИЯ НАСТРОЕК КОТЕЛ БУДЕТ ПЕРЕЗАГРУЖЕН", ui::MessageBoxKind::OkCancel);
    // The page stays open under the box because this handler still uses it; either answer ends in
    // close().
    box->onResult([this](bool cancelled) {
        // Returns only when the restart could not be made; the saved settings then act at the next one.
        if (!cancelled)
            m_ctx.device().restartDevice();
        close();
    });
    m_app->push(std::move(box));
}

NetworkPasswordPage::NetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx)
    : Dialog(app), m_ctx(ctx) {
    auto* title = addTitle("СЕТЕВОЙ ПАРОЛЬ", 35);
    // Replaces the rectangle that addTitle() gave the label, moving the title down to 10.
    title->setup(0, 10, ui::kScreenWidth, 35, 0, "СЕТЕВОЙ ПАРОЛЬ");
    for (std::size_t k = 0; k < kDigits; ++k) {
        // Columns are 53 apart and the labels 50 wide, leaving gaps of 3: the first starts at 3,
        // the sixth at 268 and ends at 318.
        const auto left = static_cast<std::int32_t>(3 + 53 * k);
        m_up[k] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_up[k]->setBitmaps(left, 50, kUpNormal, kUpPressed);
        // k is captured by value, so each arrow keeps its own column after the loop has moved on.
        m_up[k]->onClick([this, k] { step(k, 1); });
        m_digitLabels[k] = adopt(std::make_unique<ui::Label>(this));
        m_digitLabels[k]->setup(left, 77, 50, 43, 0, "0");
        m_digitLabels[k]->setStyle(ui::style::kCentred.withSize(32));
        m_down[k] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_down[k]->setBitmaps(left, 120, kDownNormal, kDownPressed);
        m_down[k]->onClick([this, k] { step(k, -1); });
    }
    addOkCancel(
        [this] {
            {
                runtime::PlantLockGuard lock(m_ctx);
                // Replaces the stored password with whatever the digits show, which is 0 if none
                // was stepped; "ОТМЕНА" leaves the stored one alone.
                m_ctx.settings.user.LAN_PWD = value();
                m_ctx.saveUserSettings();
            }
            close();
        },
        [this] { close(); });
}

// Shifts the sum one decimal place for each digit, leftmost first: 0,0,1,2,3,4 gives 1234, so
// leading zeros leave no trace. The largest result, 999999, fits easily in 32 bits.
std::int32_t NetworkPasswordPage::value() const {
    std::int32_t v = 0;
    for (const int d : m_digits)
        v = v * 10 + d;
    return v;
}

void NetworkPasswordPage::step(std::size_t column, int delta) {
    // The added 10 keeps the remainder from going negative: 0 stepped down is 9 % 10 = 9, and 9
    // stepped up is 20 % 10 = 0.
    m_digits[column] = (m_digits[column] + delta + 10) % 10;
    m_digitLabels[column]->setText(std::to_string(m_digits[column]));
    m_digitLabels[column]->invalidate();
}

NetworkStatusPage::NetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx, std::string remoteHost)
    : Dialog(app), m_ctx(ctx), m_remoteHost(std::move(remoteHost)) {
    addTitle("СОСТОЯНИЕ СЕТИ", 20);
    m_statusLabel = adopt(std::make_unique<ui::Label>(this));
    m_statusLabel->setup(20, 24, 280, 75, 0, "");
    m_statusLabel->setStyle(ui::style::kSmallCaption.withFormat(ui::kTextWordWrap));
    m_back = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_back, 113, 175, "НАЗАД");
    m_back->onClick([this] { close(); });
    // Fills the label before the page is first drawn, so no redraw is requested.
    refresh(ui::Redraw::No);
}

// Rebuilds the whole text on each call but touches the label only when it differs, so an unchanged
// status costs no repaint every second.
void NetworkStatusPage::refresh(ui::Redraw redraw) {
    const std::string text = net::networkStatusText(m_ctx.networkStatus.read(), m_remoteHost);
    if (text == m_statusLabel->text())
        return;
    m_statusLabel->setText(text);
    if (redraw == ui::Redraw::Yes)
        m_statusLabel->invalidate();
}

void NetworkStatusPage::onShow() {
    // Brings the text up to date at once instead of leaving it stale until the first timer tick.
    refresh(ui::Redraw::Yes);
    if (m_app)
        m_app->startTimer(this, kRefreshMs);
    Dialog::onShow();
}

void NetworkStatusPage::onHide() {
    // Pairs with startTimer() in onShow(), so a covered or closed page no longer polls.
    if (m_app)
        m_app->stopTimer(this);
    Dialog::onHide();
}

void NetworkStatusPage::onTimer() {
    refresh(ui::Redraw::Yes);
}

// The plain pointer is taken before the move, which empties page. It is for access only: the
// window owns the page, and the pointer dies with it. The two functions below follow the same
// pattern.
NetworkConnectionPage* openNetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                                 std::string remoteHost) {
    auto page = std::make_unique<NetworkConnectionPage>(app, ctx, std::move(remoteHost));
    NetworkConnectionPage* shown = page.get();
    app->push(std::move(page));
    return shown;
}

NetworkPasswordPage* openNetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx) {
    auto page = std::make_unique<NetworkPasswordPage>(app, ctx);
    NetworkPasswordPage* shown = page.get();
    app->push(std::move(page));
    return shown;
}

NetworkStatusPage* openNetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                         std::string remoteHost) {
    auto page = std::make_unique<NetworkStatusPage>(app, ctx, std::move(remoteHost));
    NetworkStatusPage* shown = page.get();
    app->push(std::move(page));
    return shown;
}

} // namespace screens
