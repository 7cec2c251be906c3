// The thermostat editor: the screens opened from the menu, driven by touches on their private copies, and
// what "ОК" leaves in memory, in tmstat.cfg and for the schedule lookup.
#include "MenuFixture.h"
#include "platform/VirtualClock.h"
#include "schedule/ActivePeriod.h"
#include "schedule/ThermostatFile.h"
#include "screens/PeriodDialog.h"
#include "screens/ProgramSetupScreen.h"
#include "screens/ProgramView.h"
#include "screens/ThermostatScreen.h"
#include "screens/WeekdayScreen.h"
#include "ui/Legibility.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <gtest/gtest.h>

namespace {

using schedule::ThermostatPeriod;
using schedule::ThermostatProgram;

// Builds a program from periods in the given order, without sorting or checking for overlaps, so
// tests can also make invalid ones. The list must fit the periods array. The values of a period
// are begin hour, end hour, pause, air setpoint on, air value, water setpoint on, water value.
ThermostatProgram programOf(std::initializer_list<ThermostatPeriod> periods) {
    ThermostatProgram p;
    for (const auto& period : periods)
        p.periods[static_cast<std::size_t>(p.count++)] = period;
    return p;
}

// Most tests push the screen they need straight onto the application instead of walking through
// the menu. A pushed screen belongs to the application, and the tests keep a plain pointer to it
// while it is open.
class ThermostatScreensTest : public screenstest::MenuFixture {
protected:
    // Looks for the file and not its content, so a check that nothing was stored has to come
    // before the first write in a test.
    bool saved() const { return std::filesystem::exists(dir / schedule::thermostatFileName); }
    // Reads the file into a fresh set of programs under a lock of its own, so a comparison sees
    // what is on disk and not what is in the context's memory.
    schedule::ThermostatPrograms loadSaved() {
        schedule::ThermostatPrograms loaded;
        platform::RecursiveLock lock;
        schedule::loadThermostat(loaded, lock, dir.path());
        return loaded;
    }
    // The screen edits its own copy of the programs, taken when it opens. A test must therefore
    // fill t.ctx.thermostat before this call; later changes there do not show in an open screen.
    screens::ProgramSetupScreen* openSetup() {
        auto* s = h.app.push(std::make_unique<screens::ProgramSetupScreen>(&h.app, t.ctx));
        h.app.dispatchPending();
        return s;
    }
    void taps(const ui::Widget& w, int n) {
        for (int i = 0; i < n; ++i)
            tap(w);
    }
};

TEST_F(ThermostatScreensTest, TheMenuEntryOpensTheSwitchWhichIsStoredOnlyWhenChanged) {
    auto* menu = openMenu();
    // Brings the row to the top of the list so that a touch reaches it.
    menu->list().scrollBy(0, -menu->entryButton("ТЕРМОСТАТ")->rect().top);
    tap(*menu->entryButton("ТЕРМОСТАТ"));
    auto* screen = top<screens::ThermostatScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->enableBox()->checked());
    // The caption and the box work the same switch: the first tap turns it on, the second off
    // again, so OK finds nothing to store.
    tap(*screen->enableCaption());
    tap(*screen->enableBox());
    tap(*screen->okButton());
    EXPECT_EQ(top<screens::MainMenu>(), menu);
    EXPECT_FALSE(saved()) << "toggled twice is no change";

    tap(*menu->entryButton("ТЕРМОСТАТ"));
    tap(*top<screens::ThermostatScreen>()->enableCaption());
    tap(*top<screens::ThermostatScreen>()->cancelButton());
    EXPECT_EQ(t.ctx.thermostat.ENABLE, 0);
    EXPECT_FALSE(saved());

    // One toggle confirmed with OK must reach both the memory and the file.
    tap(*menu->entryButton("ТЕРМОСТАТ"));
    tap(*top<screens::ThermostatScreen>()->enableCaption());
    tap(*top<screens::ThermostatScreen>()->okButton());
    EXPECT_EQ(t.ctx.thermostat.ENABLE, 1);
    EXPECT_EQ(loadSaved().ENABLE, 1);
}

