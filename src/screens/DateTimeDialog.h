#pragma once

#include "platform/Clock.h"
#include "runtime/AppContext.h"
#include "screens/Dialog.h"

#include <array>
#include <cstdint>

namespace ui {
class RepeatButton;
}

namespace screens {

// The spinner columns of the date and time dialog, left to right.
enum class DateTimeField { Hour = 0, Minute = 1, Day = 2, Month = 3, Year = 4 };

inline constexpr int kFirstSettableYear = 2013;
inline constexpr int kLastSettableYear = 2099;

// Days of month in year (the settable years need no century rule).
int daysInMonth(int year, int month);
// t moved by one step (±1) in field, wrapping within the field's range; after a month or year change a day
// past the month's end becomes its last day.
platform::LocalDateTime stepDateTime(platform::LocalDateTime t, DateTimeField field, int delta);

// "ДАТА И ВРЕМЯ": hour, minute, day, month and year on five spinner columns. "ОК" sets the boiler's local
// time (through the clock, which keeps it as its own offset), at the full minute.
class DateTimeDialog final : public Dialog {
public:
    static constexpr std::size_t kFields = 5;

    // ctx: not owned; outlives the dialog.
    DateTimeDialog(ui::AppWindow* app, runtime::AppContext& ctx);

    const platform::LocalDateTime& value() const { return m_value; }
    ui::RepeatButton* upButton(DateTimeField f) const { return m_up[std::size_t(f)]; }
    ui::RepeatButton* downButton(DateTimeField f) const { return m_down[std::size_t(f)]; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

    void paint(ui::Canvas& dc) override;

private:
    // "ОК": sets the clock to the shown time, seconds at 0.
    void accept();
    void step(DateTimeField field, int delta);
    // Draws the cells of the fields that changed at once, over the dialog's own background.
    void redrawCells(const platform::LocalDateTime& before);
    void drawCells(ui::Canvas& dc, const platform::LocalDateTime& t, std::uint32_t fieldMask) const;

    runtime::AppContext& m_ctx;
    platform::LocalDateTime m_value;
    std::array<ui::RepeatButton*, kFields> m_up{};
    std::array<ui::RepeatButton*, kFields> m_down{};
};

} // namespace screens
