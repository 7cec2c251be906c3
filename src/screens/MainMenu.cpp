/*
 * Builds the main menu and the pump and valve submenu from static tables that pair a caption with
 * an opener function. build() turns the table rows into buttons, leaving out those the hardware or
 * services do not support, and addEntry() ties each button to its row. A tap runs the row's
 * opener, which takes what it needs from menu.services() and usually pushes a screen over the
 * menu. Start/stop differs: it replaces the menu. The service entry comes back to the menu through
 * onServiceCode() once a code has been entered.
 */
#include "screens/MainMenu.h"

#include "screens/ConfigurationScreen.h"
#include "screens/DateTimeDialog.h"
#include "screens/DisplayDialogs.h"
#include "screens/FuelScreens.h"
#include "screens/HistoryScreen.h"
#include "screens/NetworkPages.h"
#include "screens/OperatingModeDialog.h"
#include "screens/PasswordScreen.h"
#include "screens/PlantView.h"
#include "screens/SettingsDialogs.h"
#include "screens/StartStopScreens.h"
#include "screens/ThermostatScreen.h"
#include "screens/ValveDialog.h"
#include "screens/WeatherCurveDialog.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kMenuBackground = 189;
constexpr std::int32_t kEntryNormal = 183;
constexpr std::int32_t kEntryPressed = 182;
constexpr std::int32_t kEntryGap = 6;
// These captions have names because the build() methods compare against them to leave out a row or
// choose its button type; the table and the test must use the same text.
constexpr std::string_view kBacklightEntry = "ПОДСВЕТКА ЭКРАНА";
constexpr std::string_view kServiceEntry = "СЕРВИСНОЕ МЕНЮ";
constexpr std::string_view kHistoryEntry = "ГРАФИКИ";
constexpr std::string_view kSecondValveEntry = "КЛАПАН 2";

template <class Menu>
void openEntry(Menu& menu, const MenuEntry<Menu>& entry) {
    // A row without an opener is allowed and does nothing when tapped.
    if (entry.open)
        entry.open(menu);
}

void styleBackButton(ui::Button& button, std::int32_t left, std::int32_t top) {
    ui::styleDialogButton(button, left, top, "НАЗАД");
}

// The menu stays open under the new screen, so references to it held by that screen remain usable.
template <class Menu>
void push(Menu& menu, std::unique_ptr<ui::Screen> screen) {
    menu.app()->push(std::move(screen));
}

// beginStartStop() decides which screen is due; None leaves the menu as it is. The others take the
// menu's place, so closing them does not lead back to it. Each branch returns at once, since the
// menu is already closed by then.
void openStartStop(MainMenu& menu) {
    control::Controller& controller = menu.services().controller;
    ui::AppWindow* app = menu.app();
    switch (beginStartStop(controller)) {
    case StartStopScreen::None:
        return;
    case StartStopScreen::LightUp:
        menu.replaceWith(std::make_unique<LightUpPanel>(app, controller));
        return;
    case StartStopScreen::StopConfirmation:
        menu.replaceWith(std::make_unique<StopConfirmation>(app, controller));
        return;
    case StartStopScreen::SemiAutomatic:
        menu.replaceWith(std::make_unique<SemiAutoStartStop>(app, controller));
        return;
    }
}

void openPumpValveMenu(MainMenu& menu) {
    auto sub = std::make_unique<PumpValveMenu>(menu.app(), menu.services());
    // The submenu is filled before it is handed over, so the window never gets an empty one.
    sub->build();
    push(menu, std::move(sub));
}

void openTouchSound(MainMenu& menu) {
    push(menu, std::make_unique<TouchSoundDialog>(menu.app(), menu.services().ctx));
}

void openBacklight(MainMenu& menu) {
    push(menu, std::make_unique<BacklightDialog>(menu.app(), menu.services().ctx));
}

void openNetwork(MainMenu& menu) {
    // This function is given the window itself, so there is no screen to push here.
    openNetworkConnectionPage(menu.app(), menu.services().ctx, menu.services().remoteHost);
}

void openThermostat(MainMenu& menu) {
    push(menu, std::make_unique<ThermostatScreen>(menu.app(), menu.services().ctx));
}

void openConfiguration(MainMenu& menu) {
    MenuServices& s = menu.services();
    push(menu, std::make_unique<ConfigurationScreen>(menu.app(), s.controller, s.ctx.paths().sdCard));
}

void openOperatingMode(MainMenu& menu) {
    push(menu, std::make_unique<OperatingModeDialog>(menu.app(), menu.services().controller));
}

void openBoilerCurve(MainMenu& menu) {
    push(menu, std::make_unique<WeatherCurveDialog>(menu.app(), menu.services().ctx, CurveKind::Boiler));
}

void openDateTime(MainMenu& menu) {
    push(menu, std::make_unique<DateTimeDialog>(menu.app(), menu.services().ctx));
}