TEST_F(ThermostatScreensTest, PeriodHoursStayInsideTheirLimits) {
    struct Case {
        const char* what;
        // A pointer to the accessor lets one loop body press a different arrow in each case.
        ui::RepeatButton* (screens::PeriodDialog::*button)() const;
        std::int32_t begin;
        std::int32_t end;
    };
    const Case cases[] = {
        {"begin up stops below the end", &screens::PeriodDialog::beginUp, 8, 9},
        {"end down stops above the begin", &screens::PeriodDialog::endDown, 6, 7},
        {"end up stops at 24", &screens::PeriodDialog::endUp, 6, 24},
        {"begin down stops at 0", &screens::PeriodDialog::beginDown, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From 6 to 9, begin can rise to 8 and end can fall to 7, which keeps the period at least
        // one hour long. Thirty presses are more than the hours of a day, so each arrow runs into
        // its limit.
        ThermostatProgram program = programOf({{6, 9, 0, 0, 20, 1, 70}});
        auto* d = h.app.push(std::make_unique<screens::PeriodDialog>(&h.app, program, 0, false));
        taps(*(d->*c.button)(), 30);
        EXPECT_EQ(d->period().TIME_BEGIN, c.begin);
        EXPECT_EQ(d->period().TIME_END, c.end);
        char text[16];
        // The hours are shown with two digits, so 8 reads "08-00".
        std::snprintf(text, sizeof text, "%02d-00", c.begin);
        EXPECT_EQ(d->beginLabel()->text(), text);
        std::snprintf(text, sizeof text, "%02d-00", c.end);
        EXPECT_EQ(d->endLabel()->text(), text);
        // The dialog edits its own copy of the period; the program passed in is checked after OK
        // has written that copy back.
        tap(*d->okButton());
        EXPECT_EQ(program.periods[0].TIME_BEGIN, c.begin);
        EXPECT_EQ(program.periods[0].TIME_END, c.end);
    }
}

TEST_F(ThermostatScreensTest, AddingAfterTheLastPeriodFollowsIt) {
    struct Case {
        ThermostatPeriod last;
        ThermostatPeriod added;
    };
    // A new period begins where the last one ends and lasts three hours: 9 gives 9 to 12. From 23
    // it is cut at 24 instead of reaching 26, and after 24 it starts again at midnight as 0 to 3.
    // The pause flag, switches and setpoints are copied from the last period.
    const Case cases[] = {
        {{20, 23, 0, 1, 21, 1, 70}, {23, 24, 0, 1, 21, 1, 70}},
        {{18, 24, 0, 0, 21, 1, 80}, {0, 3, 0, 0, 21, 1, 80}},
        {{6, 9, 1, 1, 17, 0, 65}, {9, 12, 1, 1, 17, 0, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.TIME_BEGIN);
        t.ctx.thermostat.programs[0] = programOf({c.last});
        auto* setup = openSetup();
        tap(*setup->addButton());
        auto* d = top<screens::PeriodDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->period(), c.added);
        tap(*d->cancelButton());
        EXPECT_EQ(top<screens::ProgramSetupScreen>(), setup);
        // The new period is already in the screen's copy while the dialog is open, so cancel has
        // to remove it.
        EXPECT_EQ(setup->programs()[0], programOf({c.last})) << "cancel takes the new period out again";
        EXPECT_EQ(setup->strip()->size(), 1u);
        tap(*setup->cancelButton());
    }
}

TEST_F(ThermostatScreensTest, AnAddedPeriodKeptWithOkIsSortedIntoPlaceAndStoredWithTheProgram) {
    // Index 1 is the program shown as number 2, hence the single tap on the next button below.
    t.ctx.thermostat.programs[1] = programOf({{18, 24, 0, 0, 21, 1, 80}});
    auto* setup = openSetup();
    tap(*setup->nextButton());
    EXPECT_EQ(setup->numberLabel()->text(), "2");
    tap(*setup->addButton());
    tap(*top<screens::PeriodDialog>()->okButton());
    ASSERT_EQ(top<screens::ProgramSetupScreen>(), setup);
    // The added period follows one that ends at 24, so it is 0 to 3. It was added last but starts
    // earlier, and must come first after sorting.
    const ThermostatProgram expected = programOf({{0, 3, 0, 0, 21, 1, 80}, {18, 24, 0, 0, 21, 1, 80}});
    EXPECT_EQ(setup->programs()[1], expected);
    ASSERT_EQ(setup->strip()->size(), 2u);
    EXPECT_EQ(setup->periodButton(0)->text(), "0:00\r3:00") << "the strip is rebuilt when the dialog closes";
    EXPECT_EQ(setup->periodButton(1)->text(), "18:00\r24:00");
    EXPECT_EQ(t.ctx.thermostat.programs[1].count, 1) << "nothing reaches the programs before ОК";
    tap(*setup->okButton());
    EXPECT_EQ(top<screens::ProgramSetupScreen>(), nullptr);
    EXPECT_EQ(t.ctx.thermostat.programs[1], expected);
    EXPECT_EQ(loadSaved().programs[1], expected);
}

TEST_F(ThermostatScreensTest, APeriodOfTheStripOpensByTouchAndTheStripDrags) {
    // Six loaded periods: more than the strip shows at once.
    ThermostatProgram loaded;
    // The periods are 0 to 2, 3 to 5 and so on up to 15 to 17, with an hour free between
    // neighbours.
    for (std::int32_t i = 0; i < 6; ++i)
        loaded.periods[static_cast<std::size_t>(loaded.count++)] = {3 * i, 3 * i + 2, 0, 0, 20, 1, 70};
    t.ctx.thermostat.programs[0] = loaded;
    auto* setup = openSetup();
    // Guards the drag below: a strip whose content fitted its width would have nothing to scroll.
    ASSERT_GT(setup->strip()->contentWidth(), setup->strip()->width());

    tap(*setup->periodButton(1));
    auto* d = top<screens::PeriodDialog>();
    ASSERT_NE(d, nullptr) << "the period button answers a touch";
    EXPECT_EQ(d->period(), loaded.periods[1]);
    // The period runs from 3 to 5, and one press moves its end to 6, where the next period begins.
    tap(*d->endUp());
    tap(*d->okButton());
    ASSERT_EQ(top<screens::ProgramSetupScreen>(), setup);
    EXPECT_EQ(setup->programs()[0].periods[1].TIME_END, 6);

    // A drag across the strip scrolls it and opens nothing.
    const ui::Point from = centre(*setup->periodButton(2));
    h.app.touchDown(from);
    h.app.touchMove({from.x - 40, from.y});
    h.app.touchUp({from.x - 40, from.y});
    h.app.dispatchPending();
    EXPECT_EQ(setup->strip()->scroll().x, 40);
    EXPECT_EQ(top<screens::ProgramSetupScreen>(), setup);
}

TEST_F(ThermostatScreensTest, AnOverlapMadeByAddingAfterMidnightCanBeDeletedAgain) {
    t.ctx.thermostat.programs[0] = programOf({{1, 5, 0, 0, 20, 1, 70}, {18, 24, 0, 0, 20, 1, 70}});
    auto* setup = openSetup();
    tap(*setup->addButton()); // 0..3 after a period ending at 24: overlaps 1..5
    // The dialog accepts the overlapping period; the check for overlaps comes with the setup
    // screen's own OK, which shows a message and stays open.
    tap(*top<screens::PeriodDialog>()->okButton());
    tap(*setup->okButton());
    auto* box = top<ui::MessageBox>();
    ASSERT_NE(box, nullptr);
    tap(*box->okButton());
    // Sorting has put the added 0 to 3 first. This is checked before the button is pressed, so
    // that the delete below hits the added period and not one of the original two.
    ASSERT_EQ(setup->periodButton(0)->text(), "0:00\r3:00");
    tap(*setup->periodButton(0));
    ASSERT_NE(top<screens::PeriodDialog>(), nullptr);
    tap(*top<screens::PeriodDialog>()->deleteButton());
    tap(*setup->okButton());
    EXPECT_EQ(top<screens::ProgramSetupScreen>(), nullptr) << "the repaired programs are stored";
    EXPECT_EQ(loadSaved().programs[0], t.ctx.thermostat.programs[0]);
    EXPECT_EQ(t.ctx.thermostat.programs[0].count, 2);
}

TEST_F(ThermostatScreensTest, AnEmptyProgramStartsWithTheFixedSetpointsAndANinthPeriodIsRefused) {
    // With no previous period to copy, the dialog takes the air and water values from these
    // settings. It proposes 0 to 3 with the air setpoint off and the water setpoint on.
    t.ctx.settings.user.TAIR_UST = 22;
    t.ctx.settings.user.TWAT_UST = 68;
    auto* setup = openSetup();
    tap(*setup->addButton());
    EXPECT_EQ(top<screens::PeriodDialog>()->period(), (ThermostatPeriod{0, 3, 0, 0, 22, 1, 68}));
    tap(*top<screens::PeriodDialog>()->cancelButton());

    ThermostatProgram full;
    // One-hour periods with an hour between them (0 to 1, 2 to 3) do not overlap, so the refusal
    // comes from the number of periods and not from a clash of times.
    for (std::int32_t i = 0; i < schedule::maxPeriods; ++i)
        full.periods[static_cast<std::size_t>(i)] = {2 * i, 2 * i + 1, 0, 0, 20, 1, 70};
    full.count = schedule::maxPeriods;
    t.ctx.thermostat.programs[3] = full;
    // The open screen holds a copy made before program 4 was filled, so it is closed and opened
    // again to pick up the full program.
    tap(*setup->cancelButton());
    setup = openSetup();
    tap(*setup->previousButton());
    EXPECT_EQ(setup->numberLabel()->text(), "4") << "the program number wraps from 1 to 4";
    tap(*setup->addButton());
    EXPECT_EQ(top<screens::ProgramSetupScreen>(), setup) << "no dialog opens";
    EXPECT_EQ(setup->programs()[3], full);
}

TEST_F(ThermostatScreensTest, AnOverlappingProgramShowsTheErrorAndNothingIsStored) {
    // The two periods share the hours from 10 to 12. They sit in program 2 while the screen opens
    // on program 1, so OK must check programs that are not on display and name the right one.
    t.ctx.thermostat.programs[1] = programOf({{6, 12, 0, 0, 20, 1, 70}, {10, 14, 0, 0, 20, 1, 70}});
    const auto before = t.ctx.thermostat;
    auto* setup = openSetup();
    // OK is tried first, with program 1 showing. Both buttons must end in the same message and
    // leave the setup screen open, which lets the second pass go on with the same screen.
    for (ui::Button* (screens::ProgramSetupScreen::*button)() const :
         {&screens::ProgramSetupScreen::okButton, &screens::ProgramSetupScreen::viewButton}) {
        // The view button is tried with the faulty program on display.
        if (button == &screens::ProgramSetupScreen::viewButton)
            tap(*setup->nextButton());
        tap(*(setup->*button)());
        auto* box = top<ui::MessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleLabel()->text(), "ВНИМАНИЕ!");
        EXPECT_EQ(box->messageLabel()->text(), "Некоторые периоды программы 2 настроены неверно. Проверьте "
                                               "правильность установки времени периодов");
        tap(*box->okButton());
        EXPECT_EQ(top<screens::ProgramSetupScreen>(), setup);
    }
    EXPECT_EQ(t.ctx.thermostat, before);
    EXPECT_FALSE(saved());
}

