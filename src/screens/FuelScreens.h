#pragma once

#include "records/FuelRecords.h"
#include "screens/Dialog.h"
#include "screens/TileDialog.h"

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
    ui::Button* settingsButton() const { return m_settings; }
    ui::Button* backButton() const { return m_back; }

    static constexpr int kLines = 5;

private:
    void update(ui::Redraw redraw);

    records::FuelRecords& m_fuel;
    FuelBar* m_bar = nullptr;
    std::array<ui::Label*, kLines> m_lines{};
    ui::Button* m_calibrate = nullptr;
    ui::Button* m_refill = nullptr;
    ui::Button* m_settings = nullptr;
    ui::Button* m_back = nullptr;
};

// The fuel settings dialogs: tiles over working copies of the fuel records' settings in the units the owner
// thinks in; "ОК" stores the fields the owner changed through the records' setter (which writes fuel.cfg),
// and only when one changed, "ОТМЕНА" keeps the settings as they are.
class FuelSettingsDialog : public TileDialog {
protected:
    // fuel: not owned; outlives the dialog.
    FuelSettingsDialog(ui::AppWindow* app, records::FuelRecords& fuel);

    // Writes into s the fields whose working copies differ from what the dialog showed when it opened.
    virtual void apply(records::FuelSettings& s) const = 0;
    // Whether working copy copyIndex still shows what the dialog found.
    bool unchanged(std::size_t copyIndex) const;
    std::size_t bindFound(std::int32_t value, Limits limits, std::int32_t stepSize);
    void confirm() override;

    records::FuelRecords& m_fuel;
    records::FuelSettings m_found;

private:
    std::vector<std::int32_t> m_shown;
};

// "НАСТРОЙКИ ТОПЛИВА": the hopper's capacity (the standard hopper of the boiler size shown as its size while
// none is set), the low-stock thresholds in kg and in hours (0: off, shown as "НЕТ"), and the way to the
// calorific values.
class FuelStockDialog final : public FuelSettingsDialog {
public:
    FuelStockDialog(ui::AppWindow* app, records::FuelRecords& fuel);

    ui::Button* heatButton() const { return m_heat; }

    enum Tile { kHopper, kLowKg, kLowHours };

protected:
    void showTile(std::size_t i, ui::Redraw redraw) override;
    void apply(records::FuelSettings& s) const override;

private:
    ui::Button* m_heat = nullptr;
};

// "ТЕПЛОТА СГОРАНИЯ": the calorific value of each fuel in MJ/kg (steps of 100 kJ/kg) and the boiler's
// efficiency, which turn kilograms into the heat estimate.
class FuelHeatDialog final : public FuelSettingsDialog {
public:
    FuelHeatDialog(ui::AppWindow* app, records::FuelRecords& fuel);

    static constexpr std::size_t kEfficiencyTile = records::kFuelCount;

protected:
    void apply(records::FuelSettings& s) const override;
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
