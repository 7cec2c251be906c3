/*
 * Checks the temperature chart by painting it into a bitmap and reading pixels back, and the
 * screen around it by touches. The plot tests feed six hours of made-up samples, with a gap and a
 * failed sensor, and ask the plot's own xOf and yOf where a colour belongs, so they don't depend
 * on fixed positions. The scale follows the lines shown, so coordinates have to be taken after
 * lines are hidden or data replaced. The screen tests let a recorder run for three hours of
 * virtual time, then open the chart from the menu.
 */
#include "screens/HistoryPlot.h"

#include "screens/HistoryScreen.h"
#include "screens/MenuFixture.h"
#include "ui/graphics/Bitmap.h"
#include "ui/widgets/Button.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/ScrollView.h"

#include <gtest/gtest.h>

namespace screens {
namespace {

using protocol::HistorySample;
using protocol::HistoryTemp;

constexpr std::int64_t kEnd = 1'705'300'000; // the window's end, UTC
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 176;

// One record with the water temperature and the state given and the rest fixed, so the expected
// heights are known: flue gas 120, room 21, outdoor -5, set-point 75. Sensors not named here are
// marked absent.
HistorySample sample(std::int64_t utc, int water, std::uint8_t state) {
    HistorySample s;
    s.utcSeconds = static_cast<std::uint32_t>(utc);
    s.temps.fill(protocol::historyTempAbsent);
    s.temps[static_cast<std::size_t>(HistoryTemp::Water)] = static_cast<std::int16_t>(water);
    s.temps[static_cast<std::size_t>(HistoryTemp::Fluegas)] = 120;
    s.temps[static_cast<std::size_t>(HistoryTemp::Room)] = 21;
    s.temps[static_cast<std::size_t>(HistoryTemp::Outdoor)] = -5;
    s.waterTarget = 75;
    s.burnState = state;
    return s;
}

// Six hours: two burning at 60 °C, an hour with the panel off, three paused at 70 °C with the flue-gas sensor
// failed in the last of them.
std::vector<HistorySample> sixHours() {
    std::vector<HistorySample> out;
    const std::int64_t start = kEnd - 6 * 3600;
    for (std::int64_t m = 0; m < 360; ++m) {
        // Leaves out minutes 120 to 179 altogether: 300 samples remain, and the gap is a jump in
        // time rather than records with empty values.
        if (m >= 120 && m < 180)
            continue;
        auto s = sample(start + m * 60, m < 120 ? 60 : 70,
                        m < 120 ? runtime::kStateBurning : runtime::kStatePause);
        // Only the flue-gas value is replaced; the other lines go on through this hour.
        if (m >= 300)
            s.temps[static_cast<std::size_t>(HistoryTemp::Fluegas)] = 0x4001;
        out.push_back(s);
    }
    return out;
}

class HistoryPlotTest : public ::testing::Test {
protected:
    HistoryPlotTest() { plot.setData(sixHours(), {kEnd, 6 * 3600, 0}); }

    // Paints afresh on each call, so a pixel reflects the data and the hidden lines of that
    // moment.
    ui::Colour at(std::int32_t x, std::int32_t y) {
        ui::Bitmap b(kWidth, kHeight, ui::kBlack);
        ui::Canvas dc(b);
        plot.paint(dc);
        return dc.pixel({x, y});
    }
    // How many pixels of the plot area have the colour, in one column or all of them.
    int count(ui::Colour c, std::optional<std::int32_t> column = std::nullopt) {
        ui::Bitmap b(kWidth, kHeight, ui::kBlack);
        ui::Canvas dc(b);
        plot.paint(dc);
        const ui::Rect a = HistoryPlot::plotArea(kWidth, kHeight);
        int n = 0;
        // With a column given the loop covers that one alone, otherwise the whole width. The right
        // and bottom edges are exclusive.
        for (std::int32_t x = column.value_or(a.left); x < (column ? *column + 1 : a.right); ++x)
            for (std::int32_t y = a.top; y < a.bottom; ++y)
                n += dc.pixel({x, y}) == c ? 1 : 0;
        return n;
    }
    // Aims at the middle of a minute. One column spans at least 21600 / 320 = 67.5 s, more than
    // the minute between two samples.
    std::int32_t xAtMinute(int m) { return plot.xOf(kEnd - 6 * 3600 + m * 60 + 30); }