TEST_F(ThermostatScreensTest, PauseLocksTheSetpointRowsAndDeleteRemovesThePeriod) {
    ThermostatProgram program = programOf({{0, 3, 0, 0, 20, 1, 70}, {6, 9, 1, 1, 20, 1, 70}});
    // The dialog opens on index 1, the paused period, so the deletion at the end can show that the
    // period before it stays untouched.
    auto* d = h.app.push(std::make_unique<screens::PeriodDialog>(&h.app, program, 1, false));
    tap(*d->airUp());
    tap(*d->waterUp());
    tap(*d->airBox());
    EXPECT_EQ(d->period(), program.periods[1]) << "nothing reacts while the period pauses";
    // Ending the pause unlocks both rows, as both switches are on: air goes from 20 to 21 and
    // water from 70 to 69.
    tap(*d->pauseBox());
    tap(*d->airUp());
    tap(*d->waterDown());
    EXPECT_EQ(d->period().TAIR, 21);
    EXPECT_EQ(d->period().TWATER, 69);
    EXPECT_EQ(d->airValue()->text(), "21°C");
    // Turning the water switch off keeps the value at 69 and locks its arrows, so the next press
    // changes nothing.
    tap(*d->waterBox());
    tap(*d->waterDown());
    EXPECT_EQ(d->period().TWATER, 69) << "the water value is locked once its setpoint is off";
    // Delete works on the program itself, without a separate OK, and leaves just the first period.
    tap(*d->deleteButton());
    EXPECT_EQ(program, programOf({{0, 3, 0, 0, 20, 1, 70}}));
}

