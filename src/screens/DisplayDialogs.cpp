/*
 * Holds two dialogs that edit display settings in different ways. The backlight dialog writes each
 * brightness step into the shared settings and to the screen at once, so cancelling must restore
 * the opening level; its check box is read only on acceptance. The touch sound dialog changes
 * nothing before acceptance and can simply close. Both take plantLock around access to the
 * settings and write the user file only when a value has changed.
 */
#include "screens/DisplayDialogs.h"

#include "runtime/Backlight.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kLevelStep = 10;

} // namespace

BacklightDialog::BacklightDialog(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    {
        runtime::PlantLockGuard lock(m_ctx);
        auto& user = m_ctx.settings.user;
        // The dialog works in whole steps; an odd stored level is shown and kept as the step below it.
        user.BL_LEVEL -= user.BL_LEVEL % kLevelStep;
        // Taken after the rounding: a stored 47 becomes 40, and 40 is also what cancel returns to.
        m_openingLevel = user.BL_LEVEL;
        m_openingDim = user.EN_BL_OFF != 0;
    }
    addTitle("ПОДСВЕТКА ЭКРАНА", 20);
    m_level = adopt(std::make_unique<ui::ValueTile>(this));
    m_level->setup(10, 40, kTileNormal, kTileSelected);
    m_level->setKind(static_cast<int>(ui::ValueKind::Percent));
    m_level->setText("УРОВЕНЬ ЯРКОСТИ");
    m_level->setStyle(ui::style::kSettingCaption);
    m_level->setValue(m_openingLevel, ui::Redraw::No);
    m_level->setChecked(true, ui::Redraw::No);
    addCheckBox(10, 81, m_openingDim, "СНИЖАТЬ ЯРКОСТЬ\nПРИ ПРОСТОЕ");
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 47, kPlusNormal, kPlusPressed);
    m_plus->onClick([this] { step(kLevelStep); });
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 110, kMinusNormal, kMinusPressed);
    m_minus->onClick([this] { step(-kLevelStep); });
    addOkCancel([this] { accept(); }, [this] { cancel(); });
}

void BacklightDialog::step(std::int32_t delta) {
    std::int32_t level = 0;
    {
        runtime::PlantLockGuard lock(m_ctx);
        auto& user = m_ctx.settings.user;
        // Stops at the ends before anything changes. In steps of ten, 90 may still rise to 100 and
        // 20 may fall to 10, so the buttons cannot turn the level down to 0.
        if ((delta > 0 && user.BL_LEVEL > 99) || (delta < 0 && user.BL_LEVEL < 11))
            return;
        user.BL_LEVEL += delta;
        level = user.BL_LEVEL;
    }
    // Works from the local copy, so the tile is redrawn after plantLock is released.
    m_level->setValue(level, ui::Redraw::Yes);
    // A live preview: the screen changes while the owner chooses.
    runtime::applyBacklightLevel(m_ctx, level);
}

void BacklightDialog::accept() {
    {
        runtime::PlantLockGuard lock(m_ctx);
        auto& user = m_ctx.settings.user;
        const bool dim = m_checkBox->checked();
        // The level is compared with the opening one because step has already stored it; the
        // dimming still has its old value in the settings. Stepping up and back down therefore
        // saves nothing.
        if (user.BL_LEVEL != m_openingLevel || dim != (user.EN_BL_OFF != 0)) {
            user.EN_BL_OFF = dim ? 1 : 0;
            runtime::applyBacklightIdle(m_ctx, dim);
            m_ctx.saveUserSettings();
        }
    }
    close();
}

void BacklightDialog::cancel() {
    {
        runtime::PlantLockGuard lock(m_ctx);
        // Only memory and the screen need restoring, as step never writes the user file.
        m_ctx.settings.user.BL_LEVEL = m_openingLevel;
    }
    runtime::applyBacklightLevel(m_ctx, m_openingLevel);
    close();
}

TouchSoundDialog::TouchSoundDialog(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    // Carries the setting out of the locked block, so the controls are built without holding
    // plantLock.
    bool on = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        on = m_ctx.settings.user.EN_SOUNDPRESS != 0;
    }
    addTitle("ЗВУК НАЖАТИЯ НА ЭКРАН", 25);
    addCheckBox(30, 81, on, "АКТИВИРОВАТЬ ЗВУК \n НАЖАТИЯ НА ЭКРАН");
    addOkCancel([this] { accept(); }, [this] { close(); });
}

void TouchSoundDialog::accept() {
    {
        runtime::PlantLockGuard lock(m_ctx);
        auto& user = m_ctx.settings.user;
        const std::int32_t on = m_checkBox->checked() ? 1 : 0;
        // An unchanged choice skips the file write.
        if (on != user.EN_SOUNDPRESS) {
            user.EN_SOUNDPRESS = on;
            m_ctx.saveUserSettings();
        }
    }
    close();
}

} // namespace screens
