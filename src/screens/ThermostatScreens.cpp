/*
 * Lets the user edit the heating schedule: the master switch, the programs with their periods, the
 * program of each weekday, and a chart of one program. The editing screens copy their part of the
 * shared thermostat data under scheduleLock, work on the copy, and write it back under the same
 * lock when "ОК" is pressed, so closing them otherwise loses only the copy. The period dialog goes
 * one level deeper: it edits a copy of one period and puts it into the program screen's copy. The
 * user's air and water setpoints come from the settings, which are read under the plant lock
 * instead.
 */
#include "screens/ThermostatScreens.h"

#include "schedule/ThermostatFile.h"
#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/CheckBox.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"
#include "ui/RepeatButton.h"
#include "ui/ScrollView.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace screens {

namespace {

constexpr std::int32_t kWideNormal = 256;
constexpr std::int32_t kWidePressed = 255;
constexpr std::int32_t kValuePlate = 260;
constexpr std::int32_t kNumberPlate = 261;
constexpr std::int32_t kStripPlate = 265;
constexpr std::int32_t kPeriodPlate = 262;
constexpr std::int32_t kDayTabNormal = 258;
constexpr std::int32_t kDayTabSelected = 257;
constexpr std::int32_t kDayProgramPlate = 259;
constexpr std::int32_t kArrowLeftDisabled = 251;
constexpr std::int32_t kArrowRightDisabled = 252;
constexpr ui::Colour kDisabledText = ui::rgb(150, 154, 160);
constexpr std::int32_t kStripStepPx = 10;
constexpr std::int32_t kStripRepeatMs = 100;
// Length in hours of a newly added period, unless the end of the day cuts it short.
constexpr std::int32_t kPeriodLength = 3;
constexpr unsigned kCentreMiddle = ui::kTextCentre + ui::kTextVCentre;

enum class Arrow { Back, Forward };

// Callers here pass a null handler and attach a lambda with onClick afterwards. The screen owns
// the button, and B decides whether it is a plain or a repeating one.
template <class B>
B* addArrow(ui::Screen& screen, Arrow arrow, std::int32_t left, std::int32_t top,
            ui::Control::Handler handler) {
    auto* b = screen.adopt(std::make_unique<B>(&screen));
    if (arrow == Arrow::Back) {
        b->setBitmaps(left, top, kArrowLeftNormal, kArrowLeftPressed);
        b->setDisabledBitmap(kArrowLeftDisabled);
    } else {
        b->setBitmaps(left, top, kArrowRightNormal, kArrowRightPressed);
        b->setDisabledBitmap(kArrowRightDisabled);
    }
    b->setHandler(&screen, handler);
    return b;
}

ui::Button* addWideButton(ui::Screen& screen, std::int32_t left, std::int32_t top, std::string_view text,
                          std::int32_t normal, std::int32_t pressed, ui::Control::Handler handler) {
    auto* b = screen.adopt(std::make_unique<ui::Button>(&screen));
    b->setBitmaps(left, top, normal, pressed);
    b->setFont(12, ui::FontWeight::Bold);
    b->setFormat(kCentreMiddle);
    b->setTextColours(ui::kLargeButtonText, ui::kWhite);
    b->setText(text);
    b->setHandler(&screen, handler);
    return b;
}

ui::Button* addLargeButton(ui::Screen& screen, std::int32_t left, std::int32_t top, std::string_view text,
                           ui::Control::Handler handler) {
    auto* b = screen.adopt(std::make_unique<ui::Button>(&screen));
    ui::styleDialogButton(*b, left, top, text);
    b->setHandler(&screen, handler);
    return b;
}

ui::Label* addValueField(ui::Screen& screen, std::int32_t left, std::int32_t top, std::int32_t plate) {
    auto* l = screen.adopt(std::make_unique<ui::Label>(&screen));
    l->setup(left, top, 0, 0, plate, "");
    l->setFont(12, ui::FontWeight::Bold);
    l->setFormat(kCentreMiddle);
    return l;
}

// Pads to two digits, and 24 is valid as the end of a day: 7 gives "07-00", 24 gives "24-00".
std::string hourText(std::int32_t hour) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-00", static_cast<int>(hour));
    return buf;
}

// Programs are stored from 0 and shown from 1, so 0 gives "1". An index outside the list, as for a
// day without a program, gives "-".
std::string programText(std::int32_t program) {
    if (program < 0 || program >= schedule::programCount)
        return "-";
    return std::to_string(program + 1);
}

void refresh(ui::Widget* w) {
    if (w)
        w->invalidate();
}

} // namespace

// program is the stored index, counted from 0; the message names it one higher, as the screens do.
std::string programErrorText(int program) {
    return "Некоторые периоды программы " + std::to_string(program + 1) +
           " настроены неверно. Проверьте правильность установки времени периодов";
}

