#pragma once

#include "runtime/AppContext.h"
#include "screens/PlantView.h"
#include "ui/widgets/AlertTab.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Screen.h"

#include <array>
#include <functional>
#include <memory>

namespace screens {

class BoilerPage;
class PumpsPage;
class DataPage;
class InfoPage;

enum class MainPage { Boiler = 0, Pumps = 1, Data = 2, Info = 3 };

// The bottom of the screen stack, never closed: four tabs over four pages and the "МЕНЮ" button. It owns
// the pages for the life of the program and attaches the current one as its last child. Every refresh
// copies the plant data and settings once, under plantLock, and the pages show that copy.
class MainScreen final : public ui::Screen {
public:
    // ctx: not owned; outlives the screen. burnerHeld: the control state's flag (read under plantLock), or
    // null.
    MainScreen(ui::AppWindow* app, runtime::AppContext& ctx, const std::int32_t* burnerHeld = nullptr);
    ~MainScreen() override;

    // Creates the tabs, the menu button and the four pages, and attaches the boiler page.
    void build();
    // What "МЕНЮ" opens; none: nothing.
    void setMenuOpener(std::function<void()> open) { m_openMenu = std::move(open); }

    void onShow() override;
    void onRefresh() override;

    MainPage current() const { return m_current; }
    void selectPage(MainPage page);
    const PlantView& view() const { return m_view; }
    ui::TabButton& tab(MainPage page) const { return *m_tabs[std::size_t(page)]; }
    ui::AlertTab& infoTab() const { return *m_infoTab; }
    ui::Button& menuButton() const { return *m_menu; }
    BoilerPage& boilerPage() const { return *m_boiler; }
    PumpsPage& pumpsPage() const { return *m_pumps; }
    DataPage& dataPage() const { return *m_data; }
    InfoPage& infoPage() const { return *m_info; }

private:
    ui::Widget* page(MainPage p) const;
    void updateAlert();

    runtime::AppContext& m_ctx;
    const std::int32_t* m_burnerHeld;
    PlantView m_view;
    std::array<ui::TabButton*, 4> m_tabs{};
    ui::AlertTab* m_infoTab = nullptr;
    ui::Button* m_menu = nullptr;
    std::unique_ptr<BoilerPage> m_boiler;
    std::unique_ptr<PumpsPage> m_pumps;
    std::unique_ptr<DataPage> m_data;
    std::unique_ptr<InfoPage> m_info;
    MainPage m_current = MainPage::Boiler;
    std::function<void()> m_openMenu;
};

} // namespace screens