    HistoryPlot plot{nullptr, 0, 0, kWidth, kHeight};
};

TEST_F(HistoryPlotTest, TheScaleFitsTheLinesShown) {
    // The values run from -5 to 120 and the ends go outwards to multiples of 20: -20 and 120.
    // Without flue gas and outdoor they run from 21 to 75, giving 20 and 80.
    EXPECT_EQ(plot.scaleLow(), -20);
    EXPECT_EQ(plot.scaleHigh(), 120);
    plot.setLineVisible(PlotLine::Fluegas, false);
    plot.setLineVisible(PlotLine::Outdoor, false);
    EXPECT_EQ(plot.scaleLow(), 20);
    EXPECT_EQ(plot.scaleHigh(), 80);
}

TEST_F(HistoryPlotTest, LinesStandAtTheirTemperatures) {
    // In a column where the dashed set-point is drawn, 75 °C; the water line at 60 °C.
    std::int32_t x = xAtMinute(30);
    // The dashes repeat every 7 columns from the plot's left edge, the first 4 of them drawn. In a
    // blank part this moves on by at most 3 columns to the next dash.
    while ((x - HistoryPlot::plotArea(kWidth, kHeight).left) % 7 >= 4)
        ++x;
    EXPECT_EQ(at(x, plot.yOf(75)), plotLineColour(PlotLine::SetPoint));
    EXPECT_EQ(at(x, plot.yOf(60)), plotLineColour(PlotLine::Water));
    EXPECT_EQ(at(x, plot.yOf(-5)), plotLineColour(PlotLine::Outdoor));
    EXPECT_EQ(at(x, plot.yOf(21)), plotLineColour(PlotLine::Room));
    EXPECT_EQ(at(xAtMinute(250), plot.yOf(70)), plotLineColour(PlotLine::Water));
}

TEST_F(HistoryPlotTest, AGapStaysAGap) {
    // The hour the panel was off: no line crosses it and the band is empty.
    const ui::Rect band = HistoryPlot::bandArea(kWidth, kHeight);
    // Starts and ends two minutes or so inside the gap, because a column at its edge may also
    // cover samples from the neighbouring stretch.
    for (int m = 122; m < 178; m += 5) {
        const std::int32_t x = xAtMinute(m);
        for (PlotLine l :
             {PlotLine::Water, PlotLine::SetPoint, PlotLine::Fluegas, PlotLine::Room, PlotLine::Outdoor})
            EXPECT_EQ(count(plotLineColour(l), x), 0) << "minute " << m;
        EXPECT_EQ(at(x, band.top + 2), bandColour(BandState::None)) << "minute " << m;
    }
    // A failed sensor is a gap in its own line only.
    EXPECT_EQ(count(plotLineColour(PlotLine::Fluegas), xAtMinute(330)), 0);
    // The same line is there an hour earlier, so the zero above comes from the failed sensor and
    // not from a hidden line.
    EXPECT_GT(count(plotLineColour(PlotLine::Fluegas), xAtMinute(250)), 0);
    EXPECT_GT(count(plotLineColour(PlotLine::Water), xAtMinute(330)), 0);
}

TEST_F(HistoryPlotTest, TheBandShowsTheStateOfEachStretch) {
    const ui::Rect band = HistoryPlot::bandArea(kWidth, kHeight);
    EXPECT_EQ(at(xAtMinute(60), band.top + 2), bandColour(BandState::Burning));
    EXPECT_EQ(at(xAtMinute(250), band.top + 2), bandColour(BandState::Pause));
    auto stopped = sixHours();
    // Only the state changes; the set-point of 75 is still in the samples, so its absence below is
    // due to the stopped state.
    for (auto& s : stopped)
        s.burnState = runtime::kStateStop;
    plot.setData(stopped, {kEnd, 6 * 3600, 0});
    EXPECT_EQ(at(xAtMinute(60), band.top + 2), bandColour(BandState::Stop));
    EXPECT_EQ(count(plotLineColour(PlotLine::SetPoint)), 0) << "no set-point while stopped";
}

TEST_F(HistoryPlotTest, AHiddenLineIsNotDrawn) {
    // Without this, the zero below would also pass for a line that never was drawn.
    ASSERT_GT(count(plotLineColour(PlotLine::Room)), 0);
    plot.setLineVisible(PlotLine::Room, false);
    EXPECT_EQ(count(plotLineColour(PlotLine::Room)), 0);
}

// The screen behind "ГРАФИКИ", opened from the settings menu.
class HistoryScreenTest : public screenstest::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // The recorder has to be in the services before the menu opens, as the menu has no chart
        // entry without one.
        services.history = &recorder;
        recorder.start();
        t.ctx.plant.linkOk = 1;
        t.ctx.plant.waterTemp = 64;
        t.ctx.plant.burnState = runtime::kStateBurning;
        // The recorder is already started and the plant filled in, so the samples are taken while
        // the clock moves.
        t.clock.advance(3 * 3600 * 1000); // three hours of samples
    }

