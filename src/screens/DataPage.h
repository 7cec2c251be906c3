#pragma once

#include "platform/Clock.h"
#include "screens/PlantView.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Screen.h"

#include <string>

namespace screens {

// The date as the data page shows it: "16 ДЕКАБРЯ\nСРЕДА".
std::string dataPageDate(const platform::LocalDateTime& t);
// "07:05".
std::string dataPageTime(const platform::LocalDateTime& t);
std::string_view heatingModeText(std::int32_t heatMode);
std::string_view burnModeText(std::int32_t burnMode, std::int32_t fuel);

// Page 2: set-points, operating modes, and the date and time.
class DataPage final : public ui::Screen {
public:
    static constexpr std::int32_t kClockCheckMs = 1000;

    // clock and view: not owned; both outlive the page.
    DataPage(ui::AppWindow* app, platform::Clock& clock, const PlantView& view);

    void paint(ui::Canvas& dc) override;
    void onShow() override;
    void onHide() override;
    void onTimer() override;
    // Set-points, power and modes changed elsewhere (a remote command) follow on the next refresh.
    void onRefresh() override;

    const ui::Label& powerLabel() const { return *m_power; }
    const ui::Label& heatingModeLabel() const { return *m_heatingMode; }
    const ui::Label& burnModeLabel() const { return *m_burnMode; }

private:
    struct Shown {
        std::int32_t POW_UST = -1, TWAT_UST = -1, TAIR_UST = -1, HEAT_MODE = -1, BURN_MODE = -1, FUEL = -1;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    void setTexts();

    platform::Clock& m_clock;
    const PlantView& m_view;
    platform::LocalDateTime m_time;
    Shown m_shown;
    ui::Label* m_power = nullptr;
    ui::ValueLabel* m_water = nullptr;
    ui::ValueLabel* m_room = nullptr;
    ui::Label* m_heatingMode = nullptr;
    ui::Label* m_burnMode = nullptr;
};

} // namespace screens