// ---- ThermostatScreen ----

ThermostatScreen::ThermostatScreen(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    bool enabled = false;
    {
        // The lock covers only the copy of the flag; the widgets are built after it is released.
        std::lock_guard lock(m_ctx.scheduleLock);
        enabled = m_ctx.thermostat.ENABLE != 0;
    }
    addTitle("ТЕРМОСТАТ", 25);
    auto* box = adopt(std::make_unique<ui::CheckBox>(this));
    box->setBitmaps(39, 40, kCheckBoxUnchecked, kCheckBoxChecked);
    box->setChecked(enabled, ui::Redraw::No);
    m_caption = box->setCaption(ui::Rect::fromSize(85, 40, 240, 35), 0, "ИСПОЛЬЗОВАТЬ", ui::style::kLabel);
    m_enable = box;
    m_weekdays = addWideButton(*this, 39, 87, "НАСТРОЙКА ПО ДНЯМ НЕДЕЛИ", kWideNormal, kWidePressed, nullptr);
    m_weekdays->onClick([this] { m_app->pushScreen(new WeekdayScreen(m_app, m_ctx)); });
    m_programsButton =
        addWideButton(*this, 39, 128, "НАСТРОЙКА ПРОГРАММ", kWideNormal, kWidePressed, nullptr);
    m_programsButton->onClick([this] { m_app->pushScreen(new ProgramSetupScreen(m_app, m_ctx)); });
    m_ok = addLargeButton(*this, 39, 175, "ОК", nullptr);
    m_ok->onClick([this] { accept(); });
    m_cancel = addLargeButton(*this, 188, 175, "ОТМЕНА", nullptr);
    m_cancel->onClick([this] { close(); });
}

void ThermostatScreen::accept() {
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        const std::int32_t on = m_enable->checked() ? 1 : 0;
        // The check box gives exactly 0 or 1, and only a difference from the stored value writes
        // the file. Comparison, change and save stay in one hold, so no other holder of the lock
        // can come between them.
        if (on != m_ctx.thermostat.ENABLE) {
            m_ctx.thermostat.ENABLE = on;
            m_ctx.saveThermostat();
        }
    }
    close();
}

// ---- ProgramSetupScreen ----

ProgramSetupScreen::ProgramSetupScreen(ui::AppWindow* app, runtime::AppContext& ctx)
    : Dialog(app), m_ctx(ctx) {
    {
        // The network and the expansion link write the programs too: a copy taken unlocked could be torn.
        std::lock_guard lock(m_ctx.scheduleLock);
        m_programs = m_ctx.thermostat.programs;
    }
    m_view = addWideButton(*this, 9, 16, "ПРОСМОТР ПРОГРАММЫ", 183, 182, nullptr);
    m_previous = addArrow<ui::Button>(*this, Arrow::Back, 193, 16, nullptr);
    m_number = addValueField(*this, 237, 21, kNumberPlate);
    m_next = addArrow<ui::Button>(*this, Arrow::Forward, 275, 16, nullptr);
    auto* title = adopt(std::make_unique<ui::Label>(this));
    title->setup(44, 56, 224, 15, 0, "ПЕРИОДЫ");
    title->setFont(12, ui::FontWeight::Bold);
    title->setFormat(kCentreMiddle);
    // The list lies inside its frame: a frame beside it, added first, would take every touch meant for it.
    auto* frame = adopt(std::make_unique<ui::Widget>(m_app, 45, 72, 230, 45));
    frame->setBackground(kStripPlate, ui::BackgroundMode::Keyed);
    // The strip belongs to m_stripOwner, while the frame and m_strip get bare pointers to it. Its
    // position of 3, 5 is small because it lies inside the frame, which itself starts at 45, 72.
    m_stripOwner = std::make_unique<ui::ScrollList>(m_app, 3, 5, 224, 36, ui::ScrollOrientation::Horizontal);
    m_strip = m_stripOwner.get();
    frame->addChild(m_strip);
    m_strip->setGap(6);
    m_stripBack = addArrow<ui::RepeatButton>(*this, Arrow::Back, 6, 77, nullptr);
    m_stripBack->setRepeat(0, kStripRepeatMs, kStripRepeatMs, 0);
    m_stripForward = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 277, 77, nullptr);
    m_stripForward->setRepeat(0, kStripRepeatMs, kStripRepeatMs, 0);
    m_add = addWideButton(*this, 39, 126, "ДОБАВИТЬ ПЕРИОД", kWideNormal, kWidePressed, nullptr);
    m_ok = addLargeButton(*this, 39, 175, "ОК", nullptr);
    m_cancel = addLargeButton(*this, 188, 175, "ОТМЕНА", nullptr);
    m_view->onClick([this] { viewProgram(); });
    // Both arrows go round in a ring: back from program 0 shows the last one, forward from the
    // last shows program 0. This keeps m_shown a valid index, which the other methods use
    // unchecked.
    m_previous->onClick([this] { showProgram(m_shown == 0 ? schedule::programCount - 1 : m_shown - 1); });
    m_next->onClick([this] { showProgram(m_shown == schedule::programCount - 1 ? 0 : m_shown + 1); });
    // The signs run against the arrows: back scrolls by +10 pixels, forward by -10.
    m_stripBack->onClick([this] { m_strip->scrollBy(kStripStepPx, 0); });
    m_stripForward->onClick([this] { m_strip->scrollBy(-kStripStepPx, 0); });
    m_add->onClick([this] { addPeriod(); });
    m_ok->onClick([this] { accept(); });
    m_cancel->onClick([this] { close(); });
    // Comes last because it fills the number field and the strip, which have to exist by then.
    showProgram(0);
}

