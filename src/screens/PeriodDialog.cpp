/*
 * Edits one period of a thermostat program on a private copy, m_period. The constructor builds the
 * widgets and ties each arrow and check box to a field of that copy, so nothing reaches the
 * program while the user is still changing values. "ОК" writes the copy back and sorts, "УДАЛИТЬ
 * ПЕРИОД" takes the period out, and "ОТМЕНА" takes it out only if it had just been appended. Each
 * handler that alters the program does so before close(), because the setup screen rebuilds its
 * strip from that program when it is shown again.
 */
#include "screens/PeriodDialog.h"

#include "schedule/ThermostatFile.h"
#include "screens/ThermostatParts.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace screens {

using namespace thermostat;

// index is used unchecked to read the period here and to write it back later, so it must name an
// existing period of program.
PeriodDialog::PeriodDialog(ui::AppWindow* app, schedule::ThermostatProgram& program, int index, bool added)
    : Dialog(app), m_program(program), m_index(index), m_added(added),
      m_period(program.periods[static_cast<std::size_t>(index)]) {
    // A switch with its caption beside it; either one flips the flag and re-enables the rows.
    const auto addSwitch = [this](std::int32_t left, std::int32_t top, std::int32_t& flag,
                                  const ui::Rect& caption, std::string_view text, ui::Label*& label) {
        auto* box = adopt(std::make_unique<ui::CheckBox>(this));
        box->setBitmaps(left, top, kCheckBoxUnchecked, kCheckBoxChecked);
        box->setChecked(flag != 0, ui::Redraw::No);
        label = box->setCaption(caption, 0, text, ui::style::kLabel);
        // flag refers to a field of m_period, so the handler may outlive this constructor but not
        // the dialog.
        box->onClick([this, box, &flag] {
            flag = box->checked() ? 1 : 0;
            updateEnabled();
        });
        return box;
    };
    m_beginDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 4, 8, nullptr);
    m_beginLabel = addValueField(*this, 51, 14, kValuePlate);
    m_beginUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 119, 8, nullptr);
    m_endDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 163, 8, nullptr);
    m_endLabel = addValueField(*this, 210, 14, kValuePlate);
    m_endUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 278, 8, nullptr);
    m_pause = addSwitch(72, 51, m_period.PAUSE, ui::Rect::fromSize(108, 51, 135, 36), "РЕЖИМ ПАУЗЫ",
                        m_pauseCaption);
    m_useAir =
        addSwitch(26, 90, m_period.USE_TAIR, ui::Rect::fromSize(62, 90, 80, 36), "t воздуха", m_airCaption);
    m_airDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 141, 90, nullptr);
    m_airUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 256, 90, nullptr);
    m_airValue = adopt(std::make_unique<ui::ValueLabel>(this));
    m_airValue->setup(188, 95, 0, 0, kValuePlate, &m_period.TAIR);
    m_airValue->setMode(ui::ValueLabelMode::Temperature);
    m_airValue->setStyle(ui::style::kCentred);
    m_useWater = addSwitch(26, 133, m_period.USE_TWATER, ui::Rect::fromSize(62, 133, 80, 36), "t воды",
                           m_waterCaption);
    m_waterDown = addArrow<ui::RepeatButton>(*this, Arrow::Back, 141, 133, nullptr);
    m_waterUp = addArrow<ui::RepeatButton>(*this, Arrow::Forward, 256, 133, nullptr);
    m_waterValue = adopt(std::make_unique<ui::ValueLabel>(this));
    m_waterValue->setup(188, 138, 0, 0, kValuePlate, &m_period.TWATER);
    m_waterValue->setMode(ui::ValueLabelMode::Temperature);
    m_waterValue->setStyle(ui::style::kCentred);
    m_ok = addDialogButton(*this, 8, 175, "ОК");
    m_cancel = addDialogButton(*this, 110, 175, "ОТМЕНА");
    m_delete = addDialogButton(*this, 212, 175, "УДАЛИТЬ\rПЕРИОД");
    // Two lines of the dialog buttons' 20 pixels would not fit the plate.
    m_delete->setStyle(ui::style::kDialogButton.withSize(14));
    // An alias of the member and not a local copy: the handlers below capture it by reference and
    // run long after the constructor has returned.
    auto& p = m_period;
    m_beginDown->onClick([this, &p] {
        if (p.TIME_BEGIN > 0)
            --p.TIME_BEGIN;
        updateHours();
    });
    m_beginUp->onClick([this, &p] {
        // Begin stops one hour short of end, so a period never becomes empty. With 6 to 8, one
        // step gives 7; the next is refused because 7 + 1 is not below 8. The end's down arrow
        // uses the same test.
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
        // End may reach 24, which stands for midnight at the close of the day: 23 still steps to
        // 24, and 24 stays.
        if (p.TIME_END <= 23)
            ++p.TIME_END;
        updateHours();
    });
    // Makes a handler that moves value by delta and drops a step that would leave low..high: with
    // TAIR at 35, the up arrow computes 36 and keeps 35. The label was given the field's address
    // in setup(), so a refresh is enough to show the new number. shown is copied as a pointer, so
    // the value labels must be created before this is called.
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
        // Write first, sort second: sorting may move the period, after which m_index could name
        // another one.
        m_program.periods[static_cast<std::size_t>(m_index)] = m_period;
        schedule::sortProgram(m_program);
        close();
    });
    m_cancel->onClick([this] {
        if (m_added)
            removePeriod();
        close();
    });
    m_delete->onClick([this] {
        removePeriod();
        close();
    });
    // No click has happened yet, so the hour texts and the enabled state are set once by hand,
    // after all the widgets they touch exist.
    updateHours();
    updateEnabled();
}

// The hour labels hold plain text rather than a pointer to the field, so each handler that steps
// an hour has to call this.
void PeriodDialog::updateHours() {
    m_beginLabel->setText(hourText(m_period.TIME_BEGIN));
    m_endLabel->setText(hourText(m_period.TIME_END));
    refresh(m_beginLabel);
    refresh(m_endLabel);
}

// A pause overrides both temperature rows, but their flags are kept: with PAUSE 1 and USE_TAIR 1
// the air row is disabled, and clearing the pause brings it back as it was. The pause box itself
// is never disabled here, or there would be no way out of a pause.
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

// Closes the gap by moving the later periods down one place, which keeps their order. With three
// periods and m_index 0, 1 goes to 0 and 2 to 1, count becomes 2 and slot 2 is cleared. For a
// period at the end the loop does not run.
void PeriodDialog::removePeriod() {
    auto& p = m_program.periods;
    for (std::int32_t i = m_index; i + 1 < m_program.count; ++i)
        p[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i + 1)];
    --m_program.count;
    p[static_cast<std::size_t>(m_program.count)] = {};
}

} // namespace screens
