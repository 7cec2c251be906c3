#pragma once

#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"
#include "screens/HistoryPlot.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/TextStyle.h"

#include <array>
#include <cstdint>
#include <string>

namespace screens {

// A small flat button of the plot screen: a caption on a plate with a colour mark, lit while checked.
class PlotChip final : public ui::Control {
public:
    PlotChip(ui::Widget* parent, ui::Rect rect, std::string caption, ui::Colour mark);
    void setChecked(bool checked);
    bool checked() const { return m_checked; }

    void paint(ui::Canvas& dc) override;
    void onPress(ui::Point local) override;
    void onRelease(ui::Point local) override;
    void cancelPress() override;

private:
    std::string m_caption;
    ui::Colour m_mark;
    bool m_checked = false;
    bool m_pressed = false;
};

// "ГРАФИКИ": the history of the last 6 hours, 24 hours or 7 days as a plot, lines shown or hidden by their
// chips, dragged sideways to look further back (as far as the ring reaches). It reads the recorder when it
// opens, when the window moves and once a minute while it is shown. The window owns it (push) and deletes
// it after it closes.
class HistoryScreen final : public ui::Screen {
public:
    enum class Span { Hours6, Hours24, Days7 };
    static constexpr std::int64_t spanSeconds(Span s) {
        return s == Span::Hours6 ? 6 * 3600 : s == Span::Hours24 ? 24 * 3600 : 7 * 86400;
    }

    // ctx, history: not owned; outlive the screen.
    HistoryScreen(ui::AppWindow* app, runtime::AppContext& ctx, const records::HistoryRecorder& history);
    void build();

    void setSpan(Span span);
    // Moves the window back (seconds > 0) or forward, within the ring's fourteen days and the present.
    void pan(std::int64_t seconds);
    void close();

    HistoryPlot& plot() const { return *m_plot; }
    PlotChip& spanChip(Span s) const { return *m_spans[static_cast<std::size_t>(s)]; }
    PlotChip& lineChip(PlotLine l) const { return *m_lines[static_cast<std::size_t>(l)]; }
    PlotChip& backChip() const { return *m_back; }
    std::int64_t panSeconds() const { return m_pan; }

    void paint(ui::Canvas& dc) override;
    void onRefresh() override;

private:
    void reload();
    void toggleLine(PlotLine line);

    runtime::AppContext& m_ctx;
    const records::HistoryRecorder& m_history;
    HistoryPlot* m_plot = nullptr;
    std::array<PlotChip*, 3> m_spans{};
    std::array<PlotChip*, kPlotLineCount> m_lines{};
    PlotChip* m_back = nullptr;
    Span m_span = Span::Hours24;
    std::int64_t m_pan = 0;
    std::int64_t m_loadedMinute = -1;
};

} // namespace screens