TEST_F(ThermostatScreensTest, DisabledArrowsAndValuesLookDisabled) {
    // The period pauses with the air switch on and the water switch off. While it pauses both rows
    // are locked; once it works, the two rows must look different.
    ThermostatProgram program = programOf({{6, 9, 1, 1, 20, 0, 70}});
    auto* d = h.app.push(std::make_unique<screens::PeriodDialog>(&h.app, program, 0, false));
    // The disabled pictures are compared by address with what an arrow shows, so the test relies
    // on the resources giving the same object for the same number.
    const ui::Bitmap* leftDisabled = h.resources.bitmap(251);
    const ui::Bitmap* rightDisabled = h.resources.bitmap(252);
    // Paused: both rows locked.
    EXPECT_EQ(d->airDown()->shownBitmap(), leftDisabled);
    EXPECT_EQ(d->airUp()->shownBitmap(), rightDisabled);
    EXPECT_EQ(d->waterDown()->shownBitmap(), leftDisabled);
    EXPECT_NE(d->airValue()->textColour(), ui::kBlack);
    EXPECT_NE(d->waterValue()->textColour(), ui::kBlack);
    EXPECT_NE(d->beginDown()->shownBitmap(), leftDisabled) << "the hours are never locked";

    tap(*d->pauseBox()); // working: the air row follows its switch (on), the water row its own (off)
    EXPECT_NE(d->airDown()->shownBitmap(), leftDisabled);
    EXPECT_NE(d->airUp()->shownBitmap(), rightDisabled);
    EXPECT_EQ(d->airValue()->textColour(), ui::kBlack);
    EXPECT_EQ(d->waterUp()->shownBitmap(), rightDisabled);
    EXPECT_NE(d->waterValue()->textColour(), ui::kBlack);
    // The repaint has to run before the window's pixels are read below.
    h.app.dispatchPending();
    // The window shows it: the disabled arrow's own pixels at the water arrow's place.
    const ui::Rect r = d->waterUp()->toWindow({0, 0, 36, 36});
    EXPECT_EQ(h.at(r.left + 18, r.top + 18), rightDisabled->colourAt(18, 18));
}