// Out-of-line: the strip's type is complete here.
ProgramSetupScreen::~ProgramSetupScreen() = default;

// A period dialog may have changed, sorted or removed periods in m_programs, so the buttons are
// made anew whenever the screen is shown.
void ProgramSetupScreen::onShow() {
    rebuildStrip();
    Dialog::onShow();
}

// Gives null for an index outside the strip. The cast to Button holds because rebuildStrip puts
// nothing but buttons into it, so another kind of item there would break this method.
ui::Button* ProgramSetupScreen::periodButton(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_strip->children().size())
        return nullptr;
    return static_cast<ui::Button*>(m_strip->children()[static_cast<std::size_t>(index)]);
}

void ProgramSetupScreen::rebuildStrip() {
    m_strip->clear();
    const auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    for (std::int32_t i = 0; i < program.count; ++i) {
        const auto& p = program.periods[static_cast<std::size_t>(i)];
        auto button = std::make_unique<ui::Button>(m_strip);
        button->setBitmaps(0, 0, kPeriodPlate, kPeriodPlate);
        button->setStyle(ui::style::kDarkButton);
        button->setText(std::to_string(p.TIME_BEGIN) + ":00\r" + std::to_string(p.TIME_END) + ":00");
        // The button remembers the period's position, not the period itself. After a sort or a
        // removal that position can mean another period, which is why the strip is rebuilt instead
        // of patched.
        button->onClick([this, i] { openPeriod(i, false); });
        m_strip->addItem(std::move(button));
    }
    m_strip->invalidate();
}

// program must be a valid index, as it is used without a check. m_shown is set first because
// rebuildStrip reads it.
void ProgramSetupScreen::showProgram(int program) {
    m_shown = program;
    m_number->setText(std::to_string(program + 1));
    refresh(m_number);
    rebuildStrip();
}

void ProgramSetupScreen::addPeriod() {
    auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    // A full program ignores the press; without this check the new period would be written behind
    // the last slot.
    if (program.count >= schedule::maxPeriods)
        return;
    schedule::ThermostatPeriod p;
    if (program.count > 0) {
        // The new period copies the last one's mode and temperatures and starts where it ended, or
        // at 0 if that was the end of the day. It gets three hours, or fewer near midnight: after
        // 6-9 comes 9-12, after an end at 22 comes 22-24, after an end at 24 comes 0-3. It is thus
        // at least an hour long and never passes 24.
        p = program.periods[static_cast<std::size_t>(program.count - 1)];
        p.TIME_BEGIN = p.TIME_END >= 24 ? 0 : p.TIME_END;
        p.TIME_END = p.TIME_BEGIN >= 24 - 2 ? 24 : p.TIME_BEGIN + kPeriodLength;
    } else {
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        // The first period of an empty program runs from 0 to 3 with the user's own setpoints. The
        // values are listed in the field order of ThermostatPeriod, so reordering that type would
        // silently mix them up.
        p = {0, kPeriodLength, 0, 0, user.TAIR_UST, 1, user.TWAT_UST};
    }
    program.periods[static_cast<std::size_t>(program.count)] = p;
    // The period is counted before the dialog opens, so the dialog edits a regular entry. The true
    // passed below tells it that cancelling has to take the entry out again.
    ++program.count;
    openPeriod(program.count - 1, true);
}

// The dialog gets a reference into m_programs, so this screen has to stay alive while the dialog
// is open. Changes reach this copy only; the shared schedule waits for store.
void ProgramSetupScreen::openPeriod(int index, bool added) {
    m_app->pushScreen(new PeriodDialog(m_app, m_programs[static_cast<std::size_t>(m_shown)], index, added));
}

void ProgramSetupScreen::showProgramError(int program) {
    auto* box = new ui::MessageBox(m_app);
    box->build("ВНИМАНИЕ!", programErrorText(program), ui::MessageBoxKind::Ok);
    box->messageLabel()->setMargins(10, 50, 10, 0);
    m_app->pushScreen(box);
}

