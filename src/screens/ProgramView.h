#pragma once

#include "runtime/AppContext.h"
#include "schedule/Thermostat.h"
#include "screens/Dialog.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ui {
class TabButton;
} // namespace ui

namespace screens {

// What a chart shows over one hour: a value, or nothing (a gap in the line).
using HourValues = std::array<std::optional<std::int32_t>, 24>;

enum class ProgramChart { Mode = 0, Air = 1, Water = 2 };

// A program's value per hour for one chart. Mode: 1 while the first period holding the hour pauses, else 0.
// Air: the period's own setpoint where it is used and the boiler works, nothing where it is not, the fixed
// setpoint outside every period. Water: the period's own setpoint where used, else the fixed one.
HourValues chartValues(const schedule::ThermostatProgram& program, ProgramChart chart,
                       std::int32_t airSetpoint, std::int32_t waterSetpoint);

// A program drawn as a chart over the day, one of three at a time chosen by the tabs along the top. A
// release anywhere else closes it.
class ProgramView final : public Dialog {
public:
    // program: the setup screen's copy, which outlives the view.
    ProgramView(ui::AppWindow* app, runtime::AppContext& ctx, const schedule::ThermostatProgram& program);

    ProgramChart chart() const { return m_chart; }
    ui::TabButton* tab(ProgramChart chart) const { return m_tabs[static_cast<std::size_t>(chart)]; }

    void paint(ui::Canvas& dc) override;
    void onRelease(ui::Point local) override;

private:
    void chooseChart(std::size_t i);
    void select(ProgramChart chart);

    const schedule::ThermostatProgram& m_program;
    std::int32_t m_airSetpoint = 0;
    std::int32_t m_waterSetpoint = 0;
    ProgramChart m_chart = ProgramChart::Mode;
    std::array<ui::TabButton*, 3> m_tabs{};
};

} // namespace screens
