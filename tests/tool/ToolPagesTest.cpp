// The service tool's sheet, driven by touches on a headless window in virtual time.
#include "platform/NetworkAdapter.h"
#include "settings/PowerModels.h"
#include "settings/SettingsCatalogue.h"
#include "tool/DiagnosticsPage.h"
#include "tool/FieldPages.h"
#include "tool/SetupPages.h"
#include "tool/ToolSheet.h"
#include "ui/UiHarness.h"
#include "ui/widgets/MessageBox.h"

#include <algorithm>
#include <arpa/inet.h>
#include <deque>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>

namespace {

using tool::ToolSheet;

// Drives a ToolSheet as a user would, through touches. The sheet belongs to the window, while its
// callbacks use members of this fixture; TearDown() therefore shuts the window down before those
// members are destroyed.
class ToolSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet = new ToolSheet(&h.app, state,
                              {[this] { return ipText; },
                               [this](tool::SheetEnd how) {
                                   // The choice is recorded before the result is known, so a set
                                   // `ended` says that the sheet asked to end, not that it did.
                                   // The returned value decides that.
                                   ended = how;
                                   return how == tool::SheetEnd::Discard || saveWorks;
                               }});
        h.app.setRoot(std::unique_ptr<ui::Screen>(sheet));
        h.app.dispatchPending();
    }
    void TearDown() override { h.app.shutdown(); }

    // Touches the middle of the widget in window coordinates: edges 40 and 80 give 60. The widget
    // must be in view, and pending work is dispatched so that the caller sees the effect.
    void tap(ui::Widget* w) {
        const ui::Rect r = w->toWindow(ui::Rect{0, 0, w->width(), w->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }

    // Going through the tab also leaves the page shown before, which then writes its values to the
    // state. The result is null when the page is not a P.
    template <class P>
    P* open(int page) {
        showTab(page);
        EXPECT_EQ(sheet->currentPage(), page);
        return dynamic_cast<P*>(sheet->page(page));
    }

    // Taps a tab, once the row has been scrolled to it.
    void showTab(int page) {
        sheet->revealTab(page);
        // The scroll has to be carried out first, since tap() works out the touch point from where
        // the tab is now.
        h.app.dispatchPending();
        tap(sheet->tab(page));
    }

    std::string valueText(tool::FieldPage* p, std::size_t row) { return p->row(row).value->text(); }

    uitest::UiHarness h;
    tool::ToolState state;
    ToolSheet* sheet = nullptr; // the window deletes it
    std::string ipText = "Нет подключения!";
    std::optional<tool::SheetEnd> ended;
    bool saveWorks = true;
};

TEST_F(ToolSheetTest, AugerOnTimeLimitedBelowPeriodAndNeverBeyondTheFileRange) {
    state.fuelPage = 2;
    state.service.WORM_PERIOD[2] = 90;
    state.service.WORM100[2] = 950;
    auto* page = open<tool::AugerFanPage>(ToolSheet::AugerPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(valueText(page, 0), "90");
    // 950 tenths would read 95.0, but the on-time must end one unit before the period: (90 − 1) ×
    // 10 = 890, shown as 89.0.
    EXPECT_EQ(valueText(page, 1), "89.0");

    // Shortening the period pulls the on-time down with it at once.
    tap(page->row(0).minus);
    EXPECT_EQ(valueText(page, 1), "88.0");
    // A long period still caps the on-time at what the settings loader accepts.
    EXPECT_EQ(tool::worm100Limit(3600), 9999);
    // (5 − 1) × 10 = 40 lies below the file's cap. For 3600 the same sum gives 35990, so the cap
    // of 9999 applies instead.
    EXPECT_EQ(tool::worm100Limit(5), 40);
    tap(page->row(1).plus);
    EXPECT_EQ(valueText(page, 1), "88.0") << "the top of the range holds";

    // The state is checked only after another tab is shown, because the rows hold the edits until
    // the page is left. The period fell from 90 to 89 and its limit to 880.
    showTab(ToolSheet::IgnitionPage); // leaving takes the values
    EXPECT_EQ(state.service.WORM_PERIOD[2], 89);
    EXPECT_EQ(state.service.WORM100[2], 880);
}

TEST_F(ToolSheetTest, ChangingFuelKeepsTheEditsOfTheOldFuel) {
    auto* page = open<tool::AugerFanPage>(ToolSheet::AugerPage);
    // A copy of the starting values, so the checks below hold whatever the defaults are.
    const auto before = state.service;
    tap(page->row(0).plus);  // period of coal 1
    tap(page->row(1).minus); // on-time of coal 1
    // The same rows serve each fuel. The switch must store the edited figures under index 0 before
    // it loads those of index 1, or the two edits would be lost or land on the wrong fuel.
    tap(page->fuelButton(1));
    EXPECT_EQ(state.fuelPage, 1);
    EXPECT_EQ(valueText(page, 0), std::to_string(before.WORM_PERIOD[1]));
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.WORM_PERIOD[0], before.WORM_PERIOD[0] + 1);
    EXPECT_EQ(state.service.WORM100[0], before.WORM100[0] - 1);
}

TEST_F(ToolSheetTest, FieldsStayInTheirRangesAndFanMinimumFollowsFan100) {
    state.service.FAN100 = 1;
    state.service.FAN_MIN = 1;
    auto* page = open<tool::AugerFanPage>(ToolSheet::AugerPage);
    tap(page->row(2).minus); // FAN100 0
    tap(page->row(2).minus); // stays 0
    EXPECT_EQ(valueText(page, 2), "0");
    // Row 3 was not touched: the minimum started at 1 and was pulled to 0 because it may not
    // exceed FAN100.
    EXPECT_EQ(valueText(page, 3), "0");

    auto* inverter = open<tool::FieldPage>(ToolSheet::InverterPage);
    // Four taps are more than the two steps from 0 to 2, so the surplus ones also test the upper
    // end.
    for (int i = 0; i < 4; ++i)
        tap(inverter->row(2).plus); // WORM_SPEED 0..2
    EXPECT_EQ(valueText(inverter, 2), "50.0");
    showTab(ToolSheet::PowerPage);
    EXPECT_EQ(state.service.WORM_SPEED, 2);
    // Opening the inverter page already left the fan page, and that is when this 0 was stored.
    EXPECT_EQ(state.service.FAN100, 0);
}

TEST_F(ToolSheetTest, TheTabRowShowsThatItScrolls) {
    EXPECT_LT(sheet->tabRow().width(), sheet->tabRow().contentWidth());
    EXPECT_TRUE(sheet->moreTabs(true)) << "seven tabs lie beyond the right edge at first";
    EXPECT_FALSE(sheet->moreTabs(false));
    auto* forward = sheet->rowArrow(true);
    auto* back = sheet->rowArrow(false);
    ASSERT_TRUE(forward && back);
    EXPECT_TRUE(forward->visible() && back->visible());
    // Both arrows show on the screen, outside the row, and the dark one is the way more tabs lie.
    const auto texts = h.app.collectTexts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == ">"; }),
              texts.end());
    // The checks below read pixels, so the whole 320 by 240 window is redrawn first.
    h.app.invalidate({0, 0, 320, 240});
    h.app.dispatchPending();
    // Finds the lowest green value inside the widget, where lower is darker. Two pixels on each
    // side are left out so that a border does not count as part of the arrow.
    auto darkest = [&](ui::Widget* w) {
        const ui::Rect r = w->toWindow({0, 0, w->width(), w->height()});
        int lowest = 255;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                lowest = std::min<int>(lowest, ui::greenOf(h.at(x, y)));
        return lowest;
    };
    EXPECT_LT(darkest(forward), darkest(back));

    // The arrow scrolls the row until the last tab shows; a drag the other way brings the arrows back.
    for (int i = 0; i < 40; ++i)
        tap(forward);
    // However many of the 40 taps were needed, the row now stands at its end and hides tabs on the
    // left alone.
    EXPECT_FALSE(sheet->moreTabs(true));
    EXPECT_TRUE(sheet->moreTabs(false));
    h.app.dispatchPending();
    EXPECT_LT(darkest(back), darkest(forward)) << "the arrows follow the scroll";
    const ui::Rect r = sheet->tabRow().toWindow({0, 0, 10, 10});
    // Dragging 100 pixels to the right pulls the row's content along, which moves the last tabs
    // out of view again.
    h.app.touchDown({r.left + 20, 12});
    h.app.touchMove({r.left + 120, 12});
    h.app.touchUp({r.left + 120, 12});
    h.app.dispatchPending();
    EXPECT_TRUE(sheet->moreTabs(true));
    // Measured against a fixed level and not against the other arrow: in mid-row there can be more
    // tabs both ways, and then both arrows are dark.
    EXPECT_LT(darkest(forward), 150) << "redrawn after a drag";
}

