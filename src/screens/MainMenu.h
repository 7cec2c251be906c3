#pragma once

#include "platform/ServiceTool.h"
#include "records/FuelRecords.h"
#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/TextStyle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace control {
class Controller;
}

namespace ui {
class Button;
class Control;
class HoldButton;
class RepeatButton;
class ScrollList;
} // namespace ui

namespace screens {

// What the menus and the screens they open work on. Not owned pieces: all outlive every screen.
struct MenuServices {
    runtime::AppContext& ctx;
    control::Controller& controller;
    // The installer's access code at the moment of comparison; none refuses every code.
    std::function<std::optional<platform::ServiceCode>()> serviceCode;
    // Starts the service tool; true when it runs, and the panel then ends. Null: it never starts.
    std::function<bool()> launchServiceTool;
    // The remote server's name, shown on the network status page while its link is up; empty without one.
    std::string remoteHost = {};
    // The fuel records behind "ТОПЛИВО"; null: the entry opens nothing.
    records::FuelRecords* fuel = nullptr;
    // The recorded history that "ГРАФИКИ" shows; null leaves the entry out.
    const records::HistoryRecorder* history = nullptr;
};

// A menu row: its text and what it opens. A row whose screen does not exist yet opens nothing.
template <class Menu>
struct MenuEntry {
    std::string_view text;
    void (*open)(Menu& menu) = nullptr;
};

// Every entry button of both menus: plate 183/182 with the orange text turning white while pressed.
void styleEntryButton(ui::Button& button, std::string_view text, const ui::TextStyle& style);

// What both menus share: their services, the list of entry buttons and "НАЗАД".
template <class Menu>
class EntryMenu : public ui::Screen {
public:
    using Entry = MenuEntry<Menu>;

    // services: not owned; outlives the menu.
    EntryMenu(ui::AppWindow* app, MenuServices& services) : Screen(app), m_services(services) {}

    // Takes the menu off the stack (the window deletes it once the current touch is handled).
    void close();

    MenuServices& services() { return m_services; }
    ui::ScrollList& list() const { return *m_list; }
    ui::Button& backButton() const { return *m_back; }
    // The entry button with this text, or null when the menu left it out.
    ui::Button* entryButton(std::string_view text) const;

protected:
    // Puts the entry's button at the end of the list; a tap opens what the entry opens.
    void addEntry(std::unique_ptr<ui::Button> button, const Entry& entry);

    MenuServices& m_services;
    ui::ScrollList* m_list = nullptr;
    ui::Button* m_back = nullptr;

private:
    std::vector<std::pair<ui::Button*, const Entry*>> m_rows;
};

// The settings menu behind "МЕНЮ": a dragged list of entries, up and down buttons and "НАЗАД". It is built
// anew each time it opens and deleted when it closes, so it keeps no scroll position; the service
// code entered in it lives as long as it does.
class MainMenu final : public EntryMenu<MainMenu> {
public:
    static constexpr std::int32_t kScrollStep = 10;
    static constexpr std::int32_t kRepeatMs = 100;

    MainMenu(ui::AppWindow* app, MenuServices& services) : EntryMenu(app, services) {}

    // The rows in list order; "ПОДСВЕТКА ЭКРАНА" is dropped without an adjustable backlight, and the last
    // row, "СЕРВИСНОЕ МЕНЮ", opens only after a long hold.
    static const std::vector<Entry>& entries();
    void build();

    // Closes the menu and shows next in its place, so that closing next returns to the main screen.
    void replaceWith(std::unique_ptr<ui::Screen> next);

    platform::ServiceCode& enteredCode() { return m_entered; }
    ui::RepeatButton& upButton() const { return *m_up; }
    ui::RepeatButton& downButton() const { return *m_down; }

    // The password screen's result: a right code starts the service tool and ends the panel.
    void onServiceCode(bool cancelled);

private:
    platform::ServiceCode m_entered{};
    ui::RepeatButton* m_up = nullptr;
    ui::RepeatButton* m_down = nullptr;
};

// "НАСОСЫ И КЛАПАНЫ": the pump and valve dialogs; "КЛАПАН 2" only on a board with two valves' outputs.
class PumpValveMenu final : public EntryMenu<PumpValveMenu> {
public:
    PumpValveMenu(ui::AppWindow* app, MenuServices& services) : EntryMenu(app, services) {}

    static const std::vector<Entry>& entries();
    // Reads the board variant now: a board that changes later is seen the next time the menu opens.
    void build();
};

} // namespace screens
