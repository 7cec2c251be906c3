// The information page: fault and warning lists in their order, the information text, and rebuilding only
// when a word changed.
#include "screens/InfoPage.h"

#include "support/TempDir.h"
#include "ui/UiHarness.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace runtime;

// The order of the texts is fixed by the list and not by how a caller combines the bits: the water
// sensor comes before the jammed auger. The plain overheat text appears only when the thermostat
// bit is absent, so the same overheat is never listed twice.
TEST(InfoTexts, FaultListOrderWithTheThermostatOverheatReplacingThePlainOne) {
    struct Case {
        std::uint32_t faults;
        const char* text;
    };
    const Case cases[] = {
        {kFaultOverheat | kFaultEmergencyThermostat, "Перегрев! Проверьте аварийный термостат\n"},
        {kFaultOverheat, "Перегрев котла\n"},
        {kFaultOverheat | kFaultFuse | kFaultRoomSensorSeparator | kFaultHeatingSensorSeparator,
         "Перегрев котла\nПроверьте предохранитель\nДатчик температуры ЦОДатчик температуры воздуха"},
        {kFaultAugerJammed | kFaultWaterSensor, "Датчик температуры воды\nЗаклинивание шнека\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screens::faultListText(c.faults), c.text) << c.faults;
    EXPECT_EQ(screens::warningListText(kWarnFluegasHot | kWarnMainsPhase | kWarnFireOut),
              "Неправильная фазировка сети 220В!Проверьте подключение проводов    L,N сетевого шнура!\n"
              "Котел затух\n"
              "Высокая температуры дымовых газов,возможно требуется чистка теплообменника\n");
}

TEST(InfoTexts, BoardVersionAndTheMakerBlock) {
    // Without a link the known variant is ignored and dashes are shown. With one, the leading hex
    // digits become the version: 0x2200 gives 2.2.0 and 0x1100 gives 1.1.0.
    EXPECT_EQ(screens::boardVersionText(0, 0x2200), "---");
    EXPECT_EQ(screens::boardVersionText(1, 0x2200), "2.2.0");
    EXPECT_EQ(screens::boardVersionText(1, 0x1100), "1.1.0");
    // With no maker block the text ends at the boiler number, without a trailing line break.
    EXPECT_EQ(screens::informationText(0, 0, 17, ""),
              "Котел автоматический КОРДАВИН\nПО версии 3.0.5 / ---\nНомер котла: 17");
    testsupport::TempDir dir;
    EXPECT_EQ(screens::readMakerBlock(dir / "maker.txt"), "") << "absent: left out";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before it is read below.
    std::ofstream(dir / "maker.txt")
        << "ООО Котлы\r\nг. Город, ул. Печная, 1\n+7 000 000-00-00\nkotly.example\nextra\n";
    const std::string maker = screens::readMakerBlock(dir / "maker.txt");
    // Carriage returns and the last line break are dropped, and no more than four lines are kept,
    // so the fifth is left out.
    EXPECT_EQ(maker, "ООО Котлы\nг. Город, ул. Печная, 1\n+7 000 000-00-00\nkotly.example");
    EXPECT_EQ(screens::informationText(1, 0x2200, 5, maker),
              "Котел автоматический КОРДАВИН\nПО версии 3.0.5 / 2.2.0\nНомер котла: 5\n" + maker);
}

class InfoPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page is handed to the root and the root to the app, so neither pointer is deleted
        // here.
        root = new ui::Screen(&h.app);
        root->setBackground(167);
        // The page reads v again on each onRefresh. The tests below therefore change v and call
        // onRefresh, with no new page in between.
        page = new screens::InfoPage(&h.app, v, "");
        root->addChild(page);
        h.app.setRoot(std::unique_ptr<ui::Screen>(root));
        h.app.dispatchPending();
    }
    void TearDown() override { h.app.shutdown(); }
    // Shown labels and their texts, in child order.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& t : h.app.collectTexts())
            out.push_back(t.text);
        return out;
    }
    uitest::UiHarness h;
    screens::PlantView v;
    ui::Screen* root = nullptr;
    screens::InfoPage* page = nullptr;
};

TEST_F(InfoPageTest, FaultsHideWarningsAndWarningsReturnWhenTheLastFaultClears) {
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Котел автоматический КОРДАВИН\nПО версии 3.0.5 / ---\nНомер котла: 0"}));
    // Both words are set at once, and only the fault may show. The warning stays set and appears
    // as soon as the fault is cleared.
    v.plant.faults = kFaultFuse;
    v.plant.warnings = kWarnFireOut;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{"НЕИСПРАВНОСТЬ!\n", "Проверьте предохранитель\n"}));
    v.plant.faults = 0;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{"ВНИМАНИЕ!\n", "Котел затух\n"}));
    v.plant.warnings = 0;
    // The link and the variant change the version line from dashes to 2.2.0, though the fault and
    // warning words are back at zero.
    v.plant.linkOk = 1;
    v.plant.boardVariant = 0x2200;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Котел автоматический КОРДАВИН\nПО версии 3.0.5 / 2.2.0\nНомер котла: 0"}));
}

TEST_F(InfoPageTest, TheListIsRebuiltOnlyWhenTheFaultWordChanges) {
    v.plant.faults = kFaultFuse;
    page->onRefresh();
    const ui::Rect list{20, 65, 300, 185};
    // Scribble over the list: a refresh with the same word must leave it alone.
    {
        // Drawn straight onto the window, past the page, so the colour lasts only until something
        // repaints that area. The point read below, 150,150, lies inside the rectangle.
        auto dc = h.app.windowCanvas();
        dc->fillRect(list, ui::kMagenta);
    }
    page->onRefresh();
    EXPECT_EQ(h.at(150, 150), ui::kMagenta);
    // The first fault stays and a second joins it: any change of the word counts, not just a move
    // from or to zero.
    v.plant.faults = kFaultFuse | kFaultAugerJammed;
    page->onRefresh();
    EXPECT_NE(h.at(150, 150), ui::kMagenta) << "a new word redraws the list";
    EXPECT_EQ(page->faultList().text(), "Проверьте предохранитель\nЗаклинивание шнека\n");
}

} // namespace

// The low-stock notice heads the information page; it is no warning of the boiler's, so a warning still
// takes the page.
TEST_F(InfoPageTest, TheLowFuelNoticeHeadsTheInformation) {
    // The flag alone changes here, with both words still zero, and that has to be enough to
    // rebuild the information text.
    v.lowFuel = true;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{"МАЛО ТОПЛИВА В БУНКЕРЕ!\nКотел автоматический КОРДАВИН\nПО "
                                                 "версии 3.0.5 / ---\nНомер котла: 0"}));
    // The low-fuel flag is still set, so this shows which of the two wins.
    v.plant.warnings = kWarnFireOut;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{"ВНИМАНИЕ!\n", "Котел затух\n"}));
    v.plant.warnings = 0;
    v.lowFuel = false;
    page->onRefresh();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Котел автоматический КОРДАВИН\nПО версии 3.0.5 / ---\nНомер котла: 0"}));
}