TEST_F(ToolSheetTest, InverterValuesShowInTheirUnits) {
    state.service.WORM_OVC_CUR = 30; // tenths of an ampere
    state.service.WORM_SPEED = 0;
    auto* inverter = open<tool::FieldPage>(ToolSheet::InverterPage);
    EXPECT_EQ(valueText(inverter, 0), "3.0");
    tap(inverter->row(0).minus);
    EXPECT_EQ(valueText(inverter, 0), "2.9");
    // The row shows a frequency, but the setting is the index into these three choices.
    const char* frequencies[] = {"25.0", "35.7", "50.0"};
    for (int speed = 0; speed < 3; ++speed) {
        EXPECT_EQ(valueText(inverter, 2), frequencies[speed]);
        // The third tap comes when the choice is already 2 and must leave it there.
        tap(inverter->row(2).plus);
    }
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.WORM_OVC_CUR, 29) << "still stored in tenths";
    EXPECT_EQ(state.service.WORM_SPEED, 2) << "still stored as the choice";
}

TEST_F(ToolSheetTest, ANegativeSerialKeepsItsSignAndSoItsEthernetAddress) {
    // The serial is set while the diagnostics page is shown, as that page does not write it back;
    // the serial page reads it when it is opened next.
    showTab(ToolSheet::DiagnosticsPage);
    state.service.SERIAL = -1234;
    auto* page = open<tool::SerialNumberPage>(ToolSheet::SerialPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->number(), -1234);
    ASSERT_TRUE(page->signLabel()->visible()) << "the page shows the sign the panel uses";
    showTab(ToolSheet::DiagnosticsPage);
    EXPECT_EQ(state.service.SERIAL, -1234) << "only looking at the page changes nothing";
    showTab(ToolSheet::SerialPage);
    // Position 5 is the last of six digits: 001234 becomes 001235 and the sign stays, giving
    // -1235. Adding one to the signed number would have given -1233.
    tap(page->plus(5));
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.SERIAL, -1235) << "the digits edit the magnitude";

    state.service.SERIAL = 77;
    showTab(ToolSheet::SerialPage);
    EXPECT_FALSE(page->signLabel()->visible());
    EXPECT_EQ(page->number(), 77);
}

