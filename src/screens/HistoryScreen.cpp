/*
 * Shows the recorded history as a plot with chips for the time span, the lines and the way back. A
 * span chip, a sideways drag and the minute tick all end in reload(), which reads the recorder for
 * the current window and hands samples and window to the plot together. m_span and m_pan define
 * that window, and pan() keeps m_pan within range. The line chips stay out of this path and only
 * switch lines inside the plot. build() has to run first, because it creates the plot and chips
 * that the other methods dereference.
 */
#include "screens/HistoryScreen.h"

#include "ui/graphics/Font.h"
#include "ui/widgets/AppWindow.h"

#include <algorithm>

namespace screens {
namespace {

constexpr ui::Colour kScreenBackground = ui::rgb(236, 236, 236);
constexpr ui::Colour kChipPlate = ui::rgb(205, 205, 205);
constexpr ui::Colour kChipLit = ui::rgb(255, 255, 255);
constexpr ui::Colour kChipPressed = ui::rgb(160, 160, 160);
constexpr ui::TextStyle kChipText{{11, ui::FontWeight::Bold},
                                  ui::kTextCentreMiddle | ui::kTextSingleLine,
                                  {0, 8, 0, 0},
                                  ui::rgb(30, 30, 30),
                                  ui::rgb(30, 30, 30)};
constexpr ui::Colour kTitle = ui::rgb(30, 30, 30);
constexpr ui::Rect kTitleRect{6, 0, 140, 22};
constexpr std::int32_t kPlotTop = 22;
constexpr std::int32_t kPlotHeight = 176;
constexpr std::int32_t kChipTop = 202;
constexpr std::int32_t kChipHeight = 34;
// One sample stands for one minute, hence the factor 60; the result is how far back the ring can
// reach, in seconds.
constexpr std::int64_t kRingSeconds =
    static_cast<std::int64_t>(records::historyBlockCount * records::historySamplesPerBlock) * 60;

struct LineChip {
    PlotLine line;
    const char* caption;
};
constexpr LineChip kLineChips[] = {
    {PlotLine::Water, "Вода"}, {PlotLine::SetPoint, "Уставка"}, {PlotLine::Fluegas, "Газы"},
    {PlotLine::Room, "Комн."}, {PlotLine::Outdoor, "Улица"},
};
constexpr const char* kSpanCaptions[] = {"6 ч", "24 ч", "7 дн"};

} // namespace

PlotChip::PlotChip(ui::Widget* parent, ui::Rect rect, std::string caption, ui::Colour mark)
    : Control(parent), m_caption(std::move(caption)), m_mark(mark) {
    setRect(rect);
}

// Never fires the click action, so setSpan() can set the chips from inside a chip's own click
// without recursion.
void PlotChip::setChecked(bool checked) {
    if (m_checked == checked)
        return;
    m_checked = checked;
    invalidate();
}

void PlotChip::paint(ui::Canvas& dc) {
    const ui::Rect r = rect();
    dc.fillRect(r, m_pressed ? kChipPressed : m_checked ? kChipLit : kChipPlate);
    // The mark: a bar in the line's colour, full while the line is shown, a stub while it is hidden.
    const std::int32_t markWidth = m_checked ? r.width() - 8 : 10;
    // On a 50 pixel line chip the full bar is 42 wide, which leaves 4 pixels on either side.
    dc.fillRect({r.left + 4, r.top + 3, r.left + 4 + markWidth, r.top + 7}, m_mark);
    if (dc.fonts())
        ui::drawStyledText(dc, m_caption, r, kChipText, m_pressed);
}

void PlotChip::onPress(ui::Point) {
    if (!m_enabled)
        return;
    m_pressed = true;
    drawNow();
}

// Fires only after a press that was accepted and not cancelled; a disabled chip never sets
// m_pressed.
void PlotChip::onRelease(ui::Point) {
    if (!m_pressed)
        return;
    m_pressed = false;
    drawNow();
    fire(); // the action may close the screen; its deletion waits for the dispatch to end
}

void PlotChip::cancelPress() {
    m_pressed = false;
}

HistoryScreen::HistoryScreen(ui::AppWindow* app, runtime::AppContext& ctx,
                             const records::HistoryRecorder& history)
    : Screen(app), m_ctx(ctx), m_history(history) {}

void HistoryScreen::build() {
    m_plot = adopt(std::make_unique<HistoryPlot>(m_app, 0, kPlotTop, ui::kScreenWidth, kPlotHeight));
    m_plot->setPanHandler([this](std::int64_t seconds) { pan(seconds); });
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        // Lefts are 170, 220 and 270, so the last chip ends at 318.
        const ui::Rect r = ui::Rect::fromSize(170 + static_cast<std::int32_t>(i) * 50, 1, 48, 20);
        m_spans[i] = adopt(std::make_unique<PlotChip>(this, r, kSpanCaptions[i], ui::rgb(90, 90, 90)));
        m_spans[i]->onClick([this, i] { setSpan(static_cast<Span>(i)); });
    }
    for (std::size_t i = 0; i < std::size(kLineChips); ++i) {
        const ui::Rect r =
            ui::Rect::fromSize(2 + static_cast<std::int32_t>(i) * 52, kChipTop, 50, kChipHeight);
        auto* chip = adopt(
            std::make_unique<PlotChip>(this, r, kLineChips[i].caption, plotLineColour(kLineChips[i].line)));
        // Must match the plot, which starts with all lines visible, since toggleLine() takes the
        // chip's state as the truth.
        chip->setChecked(true);
        chip->onClick([this, line = kLineChips[i].line] { toggleLine(line); });
        // Indexed by the enum and not by i, so lineChip() stays right if the table is reordered.
        m_lines[static_cast<std::size_t>(kLineChips[i].line)] = chip;
    }
    m_back = adopt(std::make_unique<PlotChip>(this, ui::Rect::fromSize(264, kChipTop, 54, kChipHeight),
                                              "НАЗАД", kChipPlate));
    m_back->onClick([this] { close(); });
    // Last, because it touches all span chips and the plot; it also does the first load.
    setSpan(Span::Hours24);
}

