/*
 * Runs the tabbed home screen from one shared snapshot, m_view. Showing, refreshing and page
 * switching each retake that snapshot before a page or the alert tab uses it, so both work from
 * the same moment of plant data. build() must run before the other methods, since it creates the
 * tabs and pages they reach. Page switching keeps m_current, the checked tab and the attached
 * child in step.
 */
#include "screens/MainScreen.h"

#include "screens/BoilerPage.h"
#include "screens/DataPage.h"
#include "screens/InfoPage.h"
#include "screens/PumpsPage.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/MessageBox.h"

namespace screens {

namespace {

constexpr std::int32_t kMainBackground = 167;
constexpr std::int32_t kTabNormal = 171;
constexpr std::int32_t kTabSelected = 170;
constexpr std::array<const char*, 4> kTabTexts{"КОТЕЛ", "НАСОСЫ", "ДАННЫЕ", "ИНФО"};

} // namespace

MainScreen::MainScreen(ui::AppWindow* app, runtime::AppContext& ctx, const std::int32_t* burnerHeld)
    : Screen(app), m_ctx(ctx), m_burnerHeld(burnerHeld) {
    setBackground(kMainBackground);
}

MainScreen::~MainScreen() {
    // The pages are ours alone: the current one leaves the children before the screen deletes them.
    if (ui::Widget* p = page(m_current); p && p->parent() == this)
        removeChild(p);
}

void MainScreen::build() {
    // Taken before the pages exist because all four are constructed with m_view.
    m_view = takePlantView(m_ctx, m_burnerHeld);
    for (std::size_t i = 0; i < 3; ++i)
        m_tabs[i] = adopt(std::make_unique<ui::TabButton>(this));
    m_infoTab = adopt(std::make_unique<ui::AlertTab>(this));
    // The fourth tab is reachable both as m_infoTab, for alerts, and as m_tabs[3], for the loops
    // over the tabs.
    m_tabs[3] = m_infoTab;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        // Tabs stand 80 apart, so the alert tab's 240 continues the row 0, 80, 160.
        if (i == 3)
            m_infoTab->setAlertBitmaps(240, 0, kTabNormal, kTabSelected);
        else
            m_tabs[i]->setBitmaps(std::int32_t(i) * 80, 0, kTabNormal, kTabSelected);
        m_tabs[i]->setText(kTabTexts[i]);
        m_tabs[i]->onClick([this, i] { selectPage(static_cast<MainPage>(i)); });
    }
    // Must agree with m_current, set to Boiler below; nothing else checks a tab until the page
    // changes.
    m_tabs[0]->setChecked(true, ui::Redraw::No);
    m_menu = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_menu, 0, 188, "МЕНЮ");
    // The opener is looked up at tap time, so setMenuOpener() may be called after build().
    m_menu->onClick([this] {
        if (m_openMenu)
            m_openMenu();
    });

    m_boiler = std::make_unique<BoilerPage>(m_app, m_ctx, m_view);
    m_pumps = std::make_unique<PumpsPage>(m_app, m_view);
    m_data = std::make_unique<DataPage>(m_app, m_ctx.clock(), m_view);
    m_info = std::make_unique<InfoPage>(m_app, m_view, readMakerBlock(m_ctx.paths().deviceDir / "maker.txt"));
    m_current = MainPage::Boiler;
    addChild(m_boiler.get());
    // Detached pages start hidden: no timers, no animations.
    m_pumps->onHide();
    m_data->onHide();
    m_info->onHide();
}

// Gives null before build() and for a value outside the enum; the destructor and onRefresh() test
// for that.
ui::Widget* MainScreen::page(MainPage p) const {
    switch (p) {
    case MainPage::Boiler:
        return m_boiler.get();
    case MainPage::Pumps:
        return m_pumps.get();
    case MainPage::Data:
        return m_data.get();
    case MainPage::Info:
        return m_info.get();
    }
    return nullptr;
}

void MainScreen::onShow() {
    m_view = takePlantView(m_ctx, m_burnerHeld);
    Screen::onShow();
}

// Faults outrank warnings, and the info page itself silences both: with faults and warnings set,
// the boiler page gives Fault and the info page None.
void MainScreen::updateAlert() {
    const bool onInfo = m_current == MainPage::Info;
    ui::AlertLevel level = ui::AlertLevel::None;
    if (m_view.plant.faults != 0 && !onInfo)
        level = ui::AlertLevel::Fault;
    else if (m_view.plant.warnings != 0 && !onInfo)
        level = ui::AlertLevel::Warning;
    m_infoTab->setAlert(level);
}

void MainScreen::onRefresh() {
    m_view = takePlantView(m_ctx, m_burnerHeld);
    if (ui::Widget* p = page(m_current))
        p->onRefresh();
    updateAlert();
}

void MainScreen::selectPage(MainPage next) {
    if (next != m_current) {
        for (std::size_t i = 0; i < m_tabs.size(); ++i)
            m_tabs[i]->setChecked(i == std::size_t(next), ui::Redraw::Yes);
        // The old page must leave while m_current still names it. The new snapshot comes before
        // onShow() so that the page opens on current data, and updateAlert() comes last because it
        // depends on the new m_current.
        removeChild(page(m_current));
        m_current = next;
        m_view = takePlantView(m_ctx, m_burnerHeld);
        addChild(page(next));
        page(next)->onShow();
        updateAlert();
    }
    invalidate();
}

} // namespace screens