// The valve number is a template argument, so each valve gets a plain function whose address fits
// the table.
template <int Valve>
void openValve(PumpValveMenu& menu) {
    push(menu, std::make_unique<ValveDialog>(menu.app(), menu.services().ctx, Valve));
}

// The settings dialogs push themselves over the menu they were opened from.
template <TileDialog* (*open)(ui::AppWindow*, runtime::AppContext&), class Menu>
void openDialog(Menu& menu) {
    // The dialog function is a template argument for the same reason: the table stores only a
    // function pointer. The returned dialog is not needed, as it has already been pushed.
    open(menu.app(), menu.services().ctx);
}

void openFuel(MainMenu& menu) {
    // Without fuel records a tap on this entry does nothing.
    if (records::FuelRecords* fuel = menu.services().fuel)
        push(menu, std::make_unique<FuelScreen>(menu.app(), *fuel));
}

void openHistory(MainMenu& menu) {
    // history is dereferenced without a test here, because MainMenu::build() leaves the entry out
    // when it is null. Any other caller must check first.
    auto screen = std::make_unique<HistoryScreen>(menu.app(), menu.services().ctx, *menu.services().history);
    screen->build();
    menu.app()->push(std::move(screen));
}

void openPassword(MainMenu& menu) {
    auto screen = std::make_unique<PasswordScreen>(menu.app());
    // The password screen writes the digits into the menu's own m_entered, and the callback holds
    // the menu by reference. The menu must therefore outlive it, which is why this screen is
    // pushed and does not replace the menu.
    screen->build(&menu.enteredCode(), [&menu](bool cancelled) { menu.onServiceCode(cancelled); });
    push(menu, std::move(screen));
}

} // namespace

template <class Menu>
void EntryMenu<Menu>::close() {
    m_app->close(this);
}

// Returns null for an unknown caption and also for a row that build() left out, such as the
// backlight entry on a panel whose backlight is not adjustable.
template <class Menu>
ui::Button* EntryMenu<Menu>::entryButton(std::string_view text) const {
    for (const auto& [button, entry] : m_rows)
        if (entry->text == text)
            return button;
    return nullptr;
}

// Needs m_list to exist. Both the click handler and m_rows keep the address of entry, so it must
// outlive the menu; the static tables ensure that. The cast is valid because Menu itself derives
// from EntryMenu<Menu>.
template <class Menu>
void EntryMenu<Menu>::addEntry(std::unique_ptr<ui::Button> button, const Entry& entry) {
    button->onClick([this, &entry] { openEntry(static_cast<Menu&>(*this), entry); });
    m_rows.emplace_back(m_list->addItem(std::move(button)), &entry);
}

// The template's members are defined in this source file, so each menu type needs its
// instantiation here; a further menu would fail to link without its own line.
template class EntryMenu<MainMenu>;
template class EntryMenu<PumpValveMenu>;

void styleEntryButton(ui::Button& button, std::string_view text, const ui::TextStyle& style) {
    button.setBitmaps(0, 0, kEntryNormal, kEntryPressed);
    button.setStyle(style);
    button.setText(text);
}

// ---- MainMenu ----

const std::vector<MainMenu::Entry>& MainMenu::entries() {
    // Built on the first call and never changed after that, which keeps the row addresses held by
    // addEntry() valid. The order here is the order on the screen.
    static const std::vector<Entry> rows = {
        {"МОЩНОСТЬ КОТЛА", &openDialog<&openPowerDialog, MainMenu>},
        {"T °C ПОДАЧИ", &openDialog<&openFlowTemperatureDialog, MainMenu>},
        {"T °C ПОМЕЩЕНИЯ", &openDialog<&openRoomTemperatureDialog, MainMenu>},
        {"КОРРЕКЦИЯ ГОРЕНИЯ", &openDialog<&openCombustionDialog, MainMenu>},
        {"ПУСК/СТОП КОТЛА", &openStartStop},
        {"РЕЖИМ РАБОТЫ КОТЛА", &openOperatingMode},
        {"ПОГОД. РЕГУЛИРОВАНИЕ", &openBoilerCurve},
        {"ТЕРМОСТАТ", &openThermostat},
        {"НАСОСЫ И КЛАПАНЫ", &openPumpValveMenu},
        {"ВРЕМЯ И ДАТА", &openDateTime},
        {"ПОДДЕРЖАНИЕ ГОРЕНИЯ", &openDialog<&openKeepBurningDialog, MainMenu>},
        {"ВЫТЯЖНОЙ ВЕНТИЛЯТОР", &openDialog<&openExhaustFanDialog, MainMenu>},
        {"СЕТЕВОЕ ПОДКЛЮЧЕНИЕ", &openNetwork},
        {"ПРОЧЕЕ", &openDialog<&openMiscDialog, MainMenu>},
        {"ЗВУК НАЖАТИЯ", &openTouchSound},
        {kBacklightEntry, &openBacklight},
        {"НАСТРОЙКИ", &openConfiguration},
        {"ТОПЛИВО", &openFuel},
        {kHistoryEntry, &openHistory},
        {kServiceEntry, &openPassword},
    };
    return rows;
}

