/*
 * Builds the tab row and switches between pages, of which one is visible at a time. A page number
 * is the index into the captions, the tabs and the page slots alike. Showing another page first
 * makes the old one leave, which puts its values into the shared settings, and then activates the
 * new one, which reads them. finish() makes the current page leave in the same way before the end
 * is reported, so the last edits are part of what is saved. The base class of the pages is
 * implemented here too.
 */
#include "tool/ToolSheet.h"

#include "tool/DiagnosticsPage.h"
#include "tool/FieldPages.h"
#include "tool/SetupPages.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/MessageBox.h"

#include <algorithm>
#include <memory>

namespace tool {
namespace {

// In the order of ToolSheet::Page: the position of a caption is the page its tab opens.
constexpr const char* kTabTexts[ToolSheet::kPageCount] = {
    "Серийный номер",      "Мощность",    "Диагностика", "Горение 1", "Горение 2", "Розжиг",
    "Поддержание горения", "Полуавтомат", "Коэфф. PID",  "Инвертор",  "Выход",
};

constexpr ui::Colour kSpentArrow = ui::rgb(170, 170, 170);

// An end of the tab row: dark while tabs lie beyond that edge, grey once the row shows its last tab there.
class RowArrow final : public FlatRepeatButton {
public:
    RowArrow(ToolSheet& sheet, bool forward) : FlatRepeatButton(&sheet), m_sheet(sheet), m_forward(forward) {}
    void paint(ui::Canvas& dc) override {
        // The colour is chosen at each paint from the row's present position, so a repaint is
        // enough to bring an arrow up to date.
        setTextColours(m_sheet.moreTabs(m_forward) ? ui::kBlack : kSpentArrow, ui::kWhite);
        FlatRepeatButton::paint(dc);
    }

private:
    ToolSheet& m_sheet;
    bool m_forward;
};

} // namespace

ToolSheet::ToolSheet(ui::AppWindow* app, ToolState& state, Hooks hooks)
    : Screen(app), m_state(state), m_hooks(std::move(hooks)) {
    setBackground(ui::kDialogBackground);
    // Seven of the eleven tabs lie beyond the right edge at first: the arrows at the ends say so.
    m_tabRow = adopt(std::make_unique<ui::ScrollList>(app, kArrowWidth, 0, ui::kScreenWidth - 2 * kArrowWidth,
                                                      kTabHeight, ui::ScrollOrientation::Horizontal));
    for (const bool forward : {false, true}) {
        auto* arrow = adopt(std::make_unique<RowArrow>(*this, forward));
        arrow->place(forward ? ui::kScreenWidth - kArrowWidth : 0, 0, kArrowWidth, kTabHeight);
        arrow->setStyle(kFlatText.withMargins({}));
        arrow->setText(forward ? ">" : "<");
        arrow->setRepeat(0, 100, 100, 0);
        // Scrolling takes the sign of the content's movement: a negative step moves the tabs left
        // and brings later ones into view.
        arrow->onClick([this, forward] { m_tabRow->scrollBy(forward ? -kArrowStepPx : kArrowStepPx, 0); });
        (forward ? m_forward : m_back) = arrow;
    }
    // The arrows depend on the scroll position but are not part of the row, so they must be
    // repainted whenever it moves.
    m_tabRow->setScrollHook([this] {
        m_back->invalidate();
        m_forward->invalidate();
    });
    m_tabRow->setGap(1);
    for (int i = 0; i < kPageCount; ++i) {
        auto tab = std::make_unique<FlatTab>(m_tabRow);
        tab->setText(kTabTexts[i]);
        tab->setStyle(kFlatText.withMargins({4, 0, 4, 0}));
        // Wide enough for its caption in the tab font.
        const auto chars = static_cast<std::int32_t>(std::string_view(kTabTexts[i]).size());
        // size() counts bytes, and a Cyrillic letter takes two in UTF-8, so this allows 8 pixels a
        // letter. "Розжиг" is 12 bytes and gets 12 * 4 + 12 = 60 pixels; captions under 9 bytes
        // get the minimum of 48.
        tab->place(0, 0, std::max<std::int32_t>(48, chars * 4 + 12), kTabHeight);
        tab->onClick([this, i] { onTab(i); });
        m_tabs[static_cast<std::size_t>(i)] = m_tabRow->addItem(std::move(tab));
    }
    // Comes last because showPage() checks and reveals a tab, so the row and all tabs must exist.
    showPage(SerialPage);
}

ToolSheet::~ToolSheet() = default;

// The five pages without a case of their own share FieldPage and differ by the table passed to it.
// The tool:: prefix is needed where an enumerator of ToolSheet hides the page class of the same
// name.
std::unique_ptr<ToolPage> ToolSheet::makePage(int page) {
    switch (page) {
    case SerialPage:
        return std::make_unique<SerialNumberPage>(*this, m_state);
    case PowerPage:
        return std::make_unique<PowerModelPage>(*this, m_state);
    case DiagnosticsPage:
        return std::make_unique<tool::DiagnosticsPage>(*this, m_state, m_hooks.ipText);
    case AugerPage:
        return std::make_unique<AugerFanPage>(*this, m_state);
    case PidPage:
        return std::make_unique<PidGainsPage>(*this, m_state);
    case ExitPage:
        return std::make_unique<tool::ExitPage>(*this, m_state);
    default:
        return std::make_unique<FieldPage>(*this, m_state, fieldTable(page));
    }
}

void ToolSheet::showPage(int page) {
    // Showing the current page again does nothing, so its unsaved entries are not overwritten by a
    // second activate().
    if (page < 0 || page >= kPageCount || page == m_current)
        return;
    if (m_current >= 0) {
        ToolPage* old = m_pages[static_cast<std::size_t>(m_current)];
        old->leave();
        old->setVisible(false, ui::Redraw::No);
        m_tabs[static_cast<std::size_t>(m_current)]->setChecked(false, ui::Redraw::No);
    }
    // A reference to the slot, so that a page made here is kept and found again next time.
    ToolPage*& p = m_pages[static_cast<std::size_t>(page)];
    if (!p)
        p = adopt(makePage(page));
    m_current = page;
    m_tabs[static_cast<std::size_t>(page)]->setChecked(true, ui::Redraw::No);
    revealTab(page);
    // Runs after the old page's leave(), so the new page sees values just changed there.
    p->activate();
    p->setVisible(true, ui::Redraw::No);
    invalidate();
}

// Scrolls by the least distance that shows the tab. With the row at 0, 292 pixels wide, a tab
// ending at 340 gives scrollBy(0 + 292 - 340), 48 pixels to the left.
void ToolSheet::revealTab(int page) {
    if (page < 0 || page >= kPageCount)
        return;
    const ui::Rect& r = m_tabs[static_cast<std::size_t>(page)]->rect();
    const std::int32_t x = m_tabRow->scroll().x;
    if (r.left < x)
        m_tabRow->scrollBy(x - r.left, 0);
    else if (r.right > x + m_tabRow->width())
        m_tabRow->scrollBy(x + m_tabRow->width() - r.right, 0);
}

bool ToolSheet::moreTabs(bool forward) const {
    const std::int32_t x = m_tabRow->scroll().x;
    return forward ? x + m_tabRow->width() < m_tabRow->contentWidth() : x > 0;
}

void ToolSheet::finish(SheetEnd how) {
    if (m_finished)
        return;
    if (m_current >= 0)
        m_pages[static_cast<std::size_t>(m_current)]->leave();
    // Set before the hook runs, so a second finish() from within it returns at once; a failed save
    // clears it again to allow another try.
    m_finished = true;
    // Without a hook the end counts as accepted.
    if (!m_hooks.onEnd || m_hooks.onEnd(how))
        return;
    // The installer must not walk away believing the boiler is configured.
    m_finished = false;
    auto box = std::make_unique<ui::MessageBox>(app());
    box->build(kSaveErrorTitle,
               "Настройки не записаны: папка конфигурации недоступна, защищена от записи или переполнена. "
               "Изменения сохранены в программе: устраните причину и повторите.",
               ui::MessageBoxKind::Ok);
    app()->push(std::move(box)); // the box closes itself when answered
}

void ToolSheet::onRefresh() {
    // Pages not yet shown have empty slots; hidden ones are told as well.
    for (ToolPage* p : m_pages)
        if (p)
            p->boardChanged();
}

void ToolSheet::onTab(int page) {
    showPage(page);
    // A tab pressed again stays selected.
    if (m_current >= 0)
        m_tabs[static_cast<std::size_t>(m_current)]->setChecked(true, ui::Redraw::No);
    invalidate();
}

// The page covers the screen below the tab row and stays hidden until showPage() has activated it.
ToolPage::ToolPage(ToolSheet& sheet, ToolState& state)
    : Widget(sheet.app(), 0, ToolSheet::kTabHeight, ui::kScreenWidth,
             ui::kScreenHeight - ToolSheet::kTabHeight),
      m_sheet(sheet), m_state(state) {
    setVisible(false, ui::Redraw::No);
}

ToolPage::~ToolPage() {
    // The controls go before the page they sit on.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
        it->reset();
}

void ToolPage::addLabel(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                        std::string_view text) {
    auto label = std::make_unique<ui::Label>(this);
    label->setup(left, top, width, height, 0, text);
    label->setStyle(ui::style::kSmallCaption);
    add(std::move(label));
}

} // namespace tool