// Puts back all programs at once, in the same hold of the lock as the save, so that the file gets
// the programs just copied in.
void ProgramSetupScreen::store() {
    std::lock_guard lock(m_ctx.scheduleLock);
    m_ctx.thermostat.programs = m_programs;
    m_ctx.saveThermostat();
}

// Draws the edited copy, so changes can be looked at before they are saved. A program that fails
// the check gets the error message instead of a chart.
void ProgramSetupScreen::viewProgram() {
    const auto& program = m_programs[static_cast<std::size_t>(m_shown)];
    if (schedule::checkProgram(program))
        m_app->pushScreen(new ProgramView(m_app, m_ctx, program));
    else
        showProgramError(m_shown);
}

// Checks the programs that are not on display too. The first bad one is reported and the method
// returns before store, so either all programs are saved or none, and the screen stays open for
// the correction.
void ProgramSetupScreen::accept() {
    for (int i = 0; i < schedule::programCount; ++i)
        if (!schedule::checkProgram(m_programs[static_cast<std::size_t>(i)])) {
            showProgramError(i);
            return;
        }
    store();
    close();
}

// ---- PeriodDialog ----

PeriodDialog::PeriodDialog(ui::AppWindow* app, schedule::ThermostatProgram& program, int index, bool added)
    : Dialog(app), m_program(program), m_index(index), m_added(added),
      m_period(program.periods[static_cast<std::size_t>(index)]) {
    const ui::Control::Handler handler = nullptr;
    // A switch with its caption beside it; either one flips the flag and re-enables the rows.
    const auto addSwitch = [this](std::int32_t left, std::int32_t top, std::int32_t& flag,
                                  const ui::Rect& caption, std::string_view text, ui::Label*& label) {
        auto* box = adopt(std::make_unique<ui::CheckBox>(this));
        box->setBitmaps(left, top, kCheckBoxUnchecked, kCheckBoxChecked);
        box->setChecked(flag != 0, ui::Redraw::No);
        label = box->setCaption(caption, 0, text, ui::style::kLabel);
        // flag is a reference into m_period, so it stays valid for as long as the dialog does. The
        // box has already changed when the click arrives, and its new state is copied to the flag
        // before updateEnabled reads it.
        box->onClick([this, box, &flag] {
            flag = box->checked() ? 1 : 0;
            updateEnabled();
        });
        return box;
    };
    m_beginDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 4, 8, handler);
    m_beginLabel = addValueField(*this, 51, 14, kValuePlate);
    m_beginUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 119, 8, handler);
    m_endDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 163, 8, handler);
    m_endLabel = addValueField(*this, 210, 14, kValuePlate);
    m_endUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 278, 8, handler);
    m_pause = addSwitch(72, 51, m_period.PAUSE, ui::Rect::fromSize(108, 51, 135, 36), "РЕЖИМ ПАУЗЫ",
                        m_pauseCaption);
    m_useAir =
        addSwitch(26, 90, m_period.USE_TAIR, ui::Rect::fromSize(62, 90, 80, 36), "t воздуха", m_airCaption);
    m_airDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 141, 90, handler);
    m_airUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 256, 90, handler);
    m_airValue = adopt(std::make_unique<ui::ValueLabel>(this));
    // The label is given the address of the temperature, not its text, which is why the arrows
    // only change the number and invalidate the label.
    m_airValue->setup(188, 95, 0, 0, kValuePlate, &m_period.TAIR);
    m_airValue->setMode(ui::ValueLabelMode::Temperature);
    m_airValue->setStyle(ui::style::kCentred);
    m_useWater = addSwitch(26, 133, m_period.USE_TWATER, ui::Rect::fromSize(62, 133, 80, 36), "t воды",
                           m_waterCaption);
    m_waterDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 141, 133, handler);
    m_waterUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 256, 133, handler);
    m_waterValue = adopt(std::make_unique<ui::ValueLabel>(this));
    m_waterValue->setup(188, 138, 0, 0, kValuePlate, &m_period.TWATER);
    m_waterValue->setMode(ui::ValueLabelMode::Temperature);
    m_waterValue->setStyle(ui::style::kCentred);
    m_ok = addLargeButton(*this, 8, 175, "ОК", handler);
    m_cancel = addLargeButton(*this, 110, 175, "ОТМЕНА", handler);
    m_delete = addLargeButton(*this, 212, 175, "УДАЛИТЬ\rПЕРИОД", handler);
    // Two lines of the dialog buttons' 20 pixels would not fit the plate.
    m_delete->setStyle(ui::style::kDialogButton.withSize(14));
    // p is another name for the member m_period. The lambdas that capture it by reference
    // therefore refer to the member and stay valid after the constructor has returned.
    auto& p = m_period;
    m_beginDown->onClick([this, &p] {
        if (p.TIME_BEGIN > 0)
            --p.TIME_BEGIN;
        updateHours();
    });
    m_beginUp->onClick([this, &p] {
        // Begin and end stay at least an hour apart: with 5-6 on display, 5 + 1 < 6 is false, so
        // neither a later begin nor an earlier end is accepted. Together with the limits 0 and 24,
        // a valid period stays valid whatever arrow is pressed.
        if (p.TIME_BEGIN + 1 < p.TIME_END)
            ++p.TIME_BEGIN;
        updateHours();
    });
    m_endDown->onClick([this, &p] {
        if (p.TIME_BEGIN + 1 < p.TIME_END)
            --p.TIME_END;
        updateHours();
    });
    m_endUp->onClick([this, &p] {
        if (p.TIME_END <= 23)
            ++p.TIME_END;
        updateHours();
    });
    // Makes a click action that drops a step leaving the range instead of clamping it: with a
    // limit of 35, 35 + 1 is refused and 35 stays. shown is copied when the action is made, so the
    // value labels have to be created before these calls.
    const auto stepper = [](std::int32_t& value, int delta, std::int32_t low, std::int32_t high,
                            ui::ValueLabel* shown) {
        return [&value, delta, low, high, shown] {
            const std::int32_t next = value + delta;
            if (next >= low && next <= high)
                value = next;
            refresh(shown);
        };
    };
    m_airDown->onClick(stepper(p.TAIR, -1, 5, 35, m_airValue));
    m_airUp->onClick(stepper(p.TAIR, 1, 5, 35, m_airValue));
    m_waterDown->onClick(stepper(p.TWATER, -1, 60, 90, m_waterValue));
    m_waterUp->onClick(stepper(p.TWATER, 1, 60, 90, m_waterValue));
    m_ok->onClick([this] {
        // The sort can move the period to another place, after which m_index may name a different
        // one. Nothing uses the index after this point, as the dialog closes.
        m_program.periods[static_cast<std::size_t>(m_index)] = m_period;
        schedule::sortProgram(m_program);
        close();
    });
    m_cancel->onClick([this] {
        // A period that was added just for this dialog is taken out again. One that existed before
        // stays as it was, because the edits went to m_period only.
        if (m_added)
            removePeriod();
        close();
    });
    m_delete->onClick([this] {
        removePeriod();
        close();
    });
    // Both updates touch widgets without a null check, so they run only after all rows have been
    // created.
    updateHours();
    updateEnabled();
}