TEST_F(ThermostatScreensTest, DayTabsAndTheDeleteButtonRead) {
    auto* w = h.app.push(std::make_unique<screens::WeekdayScreen>(&h.app, t.ctx));
    h.app.dispatchPending();
    // The screen opens with the first day selected, so the first two tabs show both looks without
    // a tap.
    EXPECT_GE(uitest::shownTextContrast(h, *w->dayTab(0)), uitest::kReadableContrast) << "selected";
    EXPECT_GE(uitest::shownTextContrast(h, *w->dayTab(1)), uitest::kReadableContrast) << "not selected";
    tap(*w->cancelButton());

    ThermostatProgram program = programOf({{6, 9, 0, 1, 20, 1, 70}});
    h.app.push(std::make_unique<screens::PeriodDialog>(&h.app, program, 0, false));
    h.app.dispatchPending();
    // No text of the period dialog, the delete button's included, may be wider than the rectangle
    // it is drawn into.
    for (const auto& text : h.app.collectTexts())
        EXPECT_LE(text.width, text.rect.width()) << text.text;
}

TEST_F(ThermostatScreensTest, SetpointsStayInTheirRanges) {
    // Both values start one step from a limit: 34 rises to 35 and 61 falls to 60, and the two
    // further presses of each arrow must have no effect.
    ThermostatProgram program = programOf({{6, 9, 0, 1, 34, 1, 61}});
    auto* d = h.app.push(std::make_unique<screens::PeriodDialog>(&h.app, program, 0, false));
    taps(*d->airUp(), 3);
    taps(*d->waterDown(), 3);
    EXPECT_EQ(d->period().TAIR, 35);
    EXPECT_EQ(d->period().TWATER, 60);
    tap(*d->cancelButton());
    EXPECT_EQ(program.periods[0].TAIR, 34) << "cancel on an existing period keeps it as it was";
}

