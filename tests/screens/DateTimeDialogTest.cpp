// "ДАТА И ВРЕМЯ": the spinner arithmetic, the year a clockless panel opens with, and setting the clock.
#include "screens/DateTimeDialog.h"

#include "MenuFixture.h"
#include "platform/SystemClock.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::LocalDateTime;
using screens::DateTimeDialog;
using screens::DateTimeField;

// Sets the fields by name, because the weekday stands between day and hour in the structure.
// Weekday and second keep their initial values, which is enough where both sides of a comparison
// are built here.
LocalDateTime date(int year, int month, int day, int hour = 12, int minute = 30) {
    LocalDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

// A step wraps within its own field and carries nothing over: one hour up from 23:00 on 5 May
// gives 00:00 on the same 5 May.
TEST(DateTimeStep, EveryFieldWrapsAndTheDayFollowsTheMonth) {
    struct Case {
        const char* name;
        LocalDateTime from;
        DateTimeField field;
        int delta;
        LocalDateTime to;
    };
    // A month or year step cuts the day to the length of the new month: 31 March 2015 goes to 28
    // February, 31 March 2016 to 29 February. Years run from 2013 to 2099 and wrap at both ends.
    const Case cases[] = {
        {"hour up from 23", date(2020, 5, 5, 23, 0), DateTimeField::Hour, 1, date(2020, 5, 5, 0, 0)},
        {"hour down from 0", date(2020, 5, 5, 0, 0), DateTimeField::Hour, -1, date(2020, 5, 5, 23, 0)},
        {"minute up from 59", date(2020, 5, 5, 7, 59), DateTimeField::Minute, 1, date(2020, 5, 5, 7, 0)},
        {"minute down from 0", date(2020, 5, 5, 7, 0), DateTimeField::Minute, -1, date(2020, 5, 5, 7, 59)},
        {"day past April's end", date(2021, 4, 30), DateTimeField::Day, 1, date(2021, 4, 1)},
        {"day below 1 in April", date(2021, 4, 1), DateTimeField::Day, -1, date(2021, 4, 30)},
        {"day past 28 February", date(2021, 2, 28), DateTimeField::Day, 1, date(2021, 2, 1)},
        {"day to 29 February of a leap year", date(2020, 2, 28), DateTimeField::Day, 1, date(2020, 2, 29)},
        {"month up from December", date(2021, 12, 15), DateTimeField::Month, 1, date(2021, 1, 15)},
        {"month down from January", date(2021, 1, 15), DateTimeField::Month, -1, date(2021, 12, 15)},
        {"31 March, month down", date(2015, 3, 31), DateTimeField::Month, -1, date(2015, 2, 28)},
        {"31 March of a leap year, month down", date(2016, 3, 31), DateTimeField::Month, -1,
         date(2016, 2, 29)},
        {"31 January, month up", date(2021, 1, 31), DateTimeField::Month, 1, date(2021, 2, 28)},
        {"31 May, month down", date(2021, 5, 31), DateTimeField::Month, -1, date(2021, 4, 30)},
        {"29 February 2016, year up", date(2016, 2, 29), DateTimeField::Year, 1, date(2017, 2, 28)},
        {"year up from 2099", date(2099, 6, 1), DateTimeField::Year, 1, date(2013, 6, 1)},
        {"year down from 2013", date(2013, 6, 1), DateTimeField::Year, -1, date(2099, 6, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::stepDateTime(c.from, c.field, c.delta), c.to) << c.name;
}

// Two clocks are in play: the dialog gets t.ctx and so works on t.clock, while h.clock belongs to
// the user interface harness and must stay as it is.
class DateTimeDialogTest : public screenstest::MenuFixture {
protected:
    // The dialog takes its starting value from the clock, so a test sets the clock before calling
    // this.
    DateTimeDialog* open() {
        auto* d = h.app.push(std::make_unique<DateTimeDialog>(&h.app, t.ctx));
        h.app.dispatchPending();
        return d;
    }
    // Keeps the order in which the app reports the texts, so that a test can compare the whole
    // list or look for a single cell.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& r : h.app.collectTexts())
            out.push_back(r.text);
        return out;
    }
};

TEST_F(DateTimeDialogTest, TheMenuEntryOpensItAndItDrawsEveryCell) {
    // The one-digit hour and minute show the padding to "09" and "05"; the 31st lets the month
    // step below change the day as well.
    t.clock.setLocalTime(date(2015, 3, 31, 9, 5));
    auto* menu = openMenu();
    menu->list().scrollBy(0, -300);
    tap(*menu->entryButton("ВРЕМЯ И ДАТА"));
    auto* d = top<DateTimeDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ДАТА И ВРЕМЯ", "ОК", "ОТМЕНА", "09", "05", "31", "МАР",
                                                 "2015", ":"}));
    // 31 March 2015 one month down is 28 February, so two cells have to change after one touch.
    tap(*d->downButton(DateTimeField::Month));
    EXPECT_EQ(d->value().month, 2);
    EXPECT_EQ(d->value().day, 28);
    // Looks at the drawn texts as well as the value: a day cut in the value but left at "31" on
    // the screen would pass the checks above.
    const auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ФЕВ"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "28"), shown.end());
    tap(*d->cancelButton());
    EXPECT_EQ(h.app.topScreen(), menu);
}