void MainMenu::build() {
    setBackground(kMenuBackground);
    // Digits from an earlier use of the menu are dropped; after a wrong code they are kept.
    m_entered = {};
    // Comes before the loop, as the list is the parent of every entry button.
    m_list = adopt(std::make_unique<ui::ScrollList>(m_app, 12, 15, 100, 210));
    m_list->setGap(kEntryGap);
    const bool backlight = m_services.ctx.backlight().adjustable();
    for (const Entry& e : entries()) {
        // Rows that could not work are skipped: the backlight if it cannot be adjusted, the plots
        // if there is no recorder.
        if ((e.text == kBacklightEntry && !backlight) || (e.text == kHistoryEntry && !m_services.history))
            continue;
        // A tap must not open the service tool's door: only a hold of 5 to 10 seconds does.
        std::unique_ptr<ui::Button> button;
        if (e.text == kServiceEntry)
            button = std::make_unique<ui::HoldButton>(m_list);
        else
            button = std::make_unique<ui::Button>(m_list);
        styleEntryButton(*button, e.text, ui::style::kMenuButton);
        addEntry(std::move(button), e);
    }
    m_up = adopt(std::make_unique<ui::RepeatButton>(this));
    m_up->setBitmaps(217, 17, 187, 184);
    m_up->setRepeat(0, kRepeatMs, kRepeatMs, 0);
    // The up button scrolls by a positive step and the down button by the same step negated.
    m_up->onClick([this] { m_list->scrollBy(0, kScrollStep); });
    m_down = adopt(std::make_unique<ui::RepeatButton>(this));
    m_down->setBitmaps(217, 80, 185, 186);
    m_down->setRepeat(0, kRepeatMs, kRepeatMs, 0);
    m_down->onClick([this] { m_list->scrollBy(0, -kScrollStep); });
    m_back = adopt(std::make_unique<ui::Button>(this));
    styleBackButton(*m_back, 217, 175);
    m_back->onClick([this] { close(); });
}

// Closes first, so that the new screen does not end up above this menu. m_app is read after
// close(), which relies on the window deleting a closed screen only once the dispatch has ended.
void MainMenu::replaceWith(std::unique_ptr<ui::Screen> next) {
    m_app->close(this);
    m_app->push(std::move(next));
}

void MainMenu::onServiceCode(bool cancelled) {
    if (cancelled)
        return;
    const MenuServices& s = m_services;
    // Both a missing provider and a provider without a code give nullopt, and the test below then
    // refuses whatever was entered.
    const auto code = s.serviceCode ? s.serviceCode() : std::nullopt;
    // A wrong code is refused without a word; the digits stay for the next attempt.
    if (!code || *code != m_entered)
        return;
    // The panel quits only when the launcher reports success; with no launcher or a failed start
    // it keeps running.
    if (s.launchServiceTool && s.launchServiceTool())
        m_app->postQuit(0);
}

// ---- PumpValveMenu ----

const std::vector<PumpValveMenu::Entry>& PumpValveMenu::entries() {
    // The two valve rows share one opener template and differ only in the number passed to
    // ValveDialog.
    static const std::vector<Entry> rows = {
        {"ГВС И ОТОПЛЕНИЕ", &openDialog<&openPumpsDialog, PumpValveMenu>},
        {"РЕЦИРКУЛЯЦИЯ", &openDialog<&openRecirculationDialog, PumpValveMenu>},
        {"КЛАПАН 1", &openValve<1>},
        {kSecondValveEntry, &openValve<2>},
    };
    return rows;
}

void PumpValveMenu::build() {
    setBackground(kMenuBackground);
    std::uint16_t variant = 0;
    {
        // The lock covers just the copy of the board variant; its scope ends before any widget is
        // made, so building the menu does not hold up other users of the plant data.
        runtime::PlantLockGuard lock(m_services.ctx);
        variant = m_services.ctx.plant.boardVariant;
    }
    m_list = adopt(std::make_unique<ui::ScrollList>(m_app, 70, 9, 100, 180));
    m_list->setGap(kEntryGap);
    for (const Entry& e : entries()) {
        // Decided once, when the menu is built: a board with one valve gets three rows, others
        // four.
        if (e.text == kSecondValveEntry && oneValveBoard(variant))
            continue;
        auto button = std::make_unique<ui::Button>(m_list);
        styleEntryButton(*button, e.text, ui::style::kMenuButton.withFormat(ui::kTextCentreMiddle));
        addEntry(std::move(button), e);
    }
    m_back = adopt(std::make_unique<ui::Button>(this));
    styleBackButton(*m_back, 114, 180);
    m_back->onClick([this] { close(); });
}

} // namespace screens