void PeriodDialog::updateHours() {
    m_beginLabel->setText(hourText(m_period.TIME_BEGIN));
    m_endLabel->setText(hourText(m_period.TIME_END));
    refresh(m_beginLabel);
    refresh(m_endLabel);
}

// Works in two levels: pause switches off both temperature rows with their switches and captions,
// and without pause each row's arrows and value follow that row's own switch. With PAUSE 1 and
// USE_TAIR 1 the air row is off, but its flag is kept, so ending the pause brings the row back as
// it was.
void PeriodDialog::updateEnabled() {
    const bool working = m_period.PAUSE == 0;
    const bool air = working && m_period.USE_TAIR != 0;
    const bool water = working && m_period.USE_TWATER != 0;
    for (ui::Control* c : {static_cast<ui::Control*>(m_useAir), static_cast<ui::Control*>(m_airCaption),
                           static_cast<ui::Control*>(m_useWater), static_cast<ui::Control*>(m_waterCaption)})
        c->setEnabled(working);
    for (ui::Control* c : {static_cast<ui::Control*>(m_airDown), static_cast<ui::Control*>(m_airUp),
                           static_cast<ui::Control*>(m_airValue)})
        c->setEnabled(air);
    for (ui::Control* c : {static_cast<ui::Control*>(m_waterDown), static_cast<ui::Control*>(m_waterUp),
                           static_cast<ui::Control*>(m_waterValue)})
        c->setEnabled(water);
    // What cannot be changed must look so: the disabled arrows, and greyed values and captions.
    m_airValue->setTextColour(air ? ui::kBlack : kDisabledText);
    m_waterValue->setTextColour(water ? ui::kBlack : kDisabledText);
    m_airCaption->setTextColour(working ? ui::kBlack : kDisabledText);
    m_waterCaption->setTextColour(working ? ui::kBlack : kDisabledText);
    invalidate();
}

// Closes the gap by moving the later periods one place down, then blanks the slot that became
// free. Removing index 0 of 3 copies 1 to 0 and 2 to 1, sets the count to 2 and clears slot 2. It
// relies on m_index, so it must run before any sort and only once.
void PeriodDialog::removePeriod() {
    auto& p = m_program.periods;
    for (std::int32_t i = m_index; i + 1 < m_program.count; ++i)
        p[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i + 1)];
    --m_program.count;
    p[static_cast<std::size_t>(m_program.count)] = {};
}