TEST_F(ToolSheetTest, HeldPlusRepeatsInVirtualTime) {
    auto* page = open<tool::FieldPage>(ToolSheet::Burning2Page);
    // A small rectangle at the button's corner is enough, since the touch just has to start and
    // end inside the button.
    const ui::Rect r = page->row(0).plus->toWindow(ui::Rect{0, 0, 10, 10});
    h.app.touchDown({r.left + 2, r.top + 2});
    h.advance(3000);
    h.app.touchUp({r.left + 2, r.top + 2});
    h.app.dispatchPending();
    // The state still holds the old limit because the page has not been left, so it serves as the
    // starting value. More than five steps cannot come from a single press.
    EXPECT_GT(std::stoi(valueText(page, 0)), state.service.GAS_MAX + 5);
}

TEST_F(ToolSheetTest, SerialKeepsSixDigitsAndDigitsWrap) {
    showTab(ToolSheet::DiagnosticsPage); // a page that writes no setting back
    state.service.SERIAL = 1234567;
    auto* page = open<tool::SerialNumberPage>(ToolSheet::SerialPage);
    ASSERT_TRUE(page);
    // The last six digits of 1234567 remain. Leaving the page then stores 234567, even though no
    // digit was touched.
    EXPECT_EQ(page->number(), 234567);
    showTab(ToolSheet::DiagnosticsPage);
    EXPECT_EQ(state.service.SERIAL, 234567);
    showTab(ToolSheet::SerialPage);
    tap(page->plus(5));  // 7 → 8
    tap(page->plus(5));  // 9
    tap(page->plus(5));  // wraps to 0
    tap(page->minus(0)); // 2 → 1
    tap(page->minus(1)); // 3 → 2
    // Each digit turns on its own without a carry: 7 goes over 8 and 9 to 0 while the 6 beside it
    // stays, and the first two digits go from 23 to 12.
    EXPECT_EQ(page->number(), 124560);
    // Changed behind the open page, which does not read it again; its own digits replace the 9
    // when it is left.
    state.service.SERIAL = 9;
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.SERIAL, 124560);
}

