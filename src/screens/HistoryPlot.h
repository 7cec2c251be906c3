#pragma once

#include "protocol/History.h"
#include "ui/widgets/Widget.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace screens {

// The lines a history plot can show, in legend order.
enum class PlotLine { Water, SetPoint, Fluegas, Room, Outdoor, Count };
inline constexpr std::size_t kPlotLineCount = static_cast<std::size_t>(PlotLine::Count);

// What the state band shows for a stretch of time.
enum class BandState { None, Burning, Pause, Stop };

ui::Colour plotLineColour(PlotLine line);
ui::Colour bandColour(BandState state);

// The time the plot spans: [endUtc - spanSeconds, endUtc), drawn in the panel's local time of localOffset.
struct PlotWindow {
    std::int64_t endUtc = 0;
    std::int64_t spanSeconds = 6 * 3600;
    std::int32_t localOffset = 0;
};

// A plot of history samples: the chosen temperatures as lines over time, the combustion state as a band
// under them, hour or day ticks and a temperature scale that fits the lines shown. Each pixel column shows
// the mean of the valid readings that fall into it; a column without any (panel off, link down, sensor
// failed) breaks the line, so a gap is drawn as a gap. A finger dragged sideways pans the window: onPan gets
// the seconds to move (positive: back in time). UI thread only.
class HistoryPlot final : public ui::Widget {
public:
    // The plot's own areas, in its own coordinates for a widget of the given size.
    static ui::Rect plotArea(std::int32_t width, std::int32_t height);
    static ui::Rect bandArea(std::int32_t width, std::int32_t height);

    // app: not owned; may be null for a plot drawn on its own.
    HistoryPlot(ui::AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width,
                std::int32_t height);

    // samples: in recorded order; those outside the window are ignored.
    void setData(std::vector<protocol::HistorySample> samples, PlotWindow window);
    void setLineVisible(PlotLine line, bool visible);
    bool lineVisible(PlotLine line) const { return m_visible[static_cast<std::size_t>(line)]; }
    void setPanHandler(std::function<void(std::int64_t seconds)> onPan) { m_onPan = std::move(onPan); }

    const PlotWindow& window() const { return m_window; }
    // The scale in force: the lowest and highest °C of the plot area.
    std::int32_t scaleLow() const { return m_low; }
    std::int32_t scaleHigh() const { return m_high; }
    // Where a temperature and a moment fall, in own coordinates.
    std::int32_t yOf(double celsius) const;
    std::int32_t xOf(std::int64_t utc) const;

    void paint(ui::Canvas& dc) override;
    void onPress(ui::Point local) override;
    void onDrag(ui::Point local) override;
    void onRelease(ui::Point local) override;
    void cancelPress() override;

private:
    // One pixel column: the mean of each line's valid readings, and the state seen most.
    struct Column {
        std::array<float, kPlotLineCount> sum{};
        std::array<std::uint16_t, kPlotLineCount> count{};
        std::array<std::uint16_t, 4> states{}; // by BandState
    };
    void rebuild();
    void drawScale(ui::Canvas& dc, const ui::Rect& area) const;
    void drawTicks(ui::Canvas& dc, const ui::Rect& area) const;
    void drawLines(ui::Canvas& dc, const ui::Rect& area) const;
    void drawBand(ui::Canvas& dc, const ui::Rect& band) const;

    std::vector<protocol::HistorySample> m_samples;
    PlotWindow m_window;
    std::array<bool, kPlotLineCount> m_visible{true, true, true, true, true};
    std::vector<Column> m_columns;
    std::int32_t m_low = 0;
    std::int32_t m_high = 100;
    std::int32_t m_step = 20;
    std::function<void(std::int64_t)> m_onPan;
    std::optional<std::int32_t> m_dragX;
};

} // namespace screens