TEST_F(ThermostatScreensTest, AWeekdayAssignmentIsSavedAndUsedByTheSchedule) {
    t.ctx.thermostat.ENABLE = 1;
    t.ctx.thermostat.programs[2] = programOf({{6, 9, 0, 1, 23, 1, 72}});
    auto* screen = h.app.push(std::make_unique<screens::WeekdayScreen>(&h.app, t.ctx));
    EXPECT_EQ(screen->dayLabel()->text(), "ПОН");
    EXPECT_TRUE(screen->dayTab(0)->checked());
    // Confirming at once, with no day or program changed, must not create the file.
    tap(*screen->okButton());
    EXPECT_FALSE(saved()) << "no change, no rewrite";

    screen = h.app.push(std::make_unique<screens::WeekdayScreen>(&h.app, t.ctx));
    // The days form a ring: one step back from Monday is Sunday, and two steps forward lead
    // through Monday to Tuesday, index 1.
    tap(*screen->previousDay());
    EXPECT_EQ(screen->dayLabel()->text(), "ВОСКР");
    tap(*screen->nextDay());
    tap(*screen->nextDay());
    EXPECT_EQ(screen->selectedDay(), 1);
    EXPECT_TRUE(screen->dayTab(1)->checked());
    EXPECT_FALSE(screen->dayTab(0)->checked());
    // The day starts with no program, shown as "-". Stepping forward passes the four programs,
    // then "-" again, then 1, so the ring has five places.
    const char* ring[] = {"1", "2", "3", "4", "-", "1"};
    EXPECT_EQ(screen->programLabel()->text(), "-");
    for (const char* expected : ring) {
        tap(*screen->nextProgram());
        EXPECT_EQ(screen->programLabel()->text(), expected);
    }
    taps(*screen->previousProgram(), 3); // 1 → none → 4 → 3
    EXPECT_EQ(screen->programLabel()->text(), "3");
    // The choice belongs to the selected day: Tuesday's label follows it while Monday's still
    // shows no program.
    EXPECT_EQ(screen->dayProgramLabel(1)->text(), "3");
    EXPECT_EQ(screen->dayProgramLabel(0)->text(), "-");
    tap(*screen->okButton());

    const auto loaded = loadSaved();
    // The stored value is the program's index, so the program shown as "3" is saved as 2.
    EXPECT_EQ(loaded.weekdays[1], 2);
    platform::VirtualClock clock;
    // The clock numbers Monday as 1 and Tuesday as 2, while the screen and the stored weekdays
    // count from 0. 7:30 lies inside the period from 6 to 9 of the assigned program.
    platform::LocalDateTime tuesday{2024, 1, 2, 2, 7, 30, 0}; // 2024-01-02 was a Tuesday
    clock.setLocalTime(tuesday);
    ThermostatPeriod found;
    ASSERT_TRUE(schedule::findActivePeriod(t.ctx.thermostat, t.ctx.scheduleLock, clock, &found));
    EXPECT_EQ(found, (ThermostatPeriod{6, 9, 0, 1, 23, 1, 72}));
    // The date and the weekday are separate fields, so both are changed to move the clock back to
    // Monday.
    tuesday.day = 1;
    tuesday.weekday = 1;
    clock.setLocalTime(tuesday);
    EXPECT_FALSE(schedule::findActivePeriod(t.ctx.thermostat, t.ctx.scheduleLock, clock, &found))
        << "Monday keeps no program";
}

