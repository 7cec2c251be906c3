/*
 * Draws temperature history as lines above a band of burner states, and turns finger drags into
 * time shifts. setData() and setLineVisible() call rebuild(), which gathers the samples into one
 * column per pixel of the plot area and picks the temperature scale; paint() then works from the
 * columns, the scale and the window without going back to the samples. yOf() and xOf() map degrees
 * and UTC seconds to pixels. A drag reports seconds to the pan callback, and the picture moves
 * when setData() brings another window.
 */
#include "screens/HistoryPlot.h"

#include "platform/Clock.h"
#include "ui/graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace screens {
namespace {

using protocol::HistorySample;
using protocol::HistoryTemp;

constexpr ui::Colour kPlotBackground = ui::kWhite;
constexpr ui::Colour kGrid = ui::rgb(215, 215, 215);
constexpr ui::Colour kAxis = ui::rgb(90, 90, 90);
constexpr ui::Font kScaleFont{10, ui::FontWeight::Normal};
constexpr std::int32_t kScaleWidth = 24; // the temperature labels left of the plot
constexpr std::int32_t kBandHeight = 6;
constexpr std::int32_t kTickLabelHeight = 12;

// Weekday names from Sunday, as the calendar gives them.
constexpr const char* kWeekdays[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};

// Codes 0 and 5 have bands of their own; any other code, an unknown one included, counts as
// burning.
BandState bandOf(std::uint8_t burnState) {
    switch (burnState) {
    case 0:
        return BandState::Stop;
    case 5:
        return BandState::Pause;
    default:
        return BandState::Burning; // light-up, ignition, burning, revive, fuel loading: the fire is tended
    }
}

// The reading a line takes from a sample; empty for a failed, absent or not received one.
std::optional<float> readingOf(const HistorySample& s, PlotLine line) {
    const auto temp = [&](HistoryTemp t) -> std::optional<float> {
        const std::int16_t v = s.temp(t);
        return protocol::historyTempValid(v) ? std::optional<float>(v) : std::nullopt;
    };
    switch (line) {
    case PlotLine::Water:
        return temp(HistoryTemp::Water);
    case PlotLine::SetPoint:
        // Only while the boiler is tended does a set-point mean anything on the plot.
        if (s.waterTarget == 0 || s.burnState == 0)
            return std::nullopt;
        return static_cast<float>(s.waterTarget);
    case PlotLine::Fluegas:
        return temp(HistoryTemp::Fluegas);
    case PlotLine::Room:
        return temp(HistoryTemp::Room);
    case PlotLine::Outdoor:
        return temp(HistoryTemp::Outdoor);
    default:
        return std::nullopt;
    }
}

// Rounds down for negative results too, where the built-in division rounds towards zero: -7 by 2
// gives -4, not -3. Without it xOf() would put a time just before the window on the first column.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

ui::Colour plotLineColour(PlotLine line) {
    switch (line) {
    case PlotLine::Water:
        return ui::rgb(220, 30, 30);
    case PlotLine::SetPoint:
        return ui::rgb(150, 0, 170);
    case PlotLine::Fluegas:
        return ui::rgb(130, 85, 20);
    case PlotLine::Room:
        return ui::rgb(0, 150, 40);
    case PlotLine::Outdoor:
        return ui::rgb(20, 90, 230);
    default:
        return ui::kBlack;
    }
}

ui::Colour bandColour(BandState state) {
    switch (state) {
    case BandState::Burning:
        return ui::rgb(255, 140, 0);
    case BandState::Pause:
        return ui::rgb(110, 180, 255);
    case BandState::Stop:
        return ui::rgb(150, 150, 150);
    default:
        return kPlotBackground;
    }
}

// In the widget's own coordinates, with right and bottom exclusive. A 300 x 150 widget gives {24,
// 4, 296, 128}, leaving room for the scale on the left and for the band and tick labels below.
ui::Rect HistoryPlot::plotArea(std::int32_t width, std::int32_t height) {
    return {kScaleWidth, 4, width - 4, height - kBandHeight - kTickLabelHeight - 4};
}

// Starts one row below the plot, since the row at its bottom holds the axis.
ui::Rect HistoryPlot::bandArea(std::int32_t width, std::int32_t height) {
    const ui::Rect a = plotArea(width, height);
    return {a.left, a.bottom + 1, a.right, a.bottom + 1 + kBandHeight};
}

HistoryPlot::HistoryPlot(ui::AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height)
    : Widget(app, left, top, width, height) {}

void HistoryPlot::setData(std::vector<HistorySample> samples, PlotWindow window) {
    m_samples = std::move(samples);
    m_window = window;
    rebuild();
    invalidate();
}

// Needs a rebuild and not just a repaint, because the scale is fitted to the visible lines.
void HistoryPlot::setLineVisible(PlotLine line, bool visible) {
    bool& v = m_visible[static_cast<std::size_t>(line)];
    if (v == visible)
        return;
    v = visible;
    rebuild();
    invalidate();
}

void HistoryPlot::rebuild() {
    const ui::Rect area = plotArea(width(), height());
    const std::int64_t columns = std::max(area.width(), 1);
    m_columns.assign(static_cast<std::size_t>(columns), Column{});
    const std::int64_t start = m_window.endUtc - m_window.spanSeconds;
    float lo = 1e9f, hi = -1e9f;
    for (const HistorySample& s : m_samples) {
        // The window includes its start but not its end, which keeps the column index in range:
        // with 272 columns over 86400 s, second 43200 goes to column 136 and 86399 to 271.
        const std::int64_t t = s.utcSeconds;
        if (t < start || t >= m_window.endUtc)
            continue;
        Column& c = m_columns[static_cast<std::size_t>((t - start) * columns / m_window.spanSeconds)];
        ++c.states[static_cast<std::size_t>(bandOf(s.burnState))];
        for (std::size_t l = 0; l < kPlotLineCount; ++l) {
            const auto v = readingOf(s, static_cast<PlotLine>(l));
            if (!v)
                continue;
            c.sum[l] += *v;
            ++c.count[l];
            // Hidden lines are summed but leave the scale alone. The limits come from single
            // readings, so the averages drawn later lie within them.
            if (m_visible[l]) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
        }
    }
    // A scale of round steps around what is shown, at most seven of them; 0..100 °C with nothing to show.
    if (lo > hi) {
        lo = 0;
        hi = 100;
    }
    // Tries the steps from fine to coarse: readings from 18 to 72 need twelve steps of 5 (15 to
    // 75) but seven of 10 (10 to 80), so 10 is taken. If no step is coarse enough, 100 stays.
    for (const std::int32_t step : {5, 10, 20, 50, 100}) {
        m_step = step;
        m_low = static_cast<std::int32_t>(std::floor(lo / static_cast<float>(step))) * step;
        m_high = static_cast<std::int32_t>(std::ceil(hi / static_cast<float>(step))) * step;
        // Equal readings on a round value, such as 60 throughout, would give an empty range and a
        // division by zero in yOf(); here they get 60 to 65.
        if (m_high == m_low)
            m_high += step;
        if ((m_high - m_low) / step <= 7)
            break;
    }
}

// m_low falls on the last row of the area and m_high on the first, hence the height less one. With
// rows 4 to 127 and a scale of 0 to 100, 50 lands on row 65.
std::int32_t HistoryPlot::yOf(double celsius) const {
    const ui::Rect a = plotArea(width(), height());
    const double share = (celsius - m_low) / static_cast<double>(m_high - m_low);
    return a.bottom - 1 - static_cast<std::int32_t>(std::lround(share * (a.height() - 1)));
}

std::int32_t HistoryPlot::xOf(std::int64_t utc) const {
    const ui::Rect a = plotArea(width(), height());
    const std::int64_t start = m_window.endUtc - m_window.spanSeconds;
    return a.left + static_cast<std::int32_t>(floorDiv((utc - start) * a.width(), m_window.spanSeconds));
}

// The origin moves to the widget's corner, so the drawing methods use local coordinates; the saver
// undoes this at the end. The band comes after the ticks and covers them where it has samples.
void HistoryPlot::paint(ui::Canvas& dc) {
    ui::CanvasSaver saved(dc);
    dc.translate(rect().left, rect().top);
    dc.intersectClip({0, 0, width(), height()});
    dc.fillRect({0, 0, width(), height()}, kPlotBackground);
    const ui::Rect area = plotArea(width(), height());
    drawScale(dc, area);
    drawTicks(dc, area);
    drawBand(dc, bandArea(width(), height()));
    {
        // The tighter clip keeps the lines out of the band and the scale. It ends with this block,
        // as the axes lie just outside the area.
        ui::CanvasSaver inside(dc);
        dc.intersectClip(area);
        drawLines(dc, area);
    }
    dc.drawLine({area.left - 1, area.top}, {area.left - 1, area.bottom}, kAxis);
    dc.drawLine({area.left - 1, area.bottom}, {area.right, area.bottom}, kAxis);
}

void HistoryPlot::drawScale(ui::Canvas& dc, const ui::Rect& area) const {
    for (std::int32_t t = m_low; t <= m_high; t += m_step) {
        const std::int32_t y = yOf(t);
        if (t != m_low)
            for (std::int32_t x = area.left; x < area.right; x += 2)
                dc.setPixel({x, y}, kGrid);
        if (dc.fonts())
            dc.drawText(std::to_string(t), {0, y - 6, area.left - 3, y + 6}, kScaleFont, kAxis,
                        ui::kTextRight | ui::kTextVCentre | ui::kTextSingleLine);
    }
}

void HistoryPlot::drawTicks(ui::Canvas& dc, const ui::Rect& area) const {
    // Hours for six hours, every third hour for a day, days (at local midnight) for a week.
    const std::int64_t every = m_window.spanSeconds <= 6 * 3600    ? 3600
                               : m_window.spanSeconds <= 24 * 3600 ? 3 * 3600
                                                                   : 86400;
    const std::int64_t start = m_window.endUtc - m_window.spanSeconds;
    // The first tick strictly after the window's start, counted in local time so that ticks stand
    // on round local hours or midnights. With hourly ticks a start at 10:20 gives 11:00, and so
    // does one at 10:00.
    const std::int64_t firstLocal = floorDiv(start + m_window.localOffset, every) * every + every;
    const std::int32_t labelTop = area.bottom + kBandHeight + 2;
    for (std::int64_t local = firstLocal; local - m_window.localOffset < m_window.endUtc; local += every) {
        const std::int32_t x = xOf(local - m_window.localOffset);
        for (std::int32_t y = area.top; y < area.bottom; y += 2)
            dc.setPixel({x, y}, kGrid);
        dc.drawLine({x, area.bottom}, {x, area.bottom + kBandHeight + 1}, kAxis);
        if (!dc.fonts())
            continue;
        const platform::LocalDateTime t = platform::civilFromSeconds(local);
        char text[16];
        if (every == 86400)
            std::snprintf(text, sizeof text, "%s %d", kWeekdays[t.weekday % 7], t.day);
        else
            std::snprintf(text, sizeof text, "%02d", t.hour);
        // A day's label stands in the middle of its day, an hour's under its tick.
        const std::int32_t centre = every == 86400 ? xOf(local - m_window.localOffset + 43200) : x;
        // A label whose middle is outside the plot is dropped, such as that of a last day with
        // less than half of it in the window.
        if (centre > area.left && centre < area.right)
            dc.drawText(text, {centre - 22, labelTop, centre + 22, labelTop + kTickLabelHeight}, kScaleFont,
                        kAxis, ui::kTextCentre | ui::kTextSingleLine);
    }
}

void HistoryPlot::drawLines(ui::Canvas& dc, const ui::Rect& area) const {
    // The set-point first, so the water temperature stays visible where they meet.
    static constexpr PlotLine kOrder[] = {PlotLine::SetPoint, PlotLine::Outdoor, PlotLine::Room,
                                          PlotLine::Fluegas, PlotLine::Water};
    for (const PlotLine line : kOrder) {
        const std::size_t l = static_cast<std::size_t>(line);
        if (!m_visible[l])
            continue;
        const ui::Colour colour = plotLineColour(line);
        std::optional<ui::Point> previous;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Column& col = m_columns[c];
            if (col.count[l] == 0) {
                previous.reset(); // a gap stays a gap
                continue;
            }
            // Several samples in a column are drawn as their average. Neighbouring columns are
            // joined, and a lone one shows as a dot.
            const ui::Point p{area.left + static_cast<std::int32_t>(c), yOf(col.sum[l] / col.count[l])};
            // The set-point is dashed: four pixels on, three off.
            if (line == PlotLine::SetPoint && c % 7 >= 4) {
                // Forgetting the point keeps the next dash from being joined to this one across
                // the pause.
                previous.reset();
                continue;
            }
            if (previous)
                dc.drawLine(*previous, p, colour, line == PlotLine::Water ? 2 : 1);
            else
                dc.setPixel(p, colour);
            previous = p;
        }
    }
}