void HistoryScreen::paint(ui::Canvas& dc) {
    {
        ui::CanvasSaver saved(dc);
        dc.translate(rect().left, rect().top);
        dc.fillRect({0, 0, width(), height()}, kScreenBackground);
        if (dc.fonts())
            dc.drawText("ГРАФИКИ", kTitleRect, {14, ui::FontWeight::Bold}, kTitle,
                        ui::kTextVCentre | ui::kTextSingleLine);
    }
    Screen::paint(dc);
}

// The pan is kept across a change of span and pan(0) clamps it again: with a ring of 14 days, 10
// days back in the 24 hour view becomes 7 days back in the 7 day view.
void HistoryScreen::setSpan(Span span) {
    m_span = span;
    for (std::size_t i = 0; i < m_spans.size(); ++i)
        m_spans[i]->setChecked(static_cast<Span>(i) == span);
    pan(0);
}

void HistoryScreen::pan(std::int64_t seconds) {
    // The lower bound of 0 keeps std::clamp valid should the span ever exceed the ring.
    const std::int64_t furthest = std::max<std::int64_t>(kRingSeconds - spanSeconds(m_span), 0);
    m_pan = std::clamp<std::int64_t>(m_pan + seconds, 0, furthest);
    reload();
}

void HistoryScreen::reload() {
    const platform::Clock::WallTime now = m_ctx.clock().wallTime();
    m_loadedMinute = now.utcSeconds / 60;
    PlotWindow w;
    // The window's end is exclusive, so one second is added to include the present. With now =
    // 100000, no pan and 6 hours, endUtc is 100001 and the recorder is asked for 78401 to 100000.
    w.endUtc = now.utcSeconds + 1 - m_pan;
    w.spanSeconds = spanSeconds(m_span);
    w.localOffset = static_cast<std::int32_t>(now.localSeconds - now.utcSeconds);
    m_plot->setData(m_history.samples(w.endUtc - w.spanSeconds, w.endUtc - 1), w);
}

void HistoryScreen::onRefresh() {
    Screen::onRefresh();
    // A new sample comes once a minute; the plot follows the present only while it shows it.
    if (m_ctx.clock().wallTime().utcSeconds / 60 != m_loadedMinute)
        reload();
}

void HistoryScreen::close() {
    m_app->close(this);
}

void HistoryScreen::toggleLine(PlotLine line) {
    PlotChip& chip = lineChip(line);
    chip.setChecked(!chip.checked());
    m_plot->setLineVisible(line, chip.checked());
}

} // namespace screens
