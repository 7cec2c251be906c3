/*
 * Edits settings on a private draft and touches the live ones only on confirmation. Values are
 * bound first, each giving an index, and then tiles, check boxes and option rows are built that
 * refer to their value by that index. Plus and minus act on the selected tile and change its value
 * through step(), while boxes and rows write to the same copies directly. store() compares the
 * bound copies with the live settings, writes them over and saves, all under the plant lock.
 */
#include "screens/TileDialog.h"

#include "settings/SettingsRules.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kPlusTop = 47;
constexpr std::int32_t kMinusTop = 110;

} // namespace

TileDialog::TileDialog(ui::AppWindow* app, runtime::AppContext& ctx, StorePolicy policy)
    : Dialog(app), m_ctx(ctx), m_policy(policy) {}

std::size_t TileDialog::bind(std::string_view key, std::size_t index) {
    // The snapshot is taken at the first bind only; taking it again would discard edits already
    // made to the draft.
    if (!m_drafted) {
        m_draft = m_ctx.settings.user;
        m_service = m_ctx.settings.service;
        m_drafted = true;
    }
    std::int32_t* setting = settings::userField(m_ctx.settings.user, key, index);
    // An unknown key is a fault in the dialog's table: it would edit nothing.
    if (setting == nullptr)
        std::abort();
    m_copies.push_back({setting, std::string(key), index});
    return m_copies.size() - 1;
}

// The null setting marks a value the dialog holds itself: copy() returns it from the entry,
// copyLimits() gives the limits passed here, and store() skips it.
std::size_t TileDialog::bindValue(std::int32_t value, Limits limits, std::int32_t stepSize) {
    m_copies.push_back({nullptr, {}, 0, value, limits, stepSize});
    return m_copies.size() - 1;
}

// For a bound setting the reference points into the draft, not the live settings. For an own value
// it points into m_copies, so fetch it again after another bind.
std::int32_t& TileDialog::copy(std::size_t index) {
    Copy& c = m_copies.at(index);
    if (c.setting == nullptr)
        return c.own;
    return *settings::userField(m_draft, c.key, c.index);
}

std::int32_t TileDialog::copy(std::size_t index) const {
    const Copy& c = m_copies.at(index);
    if (c.setting == nullptr)
        return c.own;
    return *settings::userField(m_draft, c.key, c.index);
}

Limits TileDialog::copyLimits(std::size_t copyIndex) const {
    if (m_copies.at(copyIndex).setting == nullptr)
        return m_copies[copyIndex].limits;
    // The range is worked out from the draft, so a limit that depends on another setting follows
    // edits not yet stored.
    const auto range =
        settings::writableRange(settings::Writer::Editor, m_copies.at(copyIndex).key, m_draft, m_service);
    // Bounds beyond 32 bits are pinned rather than cut off: 3000000000 becomes 2147483647.
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    return {clamp(range->lo), clamp(range->hi)};
}

ui::ValueTile* TileDialog::addTile(std::size_t copyIndex, const TileLook& look) {
    auto* t = adopt(std::make_unique<ui::ValueTile>(this));
    t->setup(look.left, look.top, look.normalBitmap, look.selectedBitmap);
    t->setKind(static_cast<int>(look.kind));
    t->setText(look.caption);
    t->setStyle(look.captionStyle);
    // The position is read before the push below, so it equals the index of this tile's row.
    t->onClick([this, i = static_cast<int>(m_tiles.size())] { selectTile(i, ui::Redraw::Yes); });
    m_tiles.push_back({t, copyIndex});
    showTile(m_tiles.size() - 1, ui::Redraw::No);
    return t;
}

void TileDialog::showTile(std::size_t i, ui::Redraw redraw) {
    m_tiles.at(i).tile->setValue(copy(m_tiles[i].copy), redraw);
}

void TileDialog::addPlusMinus(std::int32_t left) {
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(left, kPlusTop, kPlusNormal, kPlusPressed);
    m_plus->onClick([this] { stepSelected(+1); });
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(left, kMinusTop, kMinusNormal, kMinusPressed);
    m_minus->onClick([this] { stepSelected(-1); });
}

void TileDialog::addButtons(std::int32_t top) {
    // Both close the dialog: nothing touches it afterwards.
    addOkCancel([this] { confirm(); }, [this] { cancel(); });
    m_ok->moveTo(m_ok->rect().left, top);
    m_cancel->moveTo(m_cancel->rect().left, top);
}