TEST_F(ToolSheetTest, PowerModelAndFactoryResetWithItsConfirmation) {
    state.service.GAS_MAX = 111;
    state.service.SERIAL = 4321;
    auto* page = open<tool::PowerModelPage>(ToolSheet::PowerPage);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->modelButton(0)->checked());
    tap(page->modelButton(2)); // 40 kW
    EXPECT_EQ(page->working().POWER, 40);
    EXPECT_FALSE(page->modelButton(0)->checked());
    // Kept to show that answering "Нет" leaves the working values exactly as they were, the chosen
    // 40 kW included.
    auto edited = page->working();

    tap(page->resetButton());
    auto* box = dynamic_cast<ui::MessageBox*>(h.app.topScreen());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->titleLabel()->text(), "Внимание!");
    EXPECT_EQ(box->messageLabel()->text(), "Вы действительно хотите сбросить все настройки на заводские?");
    EXPECT_EQ(box->okButton()->text(), "Да");
    tap(box->cancelButton()); // "Нет"
    EXPECT_EQ(h.app.topScreen(), sheet);
    EXPECT_EQ(page->working(), edited);

    tap(page->resetButton());
    // The first box was closed by its cancel button, so the new one has to be fetched again.
    box = dynamic_cast<ui::MessageBox*>(h.app.topScreen());
    ASSERT_TRUE(box);
    tap(box->okButton()); // "Да"
    settings::ServiceSettings expected;
    settings::setServiceDefaults(expected);
    // The reset keeps the chosen power: defaults come first and the 40 kW model is laid over them.
    // In the other order the defaults would overwrite the model's values.
    settings::applyPowerModel(expected, *settings::findPowerModel(40));
    EXPECT_EQ(page->working(), expected);
    EXPECT_TRUE(page->modelButton(2)->checked());
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.SERIAL, 2) << "the factory serial comes back with the rest";
    EXPECT_EQ(state.service.GAS_MAX, 260);
}

TEST_F(ToolSheetTest, PidSetSwitchKeepsTheGainsOfEachSet) {
    auto* page = open<tool::PidGainsPage>(ToolSheet::PidPage);
    ASSERT_TRUE(page);
    tap(page->row(0).plus);  // WPID_KP
    tap(page->setButton(1)); // Воздух
    tap(page->row(2).minus); // APID_KD
    tap(page->setButton(0));
    // The edit has to survive the change to the other set and back, although both sets share the
    // same rows.
    EXPECT_EQ(valueText(page, 0), "31");
    showTab(ToolSheet::ExitPage);
    EXPECT_EQ(state.service.WPID_KP, 31);
    // This set was not the one on view when the page was left, yet its edit must be stored as
    // well.
    EXPECT_EQ(state.service.APID_KD, 29);
}