// ---- WeekdayScreen ----

WeekdayScreen::WeekdayScreen(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    {
        // The table is copied under the lock; the arrows change this copy until accept.
        std::lock_guard lock(m_ctx.scheduleLock);
        m_weekdays = m_ctx.thermostat.weekdays;
    }
    const ui::Control::Handler handler = nullptr;
    addTitle("ТЕРМОСТАТ", 25);
    auto* dayTitle = adopt(std::make_unique<ui::Label>(this));
    dayTitle->setup(35, 32, 150, 20, 0, "ДЕНЬ НЕДЕЛИ");
    dayTitle->setFormat(kCentreMiddle);
    m_dayBack = addArrow<ui::Button>(*this, Arrow::Back, 34, 55, handler);
    m_dayLabel = addValueField(*this, 81, 59, kValuePlate);
    m_dayForward = addArrow<ui::Button>(*this, Arrow::Forward, 149, 55, handler);
    auto* programTitle = adopt(std::make_unique<ui::Label>(this));
    programTitle->setup(35, 108, 150, 20, 0, "ПРОГРАММА");
    programTitle->setFormat(kCentreMiddle);
    m_programBack = addArrow<ui::Button>(*this, Arrow::Back, 34, 126, handler);
    m_programLabel = addValueField(*this, 81, 131, kValuePlate);
    m_programForward = addArrow<ui::Button>(*this, Arrow::Forward, 149, 126, handler);
    // The large program field is created before this loop because updateDay also writes to it when
    // the day is the selected one. For the same reason the tab and the value field of a day are
    // stored before its updateDay call.
    for (int day = 0; day < schedule::weekdayCount; ++day) {
        const auto d = static_cast<std::size_t>(day);
        auto* tab = adopt(std::make_unique<ui::TabButton>(this));
        tab->setBitmaps(216, 29 + 28 * day, kDayTabNormal, kDayTabSelected);
        tab->setFont(12, ui::FontWeight::Bold);
        tab->setFormat(kCentreMiddle);
        // Black on the light plate, white on the dark selected one.
        tab->setTextColours(ui::kBlack, ui::kWhite);
        tab->setText(kDayNames[d]);
        // The tabs only show the selection; the arrows change it.
        tab->setEnabled(false);
        m_tabs[d] = tab;
        m_dayPrograms[d] = addValueField(*this, 275, 29 + 28 * day, kDayProgramPlate);
        updateDay(day);
    }
    m_ok = addLargeButton(*this, 12, 175, "ОК", handler);
    m_cancel = addLargeButton(*this, 113, 175, "ОТМЕНА", handler);
    constexpr int days = schedule::weekdayCount;
    // Adding days - 1 instead of subtracting 1 keeps the sum from going negative: from day 0 it
    // gives days - 1, the last day.
    m_dayBack->onClick([this] { selectDay((m_day + days - 1) % days); });
    m_dayForward->onClick([this] { selectDay((m_day + 1) % days); });
    m_programBack->onClick([this] { stepProgram(-1); });
    m_programForward->onClick([this] { stepProgram(1); });
    m_ok->onClick([this] { accept(); });
    m_cancel->onClick([this] { close(); });
    selectDay(0);
}

// A day's program can be on display twice, in the column beside the tabs and, for the selected
// day, in the large field. Both are written here so that they cannot differ.
void WeekdayScreen::updateDay(int day) {
    m_dayPrograms[static_cast<std::size_t>(day)]->setText(
        programText(m_weekdays[static_cast<std::size_t>(day)]));
    refresh(m_dayPrograms[static_cast<std::size_t>(day)]);
    if (day == m_day) {
        m_programLabel->setText(programText(m_weekdays[static_cast<std::size_t>(day)]));
        refresh(m_programLabel);
    }
}

// m_day is set first because updateDay compares with it to decide whether the large field is due
// as well. day must be a valid index.
void WeekdayScreen::selectDay(int day) {
    m_day = day;
    for (int d = 0; d < schedule::weekdayCount; ++d)
        m_tabs[static_cast<std::size_t>(d)]->setChecked(d == day, ui::Redraw::Yes);
    m_dayLabel->setText(kDayNames[static_cast<std::size_t>(day)]);
    refresh(m_dayLabel);
    updateDay(day);
}

void WeekdayScreen::stepProgram(int delta) {
    // Five positions in a ring: the four programs and none.
    constexpr int ring = schedule::programCount + 1;
    auto& entry = m_weekdays[static_cast<std::size_t>(m_day)];
    // A stored value outside the programs counts as none before the step, so a strange number
    // cannot throw the ring off.
    const int current = entry >= 0 && entry < schedule::programCount ? entry : schedule::noProgram;
    // Adding ring keeps the sum from going negative: a step back from program 0 gives (0 - 1 + 5)
    // % 5 = 4, and a step forward from 3 gives 4 as well. 4 is no program index, so programText
    // shows it as "-".
    entry = (current + delta + ring) % ring;
    updateDay(m_day);
}

