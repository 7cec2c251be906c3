#pragma once

#include "records/FuelRecords.h"
#include "screens/Dialog.h"

namespace ui {
class Label;
class RepeatButton;
class ValueTile;
} // namespace ui

namespace screens {

class FuelBar;

// The fuel screens are pushed onto the window's stack, which owns them; their buttons act through closures
// and they leave with the window's close(this).
//
// "ТОПЛИВО": the stock with a bar, the hours or days it lasts, today's, yesterday's and the week's fuel,
// today's heat, the low-stock and calibration notices, and the way to the calibration and to recording a
// refill.
class FuelScreen final : public Dialog {
public:
    // fuel: not owned; outlives the screen.
    FuelScreen(ui::AppWindow* app, records::FuelRecords& fuel);

    void onRefresh() override;
    void onShow() override;

    const ui::Label* line(int i) const { return m_lines[static_cast<std::size_t>(i)]; }
    ui::Button* calibrateButton() const { return m_calibrate; }
    ui::Button* refillButton() const { return m_refill; }
    ui::Button* backButton() const { return m_back; }

    static constexpr int kLines = 5;

private:
    void update(ui::Redraw redraw);

    records::FuelRecords& m_fuel;
    FuelBar* m_bar = nullptr;
    std::array<ui::Label*, kLines> m_lines{};
    ui::Button* m_calibrate = nullptr;
    ui::Button* m_refill = nullptr;
    ui::Button* m_back = nullptr;
};

// "ЗАГРУЖЕНО": the kilograms put in (0: not weighed) and whether the hopper is full now.
class RefillDialog final : public Dialog {
public:
    RefillDialog(ui::AppWindow* app, records::FuelRecords& fuel);

    ui::ValueTile* kgTile() const { return m_kg; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::ToggleButton* fullCheckBox() const { return m_checkBox; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    const ui::Label* note() const { return m_note; }

private:
    void stepKg(std::int32_t delta);
    void record();

    records::FuelRecords& m_fuel;
    std::int32_t m_kgValue = 0;
    std::int32_t m_maxKg = 0;
    ui::ValueTile* m_kg = nullptr;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
    ui::Label* m_note = nullptr;
};

// "КАЛИБРОВКА ШНЕКА": the owner chooses 1–10 minutes and starts the feed into a bucket (refused unless the
// boiler is stopped with a cold burner), watches the countdown or stops it, then enters the weight collected.
class CalibrationDialog final : public Dialog {
public:
    CalibrationDialog(ui::AppWindow* app, records::FuelRecords& fuel);

    void onRefresh() override;

    ui::ValueTile* valueTile() const { return m_value; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    const ui::Label* message() const { return m_message; }

private:
    enum class Step { Choose, Feeding, Weigh };
    void confirm();
    void show(Step step, ui::Redraw redraw);
    void step(std::int32_t delta);

    records::FuelRecords& m_fuel;
    Step m_step = Step::Choose;
    std::int32_t m_minutes = 5;
    std::int32_t m_tenthsKg = 0;
    ui::Label* m_message = nullptr;
    ui::ValueTile* m_value = nullptr;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
};

// The owner-facing words for a refusal or an early end of a calibration run.
std::string_view calibrationRefusalText(records::CalibrationRefusal r);

} // namespace screens