TEST_F(ThermostatScreensTest, TheViewDrawsEachChartFromTheProgram) {
    // These fixed setpoints differ from the values in the program, so the height of a curve tells
    // which of the two was drawn.
    t.ctx.settings.user.TAIR_UST = 30;
    t.ctx.settings.user.TWAT_UST = 75;
    // 6..9 pauses (water 90 kept), 12..15 works on its own air setpoint 20 and the fixed water setpoint.
    t.ctx.thermostat.programs[0] = programOf({{6, 9, 1, 1, 25, 1, 90}, {12, 15, 0, 1, 20, 0, 70}});
    auto* setup = openSetup();
    tap(*setup->viewButton());
    auto* view = top<screens::ProgramView>();
    ASSERT_NE(view, nullptr);
    // A point counts as part of a curve when its pixel has exactly this colour.
    constexpr ui::Colour curve = 0x189E22;
    const auto green = [&](int x, int y) { return h.at(x, y) == curve; };
    // Searches one column from y 45 to 198 and stops at the first curve pixel; a gap in a chart
    // needs the whole column to be free of the colour.
    const auto greenInColumn = [&](int x) {
        for (int y = 45; y <= 198; ++y)
            if (green(x, y))
                return true;
        return false;
    };
    struct Point {
        int x, y;
        bool curve;
    };
    struct Case {
        screens::ProgramChart chart;
        std::vector<Point> points;
        std::vector<int> gaps; // columns with no curve at all
    };
    // The points lie in the middle of hours. On the air chart x 75 is 3:30, where the fixed 30
    // gives y (50 - 30) * 4 = 80; x 175 is 13:30, where the period's 20 gives 120. On the water
    // chart x 115 is 7:30 in the pause, and its 90 gives (105 - 90) * 4 = 60; at 13:30 the fixed
    // 75 gives 120, where the unused 70 would give 140.
    const Case cases[] = {
        // The mode chart: hours at x 50 + 10 h; work at y 80, pause at y 180.
        {screens::ProgramChart::Mode,
         {{85, 80, true}, {125, 180, true}, {125, 80, false}, {185, 80, true}},
         {}},
        // The air chart: x 40 + 10 h, y = (50 - value) * 4; the pause leaves a gap.
        {screens::ProgramChart::Air, {{75, 80, true}, {175, 120, true}, {175, 80, false}}, {105, 115, 125}},
        // The water chart: y = (105 - value) * 4; no gaps, the fixed setpoint where the period's is not used.
        {screens::ProgramChart::Water, {{75, 120, true}, {115, 60, true}, {175, 120, true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chart));
        tap(*view->tab(c.chart));
        EXPECT_EQ(view->chart(), c.chart);
        EXPECT_TRUE(view->tab(c.chart)->checked());
        // Points marked false must be free of the curve, which shows that the line has moved away
        // from its other level.
        for (const Point& p : c.points)
            EXPECT_EQ(green(p.x, p.y), p.curve) << p.x << "," << p.y;
        for (int x : c.gaps)
            EXPECT_FALSE(greenInColumn(x)) << x;
    }
    // The loop ends on the water chart, so the mode tab, selected in the first pass, must have
    // been cleared since.
    EXPECT_FALSE(view->tab(screens::ProgramChart::Mode)->checked()) << "selecting one tab clears the others";
    // The touch is sent by coordinates, because it has to land on the chart area and not on a
    // widget.
    h.app.touchDown({160, 120});
    h.app.touchUp({160, 120});
    h.app.dispatchPending();
    EXPECT_EQ(top<screens::ProgramSetupScreen>(), setup) << "a release outside the tabs closes the view";
}

} // namespace