ui::CheckBox* TileDialog::addCheckBox(std::size_t copyIndex, std::int32_t left, std::int32_t top,
                                      std::int32_t captionX, std::int32_t captionY, std::int32_t plate,
                                      std::string_view caption, bool checked) {
    auto* box = screens::addCheckBox(*this, left, top, checked, ui::Rect::fromSize(captionX, captionY, 0, 0),
                                     plate, caption);
    // The handler keeps the row's index, not its address, because adding more boxes may move the
    // rows.
    box->onClick([this, row = m_boxes.size()] { boxChanged(m_boxes[row]); });
    m_boxes.push_back({box, copyIndex});
    if (m_checkBox == nullptr) {
        // The first box is also the one the plain dialog helpers know.
        m_checkBox = box;
        m_checkCaption = box->caption();
    }
    return box;
}

void TileDialog::addOptionRow(std::size_t copyIndex, const OptionRowLook& look,
                              std::span<const std::string_view> options) {
    // The entry must exist before build() so that size() - 1 names it; the handler looks it up
    // anew on each step.
    OptionBinding& binding = m_options.emplace_back(OptionBinding{{}, copyIndex});
    binding.row.build(*this, options, look, [this, i = m_options.size() - 1](std::int32_t delta) {
        OptionBinding& b = m_options[i];
        b.row.step(delta, copy(b.copy));
    });
    binding.row.show(copy(copyIndex), ui::Redraw::No);
}

// An index outside the tiles clears the selection, after which plus and minus do nothing.
void TileDialog::selectTile(int i, ui::Redraw redraw) {
    m_selected = i >= 0 && static_cast<std::size_t>(i) < m_tiles.size() ? i : kNoTile;
    for (std::size_t k = 0; k < m_tiles.size(); ++k) {
        ui::ValueTile* t = m_tiles[k].tile;
        const bool selected = static_cast<int>(k) == m_selected;
        if (t->checked() != selected)
            t->setChecked(selected, redraw);
    }
}

// Returns false when the value already stands at or past the limit in the direction of the step.
// With an upper limit of 100, 95 stepped by +10 becomes 100 and returns true; the next such step
// returns false.
bool TileDialog::step(std::size_t copyIndex, std::int32_t delta, Limits limits) {
    std::int32_t& v = copy(copyIndex);
    if (delta > 0 ? v >= limits.upper : v <= limits.lower)
        return false;
    v += delta;
    // A step larger than one stops at the limit instead of passing it.
    if (delta > 0 && v > limits.upper)
        v = limits.upper;
    if (delta < 0 && v < limits.lower)
        v = limits.lower;
    return true;
}

void TileDialog::stepSelected(std::int32_t delta) {
    if (m_selected == kNoTile)
        return;
    const TileRow& row = m_tiles[m_selected];
    // The step's size comes from the copy, its sign from the button: size 5 and minus give -5.
    // limitsOf() takes the tile's number, step() the copy's index.
    if (step(row.copy, delta * m_copies[row.copy].stepSize, limitsOf(m_selected)))
        showTile(static_cast<std::size_t>(m_selected), ui::Redraw::Yes);
}

void TileDialog::boxChanged(const BoxRow& row) {
    if (row.copy == kUnbound)
        return;
    // The draft is updated before the hook runs, so the hook already reads the new state through
    // copy().
    copy(row.copy) = row.box->checked() ? 1 : 0;
    onCheckBoxChanged(row.copy);
}

// Returns true when the settings were written over and a save was requested, false when nothing
// differed and the policy did not force it.
bool TileDialog::store(StorePolicy policy) {
    runtime::PlantLockGuard lock(m_ctx);
    bool differs = policy == StorePolicy::Always;
    for (std::size_t i = 0; i < m_copies.size(); ++i)
        differs = differs || (m_copies[i].setting != nullptr && *m_copies[i].setting != copy(i));
    if (!differs)
        return false;
    // Only bound fields are copied back. Assigning the whole draft would also revert unbound
    // settings to their values at the first bind.
    for (std::size_t i = 0; i < m_copies.size(); ++i)
        if (m_copies[i].setting != nullptr)
            *m_copies[i].setting = copy(i);
    // A failed write is reported by the settings writer; the dialog closes all the same.
    m_ctx.saveUserSettings();
    return true;
}

void TileDialog::confirm() {
    store();
    close();
}

} // namespace screens