// Colours a column by its most frequent state. On a tie the lower enum value wins, as the
// comparison is strict; a column without samples keeps the background.
void HistoryPlot::drawBand(ui::Canvas& dc, const ui::Rect& band) const {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const auto& states = m_columns[c].states;
        std::size_t best = 0;
        for (std::size_t s = 1; s < states.size(); ++s)
            if (states[s] > states[best])
                best = s;
        if (states[best] == 0)
            continue;
        const std::int32_t x = band.left + static_cast<std::int32_t>(c);
        dc.fillRect({x, band.top, x + 1, band.bottom}, bandColour(static_cast<BandState>(best)));
    }
}

void HistoryPlot::onPress(ui::Point local) {
    m_dragX = local.x;
}

void HistoryPlot::onDrag(ui::Point local) {
    if (!m_dragX)
        return;
    const std::int32_t dx = local.x - *m_dragX;
    const std::int32_t w = std::max(plotArea(width(), height()).width(), 1);
    // Pixels to seconds at the plot's scale: 10 pixels on 272 columns over 86400 s are 3176 s. A
    // zero span gives 0 and returns before the division by it below.
    const std::int64_t seconds = static_cast<std::int64_t>(dx) * m_window.spanSeconds / w;
    if (seconds == 0)
        return;
    // Only the part of the move that became seconds is used up, so that slow drags still move.
    m_dragX = *m_dragX + static_cast<std::int32_t>(seconds * w / m_window.spanSeconds);
    if (m_onPan)
        m_onPan(seconds); // a finger moving right looks further back
}

void HistoryPlot::onRelease(ui::Point) {
    m_dragX.reset();
}

void HistoryPlot::cancelPress() {
    m_dragX.reset();
}

} // namespace screens
