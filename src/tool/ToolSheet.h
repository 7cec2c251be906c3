#pragma once

#include "tool/ToolPage.h"
#include "tool/ToolState.h"
#include "tool/ToolWidgets.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/ScrollView.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace tool {

enum class SheetEnd { Save, Discard };

// The service tool's one full-screen sheet: a scrolling row of tabs over one page at a time. Pages are made
// the first time they are shown and live as long as the sheet.
class ToolSheet : public ui::Screen {
public:
    static constexpr int kPageCount = 11;
    static constexpr std::int32_t kTabHeight = 26;
    // The arrows at both ends of the tab row: they scroll it, and show dark while more tabs lie their way.
    static constexpr std::int32_t kArrowWidth = 14;
    static constexpr std::int32_t kArrowStepPx = 20;

    enum Page {
        SerialPage,
        PowerPage,
        DiagnosticsPage,
        AugerPage,
        Burning2Page,
        IgnitionPage,
        KeepFirePage,
        SemiAutoPage,
        PidPage,
        InverterPage,
        ExitPage,
    };

    struct Hooks {
        std::function<std::string()> ipText; // the panel's address text of the diagnostics page
        // The installer left through the exit page. False: the settings could not be saved, and the tool
        // stays (with every edit) after telling the installer so.
        std::function<bool(SheetEnd)> onEnd;
    };
    static constexpr const char* kSaveErrorTitle = "Ошибка сохранения";

    // app: not owned. state: not owned; outlives the sheet.
    ToolSheet(ui::AppWindow* app, ToolState& state, Hooks hooks);
    ~ToolSheet() override;

    // Leaves the current page and shows page (creating it on first use).
    void showPage(int page);
    int currentPage() const { return m_current; }
    // Null until the page was first shown.
    ToolPage* page(int page) const { return m_pages[static_cast<std::size_t>(page)]; }
    FlatTab* tab(int page) const { return m_tabs[static_cast<std::size_t>(page)]; }

    // Scrolls the tab row so that the page's tab is wholly in view.
    void revealTab(int page);
    ui::ScrollList& tabRow() const { return *m_tabRow; }
    FlatRepeatButton* rowArrow(bool forward) const { return forward ? m_forward : m_back; }
    // Whether tabs lie beyond the row's edge that way.
    bool moreTabs(bool forward) const;

    // Leaves the current page (so its values are taken) and reports the end; a failed save shows a message
    // box and leaves the sheet open.
    void finish(SheetEnd how);
    bool finished() const { return m_finished; }
    const Hooks& hooks() const { return m_hooks; }

    // A board frame came in: the diagnostics page repaints its readings.
    void onRefresh() override;

private:
    void onTab(int page);
    std::unique_ptr<ToolPage> makePage(int page);

    ToolState& m_state;
    Hooks m_hooks;
    ui::ScrollList* m_tabRow = nullptr;
    FlatRepeatButton* m_back = nullptr;
    FlatRepeatButton* m_forward = nullptr;
    std::array<FlatTab*, kPageCount> m_tabs{};
    std::array<ToolPage*, kPageCount> m_pages{}; // owned by the screen
    int m_current = -1;
    bool m_finished = false;
};

} // namespace tool
