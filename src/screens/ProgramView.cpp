/*
 * Draws one thermostat program as a curve over 24 hours, with tabs to choose between mode, air
 * temperature and water temperature. chartValues turns the program into one optional value per
 * hour, and paint maps each value to a height and joins the hours into a stepped line. Choosing
 * another tab goes through chooseChart to select, which changes m_chart and asks for a repaint.
 * The set points used for hours without a temperature of their own are read once, in the
 * constructor.
 */
#include "screens/ProgramView.h"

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

namespace {

constexpr std::int32_t kViewBackground = 167;
// One hour's width, so the 24 hours take 240 pixels; the ticks, the hour numbers and the curve are
// all placed by it.
constexpr std::int32_t kHourPx = 10;
constexpr ui::Colour kCurveColour = 0x189E22;
constexpr std::int32_t kCurvePen = 3;
constexpr std::int32_t kAxisPen = 2;
constexpr std::int32_t kTimeAxisY = 200;

// The end hour is not part of a period: 6 to 8 covers hours 6 and 7. If periods overlap, the first
// in the list wins. Null means that no period covers the hour; otherwise the pointer leads into
// program and lives no longer than it.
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

// An hour left without a value becomes a gap in the curve. Only the air chart has such hours:
// those of a period that is paused or does not use the air temperature. An hour outside all
// periods takes the set point instead, and the mode and water charts have a value for each hour.
HourValues chartValues(const schedule::ThermostatProgram& program, ProgramChart chart,
                       std::int32_t airSetpoint, std::int32_t waterSetpoint) {
    HourValues values{};
    for (int h = 0; h < 24; ++h) {
        const auto* p = periodAt(program, h);
        auto& v = values[static_cast<std::size_t>(h)];
        switch (chart) {
        case ProgramChart::Mode:
            v = p && p->PAUSE == 1 ? 1 : 0;
            break;
        case ProgramChart::Air:
            if (!p)
                v = airSetpoint;
            else if (p->PAUSE == 0 && p->USE_TAIR == 1)
                v = p->TAIR;
            break;
        case ProgramChart::Water:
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
        // The settings are shared, so they are read under the plant lock. paint then works from
        // the two members and needs no lock.
        runtime::PlantLockGuard lock(ctx);
        m_airSetpoint = ctx.settings.user.TAIR_UST;
        m_waterSetpoint = ctx.settings.user.TWAT_UST;
    }
    setBackground(kViewBackground);
    // The order must match the values of ProgramChart, because a tab's index is cast to it in
    // chooseChart.
    const char* names[] = {"РЕЖИМ", "t ВОЗДУХА", "t ВОДЫ"};
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        auto* tab = adopt(std::make_unique<ui::TabButton>(this));
        tab->setBitmaps(static_cast<std::int32_t>(107 * i), 0, 267, 266);
        tab->setStyle(ui::style::kCentredTab);
        tab->setText(names[i]);
        tab->onClick([this, i] { chooseChart(i); });
        m_tabs[i] = tab;
    }
    m_tabs[0]->setChecked(true, ui::Redraw::No);
}

// Sets each tab, so exactly the chosen one ends up checked. They are not redrawn one by one, since
// invalidate() covers the whole dialog.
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

// A release that reaches the dialog itself closes it, wherever the point is.
void ProgramView::onRelease(ui::Point) {
    close();
}

void ProgramView::paint(ui::Canvas& dc) {
    // The base class paints first; done later, it would draw over the chart.
    Dialog::paint(dc);
    const ui::Font numbers{11, ui::FontWeight::Normal};
    const ui::Font titles{12, ui::FontWeight::Bold};
    const bool mode = m_chart == ProgramChart::Mode;
    // The mode chart starts 10 pixels further right, which leaves room for the words "Работа" and
    // "Пауза" beside its axis.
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
                    ui::kTextCentreMiddle);
    }
    dc.drawText("Время,ч", ui::Rect{240, 220, f.textRight, 240}, titles, ui::kBlack, ui::kTextRight);

    // Each chart maps its value to a height of its own.
    std::int32_t (*yOf)(std::int32_t) = nullptr;
    if (mode) {
        dc.drawText("Работа", ui::Rect{0, 72, 45, 88}, titles, ui::kBlack, ui::kTextRight + ui::kTextVCentre);
        dc.drawText("Пауза", ui::Rect{0, 172, 45, 188}, titles, ui::kBlack,
                    ui::kTextRight + ui::kTextVCentre);
        // The two heights are the middles of the captions' boxes: 80 for 72..88 and 180 for
        // 172..188.
        yOf = [](std::int32_t v) { return v != 0 ? 180 : 80; };
    } else {
        const bool air = m_chart == ProgramChart::Air;
        for (int step = 0; step <= 6; ++step) {
            // Each step is 5 degrees and 20 pixels, so 4 pixels per degree. The yOf formulas below
            // must keep to this scale: air 5 gives (50 - 5) * 4 = 180 and 35 gives 60; water 60
            // gives (105 - 60) * 4 = 180 and 90 gives 60. Change one and the curve no longer fits
            // the numbers.
            const std::int32_t y = 180 - 20 * step;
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
            // Forgetting the last height keeps the curve from being joined across a gap.
            previousDrawn = false;
            continue;
        }
        const std::int32_t y = yOf(*v);
        // A change of value is joined by an upright line at the start of the hour. Air going from
        // 20 to 22 at hour 6 draws from 120 to 112 at x = 40 + 60 = 100.
        if (previousDrawn && previousY != y)
            dc.drawLine({x, previousY}, {x, y}, kCurveColour, kCurvePen);
        dc.drawLine({x, y}, {x + kHourPx, y}, kCurveColour, kCurvePen);
        previousDrawn = true;
        previousY = y;
    }
}

} // namespace screens