void WeekdayScreen::accept() {
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        // Writes the file only if a day really differs, so stepping a program there and back saves
        // nothing.
        if (m_weekdays != m_ctx.thermostat.weekdays) {
            m_ctx.thermostat.weekdays = m_weekdays;
            m_ctx.saveThermostat();
        }
    }
    close();
}

} // namespace screens

namespace screens {

namespace {

constexpr std::int32_t kViewBackground = 167;
constexpr std::int32_t kHourPx = 10;
constexpr ui::Colour kCurveColour = 0x189E22;
constexpr std::int32_t kCurvePen = 3;
constexpr std::int32_t kAxisPen = 2;
constexpr std::int32_t kTimeAxisY = 200;

// The end hour does not belong to the period: with 6-9 and 9-12, hour 9 finds the second. If
// periods overlap, the first in the list wins. The pointer leads into program and is good only
// while that stays unchanged; null means that no period covers the hour.
const schedule::ThermostatPeriod* periodAt(const schedule::ThermostatProgram& program, int hour) {
    for (std::int32_t i = 0; i < program.count; ++i) {
        const auto& p = program.periods[static_cast<std::size_t>(i)];
        if (p.TIME_BEGIN <= hour && hour < p.TIME_END)
            return &p;
    }
    return nullptr;
}

// Layout of one chart: where its axes start and how a value maps to a height.
struct ChartFrame {
    std::int32_t left;      // the vertical axis
    std::int32_t top;       // its upper end
    std::int32_t textRight; // the right edge of "Время,ч"
};

} // namespace

// Gives one entry per hour of the day. An entry left empty means that there is nothing to draw for
// that hour, and paint leaves a gap in the curve.
HourValues chartValues(const schedule::ThermostatProgram& program, ProgramChart chart,
                       std::int32_t airSetpoint, std::int32_t waterSetpoint) {
    HourValues values{};
    for (int h = 0; h < 24; ++h) {
        const auto* p = periodAt(program, h);
        auto& v = values[static_cast<std::size_t>(h)];
        switch (chart) {
        case ProgramChart::Mode:
            // An hour without a period counts as working, the same as a period that is not a
            // pause.
            v = p && p->PAUSE == 1 ? 1 : 0;
            break;
        case ProgramChart::Air:
            // Outside the periods the user's setpoint applies. Inside one, the hour gets a value
            // only if the period is not a pause and uses the air temperature; otherwise it stays
            // empty.
            if (!p)
                v = airSetpoint;
            else if (p->PAUSE == 0 && p->USE_TAIR == 1)
                v = p->TAIR;
            break;
        case ProgramChart::Water:
            // The water curve has no gaps: an hour takes the period's own temperature if it uses
            // one, and the setpoint in every other case.
            v = p && p->USE_TWATER == 1 ? p->TWATER : waterSetpoint;
            break;
        }
    }
    return values;
}

ProgramView::ProgramView(ui::AppWindow* app, runtime::AppContext& ctx,
                         const schedule::ThermostatProgram& program)
    : Dialog(app), m_program(program) {
    {
        // The setpoints are read once, so paint can draw from the members without taking the lock.
        runtime::PlantLockGuard lock(ctx);
        m_airSetpoint = ctx.settings.user.TAIR_UST;
        m_waterSetpoint = ctx.settings.user.TWAT_UST;
    }
    setBackground(kViewBackground);
    // The order has to match ProgramChart, because chooseChart turns a tab's position into the
    // chart with a cast.
    const char* names[] = {"РЕЖИМ", "t ВОЗДУХА", "t ВОДЫ"};
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        auto* tab = adopt(std::make_unique<ui::TabButton>(this));
        tab->setBitmaps(static_cast<std::int32_t>(107 * i), 0, 267, 266);
        tab->setFont(12, ui::FontWeight::Bold);
        tab->setFormat(kCentreMiddle);
        tab->setText(names[i]);
        tab->onClick([this, i] { chooseChart(i); });
        m_tabs[i] = tab;
    }
    m_tabs[0]->setChecked(true, ui::Redraw::No);
}

// The tabs are not redrawn one by one, as invalidate has the whole view painted again with the new
// chart.
void ProgramView::select(ProgramChart chart) {
    m_chart = chart;
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == static_cast<std::size_t>(chart), ui::Redraw::No);
    invalidate();
}

void ProgramView::chooseChart(std::size_t i) {
    // The tab has already shown itself pressed; choosing the same chart again changes nothing.
    if (static_cast<std::size_t>(m_chart) != i)
        select(static_cast<ProgramChart>(i));
    else
        m_tabs[i]->setChecked(true, ui::Redraw::Yes);
}