    records::HistoryRecorder recorder{t.ctx, dir / records::historyFileName, records::Durability::Unsynced};
};

TEST_F(HistoryScreenTest, OpensFromTheMenuSwitchesSpansPansAndCloses) {
    auto* menu = openMenu();
    ui::Button* entry = menu->entryButton("ГРАФИКИ");
    ASSERT_NE(entry, nullptr);
    // A tap goes to the button's place in the window, so the entry has to be scrolled into view
    // first.
    menu->list().scrollBy(0, -2000);
    h.app.dispatchPending();
    tap(*entry);
    auto* screen = top<HistoryScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->plot().window().spanSeconds, 24 * 3600);
    EXPECT_EQ(screen->plot().window().endUtc, t.clock.wallTime().utcSeconds + 1);

    tap(screen->spanChip(HistoryScreen::Span::Hours6));
    EXPECT_EQ(screen->plot().window().spanSeconds, 6 * 3600);
    EXPECT_TRUE(screen->spanChip(HistoryScreen::Span::Hours6).checked());
    EXPECT_FALSE(screen->spanChip(HistoryScreen::Span::Hours24).checked());

    // A finger moving right looks back in time; never past the present.
    const ui::Point from = centre(screen->plot());
    h.app.touchDown(from);
    h.app.touchMove({from.x + 48, from.y});
    h.app.touchUp({from.x + 48, from.y});
    h.app.dispatchPending();
    // The drag turns pixels into seconds at the scale of the plot: 21600 s over its width. The
    // product comes before the division, so that whole numbers lose less.
    EXPECT_EQ(screen->panSeconds(), 48 * 6 * 3600 / HistoryPlot::plotArea(320, 176).width());
    // A negative pan moves towards the present. A hundred hours is far more than was panned, so it
    // has to stop at zero.
    screen->pan(-100 * 3600);
    EXPECT_EQ(screen->panSeconds(), 0);

    tap(screen->lineChip(PlotLine::Water));
    EXPECT_FALSE(screen->plot().lineVisible(PlotLine::Water));

    h.app.dispatchPending();
    tap(screen->backChip());
    // The chart is no longer the top screen, so the typed lookup finds none.
    EXPECT_EQ(top<HistoryScreen>(), nullptr);
}

TEST_F(HistoryScreenTest, WithoutARecorderTheMenuHasNoEntry) {
    services.history = nullptr;
    auto* menu = openMenu();
    EXPECT_EQ(menu->entryButton("ГРАФИКИ"), nullptr);
}

} // namespace
} // namespace screens
