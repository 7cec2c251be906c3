// The settings menu, the pump and valve submenu, and the service code entry, driven by scripted touches in
// virtual time.
#include "MenuFixture.h"
#include "screens/NetworkPages.h"
#include "screens/PasswordScreen.h"
#include "screens/StartStopScreens.h"
#include "screens/ValveDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <string>
#include <vector>

namespace {

using screenstest::MenuFixture;

// Just enough of a backlight for the menu to offer its entry; the other calls do nothing.
struct AdjustableBacklight final : platform::BacklightService {
    bool adjustable() const override { return true; }
    void reload() override {}
    void touched() override {}
};

// The cast is unchecked, so this is only for lists whose children are all buttons, such as the two
// menus here.
std::vector<std::string> texts(const ui::ScrollList& list) {
    std::vector<std::string> out;
    for (const ui::Widget* w : list.children())
        out.push_back(static_cast<const ui::Button*>(w)->text());
    return out;
}

class MainMenuTest : public MenuFixture {};

TEST_F(MainMenuTest, EntriesInOrderWithTheBacklightOnlyWhenItCanBeAdjusted) {
    const std::vector<std::string> all = {"МОЩНОСТЬ КОТЛА",
                                          "T °C ПОДАЧИ",
                                          "T °C ПОМЕЩЕНИЯ",
                                          "КОРРЕКЦИЯ ГОРЕНИЯ",
                                          "ПУСК/СТОП КОТЛА",
                                          "РЕЖИМ РАБОТЫ КОТЛА",
                                          "ПОГОД. РЕГУЛИРОВАНИЕ",
                                          "ТЕРМОСТАТ",
                                          "НАСОСЫ И КЛАПАНЫ",
                                          "ВРЕМЯ И ДАТА",
                                          "ПОДДЕРЖАНИЕ ГОРЕНИЯ",
                                          "ВЫТЯЖНОЙ ВЕНТИЛЯТОР",
                                          "СЕТЕВОЕ ПОДКЛЮЧЕНИЕ",
                                          "ПРОЧЕЕ",
                                          "ЗВУК НАЖАТИЯ",
                                          "ПОДСВЕТКА ЭКРАНА",
                                          "НАСТРОЙКИ",
                                          "ТОПЛИВО",
                                          "СЕРВИСНОЕ МЕНЮ"};
    std::vector<std::string> withoutBacklight = all;
    // Both expected lists come from one, so a new menu entry has to be added in a single place.
    std::erase(withoutBacklight, "ПОДСВЕТКА ЭКРАНА");

    // No backlight service is set yet, so the entry must be missing.
    auto* plain = openMenu();
    EXPECT_EQ(texts(plain->list()), withoutBacklight);
    plain->close();

    AdjustableBacklight backlight;
    t.ctx.setBacklight(&backlight);
    // Opened after the service is set, since the menu picks its entries as it is built.
    auto* menu = openMenu();
    EXPECT_EQ(texts(menu->list()), all);
    EXPECT_EQ(menu->list().rect(), ui::Rect::fromSize(12, 15, 181, 210)) << "widened to the entries";
    // The service entry has to be a hold button, as a plain one would open on a short tap.
    EXPECT_NE(dynamic_cast<ui::HoldButton*>(menu->entryButton("СЕРВИСНОЕ МЕНЮ")), nullptr);
    // The context keeps a bare pointer to a local object, so it is cleared before that object goes
    // away.
    t.ctx.setBacklight(nullptr);
}

TEST_F(MainMenuTest, ADragScrollsAndOpensNothingWhileATapOpens) {
    t.ctx.settings.user.BURN_MODE = 1; // "ПУСК/СТОП КОТЛА" then opens the semi-automatic screen
    auto* menu = openMenu();
    ui::Button* entry = menu->entryButton("ПУСК/СТОП КОТЛА");
    const ui::Point p = centre(*entry);
    h.app.touchDown(p);
    // 16 pixels are beyond the dead zone and scroll the list by the same amount; the 10 further
    // down stay within it. The limit therefore lies somewhere between the two.
    h.app.touchMove({p.x, p.y - 16});
    h.app.touchUp({p.x, p.y - 16});
    h.app.dispatchPending();
    ASSERT_EQ(h.app.topScreen(), menu) << "a drag opens nothing";
    EXPECT_EQ(menu->list().scroll().y, 16);

    // A finger that wobbles within the dead zone still taps.
    const ui::Point q = centre(*entry);
    h.app.touchDown(q);
    h.app.touchMove({q.x, q.y - 10});
    h.app.touchUp({q.x, q.y - 10});
    h.app.dispatchPending();
    EXPECT_NE(top<screens::SemiAutoStartStop>(), nullptr);
    // Two screens: the root and the one just opened.
    EXPECT_EQ(h.app.screenCount(), 2u) << "the menu gave its place to the screen it opened";
}

TEST_F(MainMenuTest, UpAndDownRepeatEveryHundredMillisecondsWithinTheList) {
    auto* menu = openMenu();
    // The furthest the list can scroll: its content less the part in view.
    const std::int32_t bottom = menu->list().contentHeight() - menu->list().height();
    // Steps fall at 0, 100 and 200 ms, three of 10 pixels each.
    hold(menu->downButton(), 250);
    EXPECT_EQ(menu->list().scroll().y, 30) << "one step on the press, then one each 100 ms";
    // Held far longer than the way down takes, so the list has to stop at its end instead of
    // running past it.
    hold(menu->downButton(), 6000);
    EXPECT_EQ(menu->list().scroll().y, bottom);
    // The press and one repeat at 100 ms make 20 pixels.
    hold(menu->upButton(), 100);
    EXPECT_EQ(menu->list().scroll().y, bottom - 20);
    hold(menu->upButton(), 6000);
    EXPECT_EQ(menu->list().scroll().y, 0);
    tap(menu->backButton());
    EXPECT_EQ(h.app.topScreen(), root);
}

TEST_F(MainMenuTest, TheServiceEntryOpensOnlyAfterAHoldOfFiveToTenSeconds) {
    struct Case {
        std::int64_t heldMs;
        bool opens;
    };
    // Two holds are too short, one falls between the limits and one is too long. The last shows
    // that a finger or object resting on the button for 11 seconds opens nothing.
    for (const Case c : {Case{0, false}, Case{4900, false}, Case{6000, true}, Case{11000, false}}) {
        auto* menu = openMenu();
        // The entry is the last in the list, so it has to be scrolled into view before it can be
        // held.
        menu->list().scrollBy(0, -10000);
        hold(*menu->entryButton("СЕРВИСНОЕ МЕНЮ"), c.heldMs);
        EXPECT_EQ(top<screens::PasswordScreen>() != nullptr, c.opens) << c.heldMs << " ms";
        if (auto* password = top<screens::PasswordScreen>())
            tap(password->cancelButton());
        // Holds that open nothing leave the menu on top, and the cancelled code entry returns to
        // it. Each round thus ends in the same place and can close the menu.
        ASSERT_EQ(h.app.topScreen(), menu);
        menu->close();
    }
}

TEST_F(MainMenuTest, TheNetworkEntryOpensTheConnectionPageAboveTheMenu) {
    auto* menu = openMenu();
    // Scrolled until the entry lies wholly inside the list's view.
    ui::Button* entry = menu->entryButton("СЕТЕВОЕ ПОДКЛЮЧЕНИЕ");
    // The part of the list on screen, in window coordinates like the entry it is compared with.
    const ui::Rect view = menu->list().toWindow({0, 0, menu->list().width(), menu->list().height()});
    // Steps of 10 pixels until the entry's lower edge is in view. The bound of 100 ends the loop
    // if the entry never gets there.
    for (int i = 0; i < 100 && entry->toWindow({0, 0, entry->width(), entry->height()}).bottom > view.bottom;
         ++i)
        menu->list().scrollBy(0, -10);
    tap(*entry);
    auto* page = top<screens::NetworkConnectionPage>();
    ASSERT_NE(page, nullptr);
    // Root, menu and page, unlike the start and stop screens, which replace the menu and leave
    // two.
    EXPECT_EQ(h.app.screenCount(), 3u) << "the menu stays below, so closing the page returns to it";
}

// The burn mode decides first; only in automatic does the boiler's state choose between lighting
// up and stopping. In manual the entry does nothing.
TEST_F(MainMenuTest, StartStopOpensByBurnModeAndBoilerState) {
    struct Case {
        const char* name;
        std::int32_t burnMode;
        std::int32_t burnState;
        int screen; // 0: the menu stays, 1: light-up, 2: stop confirmation, 3: semi-automatic
        // Lighting up changes the state as soon as the entry is tapped, whereas stopping only
        // asks, so the boiler is still burning while the question is shown.
        std::int32_t burnStateAfter;
    };
    const Case cases[] = {
        {"automatic, stopped", 0, runtime::kStateStop, 1, runtime::kStateManualLightUp},
        {"automatic, burning", 0, runtime::kStateBurning, 2, runtime::kStateBurning},
        {"semi-automatic", 1, runtime::kStateStop, 3, runtime::kStateStop},
        {"manual", 2, runtime::kStateStop, 0, runtime::kStateStop},
    };
    for (const Case& c : cases) {
        t.ctx.settings.user.BURN_MODE = c.burnMode;
        t.ctx.plant.burnState = c.burnState;
        auto* menu = openMenu();
        tap(*menu->entryButton("ПУСК/СТОП КОТЛА"));
        EXPECT_EQ(t.ctx.plant.burnState, c.burnStateAfter) << c.name;
        ui::Screen* shown = h.app.topScreen();
        switch (c.screen) {
        case 0:
            EXPECT_EQ(shown, menu) << c.name;
            break;
        case 1:
            EXPECT_NE(dynamic_cast<screens::LightUpPanel*>(shown), nullptr) << c.name;
            break;
        case 2:
            EXPECT_NE(dynamic_cast<screens::StopConfirmation*>(shown), nullptr) << c.name;
            break;
        case 3:
            EXPECT_NE(dynamic_cast<screens::SemiAutoStartStop*>(shown), nullptr) << c.name;
            break;
        }
        // Closing what opened returns straight to the main screen.
        h.app.close(shown);
        EXPECT_EQ(h.app.topScreen(), root) << c.name;
    }
}

TEST_F(MainMenuTest, TheSubmenuLeavesOutTheSecondValveOnAOneValveBoard) {
    struct Case {
        std::uint16_t variant;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {0x2200, {"ГВС И ОТОПЛЕНИЕ", "РЕЦИРКУЛЯЦИЯ", "КЛАПАН 1"}},
        {0x1000, {"ГВС И ОТОПЛЕНИЕ", "РЕЦИРКУЛЯЦИЯ", "КЛАПАН 1", "КЛАПАН 2"}},
    };
    for (const Case& c : cases) {
        // Set before the submenu is opened, because its entries depend on the board.
        t.ctx.plant.boardVariant = c.variant;
        auto* menu = openMenu();
        menu->list().scrollBy(0, -200);
        tap(*menu->entryButton("НАСОСЫ И КЛАПАНЫ"));
        auto* sub = top<screens::PumpValveMenu>();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(texts(sub->list()), c.entries) << std::hex << c.variant;
        tap(*sub->entryButton("КЛАПАН 1"));
        auto* valve = top<screens::ValveDialog>();
        ASSERT_NE(valve, nullptr);
        // The entry has to pass on its own number, as both valves share one dialog class.
        EXPECT_EQ(valve->valve(), 1);
        // Closed one level at a time, down to the main screen, so the next board starts from a new
        // menu.
        tap(*valve->cancelButton());
        EXPECT_EQ(h.app.topScreen(), sub);
        tap(sub->backButton());
        EXPECT_EQ(h.app.topScreen(), menu);
        tap(menu->backButton());
    }
}

// ---- the service code ----

class PasswordTest : public MenuFixture {
protected:
    // Holds for 6 seconds, inside the span of five to ten that the entry accepts. Gives null if
    // the code entry is not on top afterwards, so callers check it before use.
    screens::PasswordScreen* openPassword(screens::MainMenu& menu) {
        menu.list().scrollBy(0, -10000);
        hold(*menu.entryButton("СЕРВИСНОЕ МЕНЮ"), 6000);
        return top<screens::PasswordScreen>();
    }
    // The text of each column from left to right, a "#" standing for a hidden digit.
    static std::vector<std::string> shown(const screens::PasswordScreen& p) {
        std::vector<std::string> out;
        for (int i = 0; i < screens::PasswordScreen::kColumns; ++i)
            out.push_back(p.digitLabel(i).text());
        return out;
    }
};

TEST_F(PasswordTest, OnlyTheColumnBeingEditedShowsItsDigitAndDigitsWrapAround) {
    auto* menu = openMenu();
    auto* p = openPassword(*menu);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"#", "#", "#", "#"}));
    tap(p->upButton(0));
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"1", "#", "#", "#"}));
    // Moving to another column hides the first again, though its digit is kept.
    tap(p->downButton(2));
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"#", "#", "9", "#"})) << "down from 0 is 9";
    tap(p->upButton(2));
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"#", "#", "0", "#"})) << "up from 9 is 0";
    hold(p->upButton(3), 1000);
    // Starting from 0, the press alone would leave 1, so any other digit means that the hold
    // repeated. The exact digit is left open.
    EXPECT_NE(p->digitLabel(3).text(), "1") << "the digit keeps stepping while held";
    EXPECT_EQ(shown(*p)[0], "#");
    // The digits live in the menu and not in the code entry, so they outlast a cancelled attempt.
    const platform::ServiceCode entered = menu->enteredCode();
    EXPECT_EQ(entered[0], 1);
    EXPECT_EQ(entered[2], 0);

    // A second attempt shows nothing but starts from the digits of the first.
    tap(p->cancelButton());
    p = openPassword(*menu);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"#", "#", "#", "#"}));
    tap(p->upButton(0));
    // The first attempt left 1 in this column, and one step up makes 2.
    EXPECT_EQ(shown(*p)[0], "2");
    tap(p->cancelButton());
    EXPECT_EQ(launches, 0) << "ОТМЕНА never starts anything";
}