TEST_F(DateTimeDialogTest, ACellRedrawnAtOnceLooksAsAFullPaintWould) {
    // The values are chosen so that each of the three steps has an awkward redraw: a wrap to 00, a
    // new first digit, and a day that changes with the year.
    t.clock.setLocalTime(date(2016, 2, 29, 9, 59));
    auto* d = open();
    h.app.dispatchPending();
    // Hour 09 -> 10 and minute 59 -> 00 redraw the cells the colon reaches into; February 29 2016 -> 2017
    // changes the day with the year.
    tap(*d->upButton(DateTimeField::Hour));
    tap(*d->upButton(DateTimeField::Minute));
    tap(*d->upButton(DateTimeField::Year));
    // The pixels as the single redraws left them: rows 77 to 119 over the full width of 320, which
    // makes 43 x 320 = 13760 values.
    std::vector<ui::Colour> immediate;
    for (int y = 77; y < 120; ++y)
        for (int x = 0; x < 320; ++x)
            immediate.push_back(h.at(x, y));
    // Has the whole dialog painted again with the same values, which gives the picture to compare
    // with.
    d->invalidate();
    h.app.dispatchPending();
    // The loops run in the same order as those that filled the vector, so i meets the same pixel.
    // Counting the differences gives one failure with a number instead of one for each pixel.
    std::size_t differing = 0, i = 0;
    for (int y = 77; y < 120; ++y)
        for (int x = 0; x < 320; ++x)
            differing += immediate[i++] != h.at(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    tap(*d->cancelButton());
}

TEST_F(DateTimeDialogTest, AClockStillIn1970OpensIn2013) {
    t.clock.setLocalTime(date(1970, 1, 1, 0, 2));
    auto* d = open();
    // 1970 lies below the spinner's range, so the dialog opens at its lower end.
    EXPECT_EQ(d->value().year, 2013);
    const auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "2013"), shown.end());
    // The year spinner stays in its range from there.
    tap(*d->downButton(DateTimeField::Year));
    // One step down from 2013 wraps to 2099, which shows that 2013 is the value held and not just
    // the text drawn.
    EXPECT_EQ(d->value().year, 2099);
    tap(*d->cancelButton());
}

TEST_F(DateTimeDialogTest, OkSetsTheBoilersTimeAtTheFullMinuteAndCancelLeavesIt) {
    t.clock.setLocalTime(date(2015, 3, 31, 9, 5));
    // Odd seconds make the two ways out distinguishable: cancel must leave the 17, "ОК" must set
    // 0.
    t.clock.advance(17'000); // 09:05:17
    // Taken after the advance, as the point from which the monotonic time must not move.
    const std::int64_t monotonic = t.clock.monotonicMs();
    const LocalDateTime uiClock = h.clock.localTime();

    // Changes hour, year and minute to 14:04 in 2016, so that a value slipping through on cancel
    // would be noticed in one of them.
    auto* d = open();
    for (int i = 0; i < 5; ++i)
        tap(*d->upButton(DateTimeField::Hour));
    tap(*d->upButton(DateTimeField::Year));
    tap(*d->downButton(DateTimeField::Minute));
    tap(*d->cancelButton());
    // The fourth number is the weekday: 2 for Tuesday, 31 March 2015.
    EXPECT_EQ(t.clock.localTime(), (LocalDateTime{2015, 3, 31, 2, 9, 5, 17})) << "cancel keeps the time";

    // A new dialog starts from the clock again, not from the cancelled values: one hour up from 9
    // gives 10, one year up gives 2016.
    d = open();
    tap(*d->upButton(DateTimeField::Hour));
    tap(*d->upButton(DateTimeField::Year));
    tap(*d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    // 31 March 2016 was a Thursday.
    EXPECT_EQ(t.clock.localTime(), (LocalDateTime{2016, 3, 31, 4, 10, 5, 0}));
    EXPECT_EQ(t.clock.monotonicMs(), monotonic) << "only the calendar moved";
    // The harness's clock is not the one in the context, so setting the time must not reach it.
    EXPECT_EQ(h.clock.localTime(), uiClock);
}

TEST_F(DateTimeDialogTest, OnThePanelsClockOkChangesOnlyTheKeptOffset) {
    const auto offsetFile = dir / "clock-offset";
    platform::SystemClock clock(1.0, offsetFile);
    // A context of its own with the real clock in first place and the rest borrowed from t. It and
    // the clock are locals, so the dialog has to be closed before the test ends.
    runtime::AppContext ctx({clock, t.clock, t.savedState, t.keyValues, t.sound, t.device},
                            runtime::AppPaths{});
    auto* d = h.app.push(std::make_unique<DateTimeDialog>(&h.app, ctx));
    // The year comes from the machine the test runs on, so the expectation is worked out from it:
    // 2024 gives 2025, and 2099 wraps to 2013.
    const int year = d->value().year;
    tap(*d->upButton(DateTimeField::Year));
    tap(*d->okButton());
    const LocalDateTime after = clock.localTime();
    EXPECT_EQ(after.year, year == 2099 ? 2013 : year + 1);
    EXPECT_NE(clock.offsetSeconds(), 0);
    // The file holds the offset in seconds as a readable number, and it must be the one the clock
    // reports.
    std::ifstream in(offsetFile);
    std::int64_t kept = 0;
    ASSERT_TRUE(in >> kept) << "the offset is kept in its file";
    EXPECT_EQ(kept, clock.offsetSeconds());
    // A fresh clock on the same file shows the set time: the offset is all that was changed.
    platform::SystemClock again(1.0, offsetFile);
    // Only the year is compared, because real time runs on between the two readings.
    EXPECT_EQ(again.localTime().year, after.year);
}

} // namespace
