/*
 * Offers a factory reset, an export to the SD card and an import from it, as free functions that
 * the dialog's buttons call. Reset passes through a confirmation box first; export and import run
 * at once and hand their outcome to a message box. Reset and import share an order: note the burn
 * mode, replace the settings in memory, then pass the burn mode and the backlight values on to the
 * code that acts on them. Both do this within one plantLock hold.
 */
#include "screens/ConfigurationScreen.h"

#include "control/BurnModeChange.h"
#include "control/Controller.h"
#include "runtime/Backlight.h"
#include "settings/SettingsCatalogue.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MessageBox.h"

#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kFirstButtonTop = 40;
// Row 3 lands at 40 + 3 * 45 = 175, the height at which addOkCancel places its buttons.
constexpr std::int32_t kButtonPitch = 45;

// The settings in memory were replaced wholesale; the new burn mode still has to reach the combustion state
// through its change request. The caller holds plantLock.
void followBurnMode(control::Controller& controller, std::int32_t previous) {
    // A reference, so the loaded mode must be read before the old one is put back. With previous 0
    // and a loaded 2, the setting returns to 0 and storeBurnMode is asked for 2, so it starts from
    // the mode that was in force before the replacement.
    std::int32_t& stored = controller.ctx.settings.user.BURN_MODE;
    const std::int32_t loaded = stored;
    stored = previous;
    control::storeBurnMode(controller, loaded);
}

// The backlight driver takes the brightness and the idle dimming of the settings now in force. The caller
// holds plantLock.
void applyBacklight(runtime::AppContext& ctx) {
    runtime::applyBacklightLevel(ctx, ctx.settings.user.BL_LEVEL);
    runtime::applyBacklightIdle(ctx, ctx.settings.user.EN_BL_OFF != 0);
}

// White text would vanish on the light plate; the pressed plate is dark blue.
ui::Button* addRowButton(Dialog& dialog, std::int32_t row, std::string_view text,
                         ui::Control::Action action) {
    return addWideButton(dialog, 10, kFirstButtonTop + row * kButtonPitch, text,
                         ui::style::kDarkButton.withSize(11), std::move(action));
}

} // namespace

void resetUserSettings(control::Controller& controller) {
    runtime::AppContext& ctx = controller.ctx;
    runtime::PlantLockGuard lock(ctx);
    // Has to be read before the defaults overwrite it, or followBurnMode would have no old mode to
    // return to.
    const std::int32_t burnMode = ctx.settings.user.BURN_MODE;
    settings::setUserDefaults(ctx.settings.user, ctx.settings.service, settings::NetworkAccess::Keep);
    followBurnMode(controller, burnMode);
    // Saved after followBurnMode, which briefly puts the old burn mode back into the settings.
    ctx.saveUserSettings();
    applyBacklight(ctx);
}

settings::CardOutcome exportToCard(runtime::AppContext& ctx, const settings::SdCard& card) {
    // A private copy lets exportSettings do its file work after plantLock is released.
    settings::Settings copy;
    {
        runtime::PlantLockGuard lock(ctx);
        copy = ctx.settings;
    }
    return settings::exportSettings(card, ctx.configDir, copy, ctx.userCfgLock);
}

settings::CardOutcome importFromCard(control::Controller& controller, const settings::SdCard& card) {
    settings::CardContents contents;
    // Reading the card needs no plantLock; it is taken only once the contents have been accepted.
    const settings::CardOutcome read = settings::readCard(card, contents);
    if (read != settings::CardOutcome::Applied)
        return read;
    runtime::AppContext& ctx = controller.ctx;
    runtime::PlantLockGuard lock(ctx);
    const std::int32_t burnMode = ctx.settings.user.BURN_MODE;
    const settings::CardOutcome installed =
        settings::installCard(contents, ctx.configDir, ctx.settings, ctx.keyValues(), ctx.userCfgLock);
    // When the installation fails, the burn mode request and the backlight update are both
    // skipped.
    if (installed != settings::CardOutcome::Applied)
        return installed;
    followBurnMode(controller, burnMode);
    applyBacklight(ctx);
    return installed;
}

ConfigurationScreen::ConfigurationScreen(ui::AppWindow* app, control::Controller& controller,
                                         settings::SdCard card)
    : Dialog(app), m_controller(controller), m_card(std::move(card)) {
    addTitle("КОНФИГУРАЦИЯ", 20);
    m_reset = addRowButton(*this, 0, "СБРОС НАСТРОЕК", [this] { askReset(); });
    m_export = addRowButton(*this, 1, "СОХРАНИТЬ НАСТРОЙКИ НА SDCard",
                            [this] { showOutcome(exportToCard(m_controller.ctx, m_card)); });
    m_import = addRowButton(*this, 2, "ЗАГРУЗИТЬ НАСТРОЙКИ С SDCard",
                            [this] { showOutcome(importFromCard(m_controller, m_card)); });
    // In the foot row, where the other dialogs have "ОК".
    m_back = addRowButton(*this, 3, "НАЗАД", [this] { close(); });
}

void ConfigurationScreen::showOutcome(settings::CardOutcome outcome) {
    const settings::CardMessage message = settings::cardMessage(outcome);
    auto box = std::make_unique<ui::MessageBox>(m_app);
    box->build(message.title, message.text, ui::MessageBoxKind::Ok);
    m_app->push(std::move(box));
}

void ConfigurationScreen::askReset() {
    auto box = std::make_unique<ui::MessageBox>(m_app);
    box->build("ВНИМАНИЕ!", "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ СБРОСИТЬ ВСЕ НАСТРОЙКИ НА ЗАВОДСКИЕ?",
               ui::MessageBoxKind::OkCancel);
    // The callback receives true for a cancelled box, so the reset runs on false.
    box->onResult([this](bool cancelled) {
        if (!cancelled)
            resetUserSettings(m_controller);
    });
    m_app->push(std::move(box));
}

} // namespace screens