TEST_F(ToolSheetTest, AFailedSaveIsShownAndTheToolStaysWithItsEdits) {
    auto* serial = open<tool::SerialNumberPage>(ToolSheet::SerialPage);
    tap(serial->plus(0));
    auto* exit = open<tool::ExitPage>(ToolSheet::ExitPage);
    saveWorks = false; // a full or read-only configuration folder
    tap(exit->saveButton());
    // The end was asked for, but the callback returned false, so the sheet must stay unfinished.
    ASSERT_TRUE(ended);
    EXPECT_FALSE(sheet->finished());
    auto* box = dynamic_cast<ui::MessageBox*>(h.app.topScreen());
    ASSERT_NE(box, nullptr) << "the failure is shown, not only written to stderr";
    EXPECT_EQ(box->titleLabel()->text(), ToolSheet::kSaveErrorTitle);
    tap(box->okButton());
    EXPECT_EQ(h.app.topScreen(), sheet);
    // The factory serial 2 is 000002 on the page; one step on the first digit makes it 100002.
    EXPECT_EQ(state.service.SERIAL, 100002) << "the edits are kept";

    // The cause mended, the same button saves and ends.
    saveWorks = true;
    // Cleared so that the value left by the failed attempt cannot satisfy the next check.
    ended.reset();
    tap(exit->saveButton());
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, tool::SheetEnd::Save);
    EXPECT_TRUE(sheet->finished());
    EXPECT_EQ(h.app.topScreen(), sheet);
}

TEST_F(ToolSheetTest, ExitPageEndsWithOrWithoutSave) {
    auto* serial = open<tool::SerialNumberPage>(ToolSheet::SerialPage);
    tap(serial->plus(0));
    auto* exit = open<tool::ExitPage>(ToolSheet::ExitPage);
    ASSERT_TRUE(exit);
    tap(exit->discardButton());
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, tool::SheetEnd::Discard);
    // Discarding does not roll the state back. The edit remains there, and the callback is told
    // Discard so that it can leave the saving out.
    EXPECT_EQ(state.service.SERIAL, 100002) << "the serial page was read back when it was left";
}

TEST_F(ToolSheetTest, DiagnosticsShowRawReadingsInputsAndOutputTest) {
    auto* page = open<tool::DiagnosticsPage>(ToolSheet::DiagnosticsPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->reading(tool::Reading::Water)->text(), "Вода --");
    // Before a frame has arrived the sixth input stays hidden; the frame below makes it appear.
    EXPECT_FALSE(page->input(5)->visible());

    std::vector<std::uint8_t> f(27, 0);
    f[0] = 0x00;
    // Low byte first this is variant 0x2200, whose frame is 27 bytes long and has its own field
    // offsets.
    f[1] = 0x22;
    f[18] = 250;              // water, quarter degrees
    // Together 0x4001, which is a mark and not a temperature, so the page shows dashes.
    f[2] = 0x01, f[3] = 0x40; // room failed
    f[26] = 0x05;             // fuse, external stop; phase bit clear
    ASSERT_TRUE(state.storeFrame(f));
    ipText = "192.0.2.7\n";
    // Called directly instead of letting time pass; it fetches the new address text and the stored
    // frame. The water reading of 250 quarters is 62.5 degrees and is shown as 63.
    sheet->onRefresh();
    EXPECT_EQ(page->reading(tool::Reading::Water)->text(), "Вода 63");
    EXPECT_EQ(page->reading(tool::Reading::Room)->text(), "Воздух --");
    EXPECT_TRUE(page->input(0)->checked());
    // 0x05 sets bits 0 and 2, so the input between them stays unchecked. The phase input works the
    // other way round: its clear bit shows as checked.
    EXPECT_FALSE(page->input(1)->checked());
    EXPECT_TRUE(page->input(2)->checked());
    EXPECT_TRUE(page->input(5)->visible());
    EXPECT_TRUE(page->input(5)->checked());
    EXPECT_EQ(page->address()->text(), "192.0.2.7\n");

    EXPECT_EQ(page->testButton()->text(), "Включить");
    tap(page->testButton());
    EXPECT_TRUE(state.outputTest());
    EXPECT_EQ(page->testButton()->text(), "Отключить");
    // The command layout follows the board's variant: here the 50 is in byte 3, while a 0x1100
    // board gets it in byte 2.
    EXPECT_EQ(state.frameToSend()->bytes[3], 50);
    tap(page->testButton());
    EXPECT_FALSE(state.outputTest());
    EXPECT_EQ(page->testButton()->text(), "Включить");
    EXPECT_EQ(state.frameToSend()->bytes[3], 0);
}

} // namespace

