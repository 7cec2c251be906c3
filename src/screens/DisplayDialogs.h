#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"

namespace ui {
class RepeatButton;
class ValueTile;
} // namespace ui

namespace screens {

// "ПОДСВЕТКА ЭКРАНА": the brightness in steps of 10 % with a live preview, and the idle dimming. "ОК" keeps
// and saves what changed; "ОТМЕНА" puts the brightness back.
class BacklightDialog final : public Dialog {
public:
    // ctx: not owned; outlives the dialog.
    BacklightDialog(ui::AppWindow* app, runtime::AppContext& ctx);

    ui::ValueTile* levelTile() const { return m_level; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::ToggleButton* dimCheckBox() const { return m_checkBox; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    void step(std::int32_t delta);
    // "ОК" keeps and saves what changed; "ОТМЕНА" puts the brightness back.
    void accept();
    void cancel();

    runtime::AppContext& m_ctx;
    std::int32_t m_openingLevel = 0;
    bool m_openingDim = false;
    ui::ValueTile* m_level = nullptr;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
};

// "ЗВУК НАЖАТИЯ НА ЭКРАН": the click on every touch-down, on or off.
class TouchSoundDialog final : public Dialog {
public:
    // ctx: not owned; outlives the dialog.
    TouchSoundDialog(ui::AppWindow* app, runtime::AppContext& ctx);

    ui::ToggleButton* soundCheckBox() const { return m_checkBox; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    void accept();

    runtime::AppContext& m_ctx;
};

} // namespace screens