// The view has no closing button of its own; a release that reaches the dialog itself takes its
// place.
void ProgramView::onRelease(ui::Point) {
    close();
}

void ProgramView::paint(ui::Canvas& dc) {
    Dialog::paint(dc);
    const ui::Font numbers{11, ui::FontWeight::Normal};
    const ui::Font titles{12, ui::FontWeight::Bold};
    const bool mode = m_chart == ProgramChart::Mode;
    // The mode chart starts 10 pixels further right because the words beside its axis reach to x =
    // 45, while the numbers of the other charts end at 33.
    const ChartFrame f = mode ? ChartFrame{50, 60, 310} : ChartFrame{40, 50, 300};
    const std::int32_t right = f.left + 24 * kHourPx;
    dc.drawLine({f.left, kTimeAxisY}, {right + 10, kTimeAxisY}, ui::kBlack, kAxisPen);
    dc.drawLine({f.left, kTimeAxisY}, {f.left, f.top}, ui::kBlack, kAxisPen);
    for (int h = 1; h <= 24; ++h)
        dc.drawLine({f.left + h * kHourPx, kTimeAxisY}, {f.left + h * kHourPx, kTimeAxisY + 5}, ui::kBlack,
                    1);
    for (int h = 0; h <= 24; h += 2) {
        const std::int32_t x = f.left + h * kHourPx;
        dc.drawText(std::to_string(h), ui::Rect{x - 10, 208, x + 10, 223}, numbers, ui::kBlack,
                    kCentreMiddle);
    }
    dc.drawText("Время,ч", ui::Rect{240, 220, f.textRight, 240}, titles, ui::kBlack, ui::kTextRight);

    // Each chart maps its value to a height of its own.
    std::int32_t (*yOf)(std::int32_t) = nullptr;
    if (mode) {
        dc.drawText("Работа", ui::Rect{0, 72, 45, 88}, titles, ui::kBlack, ui::kTextRight + ui::kTextVCentre);
        dc.drawText("Пауза", ui::Rect{0, 172, 45, 188}, titles, ui::kBlack,
                    ui::kTextRight + ui::kTextVCentre);
        // 80 and 180 are the middles of the boxes in which the two words were drawn, so the curve
        // runs level with "Работа" or "Пауза". A plain function pointer is enough for yOf because
        // none of these lambdas captures anything.
        yOf = [](std::int32_t v) { return v != 0 ? 180 : 80; };
    } else {
        const bool air = m_chart == ProgramChart::Air;
        for (int step = 0; step <= 6; ++step) {
            const std::int32_t y = 180 - 20 * step;
            // The scale covers 5 to 35 degrees for air and 60 to 90 for water, the same ranges as
            // the arrows of the period dialog. Its marks and the formulas in yOf must change
            // together, at 4 pixels per degree: air 5 gives (50 - 5) * 4 = 180, the lowest mark,
            // and water 90 gives (105 - 90) * 4 = 60, the highest.
            const std::int32_t value = (air ? 5 : 60) + 5 * step;
            dc.drawLine({35, y}, {40, y}, ui::kBlack, 1);
            dc.drawText(std::to_string(value), ui::Rect{5, y - 8, 33, y + 8}, numbers, ui::kBlack,
                        ui::kTextRight + ui::kTextVCentre);
        }
        dc.drawText("t°C", ui::Rect{5, 40, 25, 60}, titles, ui::kBlack, ui::kTextRight + ui::kTextVCentre);
        if (air)
            yOf = [](std::int32_t v) { return (50 - v) * 4; };
        else
            yOf = [](std::int32_t v) { return (105 - v) * 4; };
    }

    const HourValues values = chartValues(m_program, m_chart, m_airSetpoint, m_waterSetpoint);
    // The last hour's height, when that hour had a value (a plain pair: GCC 12 mistakes an optional here for
    // one read uninitialised once the hardening flags are on).
    bool previousDrawn = false;
    std::int32_t previousY = 0;
    for (int h = 0; h < 24; ++h) {
        const auto& v = values[static_cast<std::size_t>(h)];
        const std::int32_t x = f.left + h * kHourPx;
        if (!v) {
            // Forgets the last height, so that the curve starts afresh after a gap instead of
            // being joined across it.
            previousDrawn = false;
            continue;
        }
        const std::int32_t y = yOf(*v);
        // A change of level is drawn as an upright line at the start of the hour. If air goes from
        // 20 to 25 at hour 6, x is 40 + 60 = 100 and the line runs from y = 120 to y = 100; the
        // level line of that hour then follows.
        if (previousDrawn && previousY != y)
            dc.drawLine({x, previousY}, {x, y}, kCurveColour, kCurvePen);
        dc.drawLine({x, y}, {x + kHourPx, y}, kCurveColour, kCurvePen);
        previousDrawn = true;
        previousY = y;
    }
}

} // namespace screens