TEST_F(PasswordTest, OnlyTheRightCodeStartsTheToolAndOnlyAStartEndsThePanel) {
    struct Case {
        const char* name;
        std::optional<platform::ServiceCode> stored;
        bool starts;
        // Attempts to start the tool, whether or not they succeed.
        int launches;
        bool quits;
    };
    // One tap up in the second column enters this code, provided that the digits start at zero.
    const platform::ServiceCode right{0, 1, 0, 0};
    const Case cases[] = {
        {"right code", right, true, 1, true},
        {"wrong code", platform::ServiceCode{0, 2, 0, 0}, true, 0, false},
        {"no code provisioned", std::nullopt, true, 0, false},
        {"the tool cannot start", right, false, 1, false},
    };
    for (const Case& c : cases) {
        storedCode = c.stored;
        launchStarts = c.starts;
        launches = 0;
        // A new menu starts with the digits at zero, so nothing entered earlier adds to the tap
        // below.
        auto* menu = openMenu();
        auto* p = openPassword(*menu);
        ASSERT_NE(p, nullptr);
        tap(p->upButton(1));
        tap(p->okButton());
        EXPECT_EQ(launches, c.launches) << c.name;
        EXPECT_EQ(h.app.quitRequested(), c.quits) << c.name;
        EXPECT_EQ(h.app.topScreen(), menu) << c.name << ": back in the menu";
        if (c.quits)
            break; // the window's loop has ended
        menu->close();
    }
}

} // namespace
