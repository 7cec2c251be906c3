#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"

#include <array>
#include <string>

namespace ui {
class RepeatButton;
} // namespace ui

namespace screens {

// "СЕТЕВОЕ ПОДКЛЮЧЕНИЕ": internet and home-network access on or off, and the way to the password and status
// pages. "ОК" saves both switches; when access is on and the adapter's driver settings had to be changed, the
// panel must restart for them to act, and says so before it does.
class NetworkConnectionPage final : public Dialog {
public:
    // ctx: not owned; outlives the page. remoteHost: the remote server's name, shown on the status page.
    NetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx, std::string remoteHost);

    ui::ToggleButton* internetToggle() const { return m_internet; }
    ui::ToggleButton* homeToggle() const { return m_home; }
    ui::Label* internetCaption() const { return m_internetCaption; }
    ui::Label* homeCaption() const { return m_homeCaption; }
    ui::Button* passwordButton() const { return m_password; }
    ui::Button* statusButton() const { return m_status; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    void save();

    runtime::AppContext& m_ctx;
    std::string m_remoteHost;
    ui::ToggleButton* m_internet = nullptr;
    ui::ToggleButton* m_home = nullptr;
    ui::Label* m_internetCaption = nullptr;
    ui::Label* m_homeCaption = nullptr;
    ui::Button* m_password = nullptr;
    ui::Button* m_status = nullptr;
};

// "СЕТЕВОЙ ПАРОЛЬ": six digits, most significant on the left, each stepped up and down with wrap-around. The
// stored password is never shown: the page always opens at 000000, and a password of 0 turns network access
// off.
class NetworkPasswordPage final : public Dialog {
public:
    static constexpr std::size_t kDigits = 6;

    // ctx: not owned; outlives the page.
    NetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx);

    ui::RepeatButton* upButton(std::size_t column) const { return m_up[column]; }
    ui::RepeatButton* downButton(std::size_t column) const { return m_down[column]; }
    ui::Label* digitLabel(std::size_t column) const { return m_digitLabels[column]; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    // The six digits read as one decimal number.
    std::int32_t value() const;

private:
    void step(std::size_t column, int delta);

    runtime::AppContext& m_ctx;
    std::array<int, kDigits> m_digits{};
    std::array<ui::RepeatButton*, kDigits> m_up{};
    std::array<ui::RepeatButton*, kDigits> m_down{};
    std::array<ui::Label*, kDigits> m_digitLabels{};
};

// "СОСТОЯНИЕ СЕТИ": the adapter, its address, the home network's clients and the internet link, refreshed
// every second while the page is on top.
class NetworkStatusPage final : public Dialog {
public:
    static constexpr std::int32_t kRefreshMs = 1000;

    // ctx: not owned; outlives the page. remoteHost: the remote server's name, shown while its link is up.
    NetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx, std::string remoteHost);

    ui::Label* statusLabel() const { return m_statusLabel; }
    ui::Button* backButton() const { return m_back; }

    void onShow() override;
    void onHide() override;
    void onTimer() override;

private:
    void refresh(ui::Redraw redraw);

    runtime::AppContext& m_ctx;
    std::string m_remoteHost;
    ui::Label* m_statusLabel = nullptr;
    ui::Button* m_back = nullptr;
};

// Create a page and push it on top of the window, which deletes it once it closes.
NetworkConnectionPage* openNetworkConnectionPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                                 std::string remoteHost);
NetworkPasswordPage* openNetworkPasswordPage(ui::AppWindow* app, runtime::AppContext& ctx);
NetworkStatusPage* openNetworkStatusPage(ui::AppWindow* app, runtime::AppContext& ctx,
                                         std::string remoteHost);

} // namespace screens
