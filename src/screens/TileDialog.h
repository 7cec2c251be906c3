#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"
#include "screens/SettingsRows.h"
#include "settings/SettingsCatalogue.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/TextStyle.h"
#include "ui/widgets/ValueTile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class RepeatButton;
} // namespace ui

namespace screens {

// The bounds of a working copy, both inclusive. Plus acts only below upper and minus only above lower, so a
// value found outside them when the dialog opened can only move back towards them.
struct Limits {
    std::int32_t lower;
    std::int32_t upper;
};

// Whether "ОК" compares the working copies with the settings first or stores and saves on every "ОК".
enum class StorePolicy { OnChange, Always };

// A setting tile's caption that takes a second line when one is too short: a caption is never cut.
inline constexpr ui::TextStyle kWrappedTileCaption =
    ui::style::kSettingCaption.withFormat(ui::kTextVCentre + ui::kTextWordWrap);
// The black text of the dialogs' wide buttons, the same pressed or not.
inline constexpr ui::TextStyle kWideButtonText = ui::style::kButton.withColours(ui::kBlack, ui::kBlack);

// Where a tile sits and how it shows its value.
struct TileLook {
    std::string_view caption;
    ui::ValueKind kind;
    std::int32_t left;
    std::int32_t top;
    std::int32_t normalBitmap = kTileNormal;
    std::int32_t selectedBitmap = kTileSelected;
    ui::TextStyle captionStyle = kWrappedTileCaption;
};

// The settings dialog pattern: the settings a dialog edits are copied when it opens; tiles show the copies,
// plus and minus change the selected tile's copy within its limits, check boxes and option rows change
// theirs; "ОК" writes every copy back under plantLock and saves user.cfg (only when one differs, unless the
// dialog stores always), "ОТМЕНА" drops them. Each dialog binds its settings, adds its widgets in child
// order, and overrides a hook for its special rules.
class TileDialog : public Dialog {
public:
    static constexpr int kNoTile = -1;

    std::size_t tileCount() const { return m_tiles.size(); }
    ui::ValueTile* tile(std::size_t i) const { return m_tiles.at(i).tile; }
    // The working copy tile i shows.
    std::int32_t tileValue(std::size_t i) const { return copy(m_tiles.at(i).copy); }
    int selectedTile() const { return m_selected; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    // The check boxes and option rows in the order they were added.
    ui::CheckBox* checkBox(std::size_t i) const { return m_boxes.at(i).box; }
    ui::Label* checkCaption(std::size_t i) const { return m_boxes.at(i).box->caption(); }
    ui::Button* optionLeft(std::size_t i) const { return m_options.at(i).row.leftArrow(); }
    ui::Button* optionRight(std::size_t i) const { return m_options.at(i).row.rightArrow(); }
    ui::Label* optionLabel(std::size_t i) const { return m_options.at(i).row.label(); }

protected:
    // ctx: not owned; outlives the dialog.
    TileDialog(ui::AppWindow* app, runtime::AppContext& ctx, StorePolicy policy);

    // Takes a working copy of the user setting key (element index of a per-fuel key), which "ОК" writes
    // back. Call with plantLock held. Returns the copy's index.
    std::size_t bind(std::string_view key, std::size_t index = 0);
    std::size_t bind(std::int32_t settings::UserSettings::*field) { return bind(settings::userKey(field)); }
    // A working copy of a value kept outside the user settings, which the dialog stores itself ("ОК" leaves
    // it to the dialog's confirm()); plus and minus move it by stepSize within limits.
    std::size_t bindValue(std::int32_t value, Limits limits, std::int32_t stepSize = 1);
    std::int32_t& copy(std::size_t index);
    std::int32_t copy(std::size_t index) const;

    // A tile showing working copy copyIndex; plus and minus keep it within the limits the settings rules give
    // its key while it is selected.
    ui::ValueTile* addTile(std::size_t copyIndex, const TileLook& look);
    // Shows tile i's working copy; a dialog with words for some values overrides it.
    virtual void showTile(std::size_t i, ui::Redraw redraw);
    // Plus at (left, 47) and minus at (left, 110).
    void addPlusMinus(std::int32_t left = 255);
    // "ОК" and "ОТМЕНА" at the foot, at top.
    void addButtons(std::int32_t top = 175);
    // A check box whose caption (on its own plate, tapping it toggles the box) sits at (captionX, captionY).
    // A bound box keeps working copy copyIndex at 0 or 1; kUnbound leaves the box's state to the dialog.
    static constexpr std::size_t kUnbound = static_cast<std::size_t>(-1);
    ui::CheckBox* addCheckBox(std::size_t copyIndex, std::int32_t left, std::int32_t top,
                              std::int32_t captionX, std::int32_t captionY, std::int32_t plate,
                              std::string_view caption, bool checked);
    // An option row over working copy copyIndex (0 .. options.size() - 1); the arrows step through the
    // options and wrap around at either end. options must outlive the dialog.
    void addOptionRow(std::size_t copyIndex, const OptionRowLook& look,
                      std::span<const std::string_view> options);

    // Selects tile i (kNoTile: none) and deselects every other tile.
    void selectTile(int i, ui::Redraw redraw);
    // Moves working copy copyIndex by delta, stopping at the limit it moves towards; false when it stood
    // there.
    bool step(std::size_t copyIndex, std::int32_t delta, Limits limits);

    // What the settings rules let the dialog give working copy copyIndex now, the other working copies
    // as they stand.
    Limits copyLimits(std::size_t copyIndex) const;
    // The limits of tile i now; a dialog with a rule of its own overrides it.
    virtual Limits limitsOf(std::size_t i) const { return copyLimits(m_tiles[i].copy); }
    // After a check box (or its caption) changed working copy copyIndex.
    virtual void onCheckBoxChanged(std::size_t) {}
    // "ОК": stores and closes. Dialogs with work to do outside the lock do it first, then call this.
    virtual void confirm();
    // "ОТМЕНА": closes without storing.
    virtual void cancel() { close(); }
    // Under plantLock: writes every working copy back and saves, if one differs (or always); true when saved.
    bool store() { return store(m_policy); }
    bool store(StorePolicy policy);

    runtime::AppContext& m_ctx;

private:
    struct Copy {
        std::int32_t* setting; // nullptr: a value of the dialog's own, kept in own
        std::string key;
        std::size_t index;
        std::int32_t own = 0;
        Limits limits{};
        std::int32_t stepSize = 1;
    };
    struct TileRow {
        ui::ValueTile* tile;
        std::size_t copy;
    };
    struct BoxRow {
        ui::CheckBox* box;
        std::size_t copy;
    };
    struct OptionBinding {
        OptionRow row;
        std::size_t copy;
    };
    void stepSelected(std::int32_t delta);
    void boxChanged(const BoxRow& row);

    StorePolicy m_policy;
    // The working copies live in m_draft, the rest of which is the user settings as the dialog found them,
    // so that a rule between two keys reads both as the dialog has them.
    settings::UserSettings m_draft;
    settings::ServiceSettings m_service;
    bool m_drafted = false;
    std::vector<Copy> m_copies;
    std::vector<TileRow> m_tiles;
    std::vector<BoxRow> m_boxes;
    std::vector<OptionBinding> m_options;
    int m_selected = kNoTile;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
};

} // namespace screens