namespace {

// A system interface list as getifaddrs gives it: one entry per interface and address family.
class InterfaceList {
public:
    struct Entry {
        const char* name;
        unsigned flags;
        const char* ipv4; // null: an entry of another family (the link layer)
    };
    explicit InterfaceList(std::initializer_list<Entry> entries) {
        ifaddrs* previous = nullptr;
        for (const Entry& e : entries) {
            sockaddr_in& a = m_addresses.emplace_back();
            // An entry without an IPv4 text gets a link-layer family, so a search for AF_INET has
            // to pass over it although its address pointer is set.
            a.sin_family = e.ipv4 ? AF_INET : AF_PACKET;
            if (e.ipv4)
                ::inet_pton(AF_INET, e.ipv4, &a.sin_addr);
            // emplace_back() zeroes the node, so ifa_next stays null on the last one and ends the
            // list.
            ifaddrs& node = m_nodes.emplace_back();
            node.ifa_name = const_cast<char*>(e.name);
            node.ifa_flags = e.flags;
            node.ifa_addr = reinterpret_cast<sockaddr*>(&a);
            if (previous)
                previous->ifa_next = &node;
            previous = &node;
        }
    }
    // The nodes point at each other: never copied.
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;
    const ifaddrs* head() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }

private:
    // Deques, because adding at the end leaves earlier elements where they are. The nodes point
    // into both containers, and a growing vector would leave those pointers dangling.
    std::deque<sockaddr_in> m_addresses;
    std::deque<ifaddrs> m_nodes;
};

// The tool must show the interface the panel serves on, or a connected panel reads "Нет подключения!".
TEST(DiagnosticsAddress, TheToolTakesTheInterfaceThePanelTakes) {
    constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* what;
        // Held by value although it cannot be copied: the initialisers below build each list
        // directly in its place.
        InterfaceList list;
        std::string named;
        std::string panelTakes; // without a name
        std::string shown;
    };
    // The third case shows the two functions differ: an adapter that is up with an address is
    // taken by name even when it is not running, but its address is not shown. In the first, the
    // search must go past eth1's link-layer entry to its IPv4 entry.
    const Case cases[] = {
        {"a dead adapter listed before the connected one",
         InterfaceList{{"lo", upRunning | IFF_LOOPBACK, "127.0.0.1"},
                       {"eth0", 0, nullptr},
                       {"eth1", upRunning, nullptr},
                       {"eth1", upRunning, "192.0.2.10"}},
         "", "eth1", "192.0.2.10\n"},
        {"only the loopback", InterfaceList{{"lo", upRunning | IFF_LOOPBACK, "127.0.0.1"}}, "", "",
         "Нет подключения!"},
        {"the named adapter is down",
         InterfaceList{{"eth0", IFF_UP, "192.0.2.7"}, {"eth1", upRunning, "192.0.2.8"}}, "eth0", "eth0",
         "Нет подключения!"},
        {"the named adapter waits for an address", InterfaceList{{"eth0", upRunning, nullptr}}, "eth0", "",
         "Получение IP..."},
        {"a name the system does not know", InterfaceList{{"eth0", upRunning, "192.0.2.7"}}, "wlan9", "eth0",
         "Нет подключения!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::defaultInterfaceName(c.list.head()), c.panelTakes);
        // With an empty name the tool has to make the same choice as the line above; a given name
        // is binding, even if another adapter is connected.
        EXPECT_EQ(tool::ipAddressText(c.named, c.list.head()), c.shown);
    }
}

} // namespace
