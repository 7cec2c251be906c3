/*
 * Edits the boiler's operating mode on private copies of the settings. The constructor copies them
 * under the lock, the option rows work on the m_...Value members, and layOut() rearranges the rows
 * whenever the burn mode changes. Nothing reaches the shared settings until "ОК" runs store(), so
 * "ОТМЕНА" just closes.
 */
#include "screens/OperatingModeDialog.h"

#include "control/BurnModeChange.h"
#include "control/Controller.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

#include <array>
#include <string_view>

namespace screens {

namespace {

constexpr std::int32_t kAutomatic = 0;
// In these tables the position of a text is the value stored in the settings, so reordering one
// changes the meaning of saved values.
constexpr std::array<std::string_view, 3> kBurnModes = {"АВТОМАТ", "ПОЛУАВТОМАТ", "РУЧНОЙ"};
constexpr std::array<std::string_view, 3> kFuels = {"УГОЛЬ Б.О.", "УГОЛЬ Д.О.", "ПЕЛЛЕТЫ"};
constexpr std::array<std::string_view, 4> kHeatModes = {"ОТОПЛЕНИЕ", "ПРИОРИТЕТ ГВС", "ПАРАЛЛЕЛЬНЫЕ НАСОСЫ",
                                                        "ГВС"};
constexpr std::int32_t kLeftArrowX = 20;
constexpr std::int32_t kPlateX = 66;
constexpr std::int32_t kRightArrowX = 263;
constexpr std::int32_t kOptionFont = 13;

// Replaces a value that has no text in the table by 0, the first option: with the three fuels, 2
// stays 2, while 3 and -1 become 0. The array serves only to supply N.
template <std::size_t N>
std::int32_t inRange(std::int32_t value, const std::array<std::string_view, N>&) {
    return value >= 0 && value < std::int32_t(N) ? value : 0;
}

} // namespace

OperatingModeDialog::OperatingModeDialog(ui::AppWindow* app, control::Controller& controller)
    : Dialog(app), m_controller(controller) {
    bool separator = false;
    {
        runtime::PlantLockGuard lock(m_controller.ctx);
        const auto& user = m_controller.ctx.settings.user;
        m_burnModeValue = inRange(user.BURN_MODE, kBurnModes);
        m_fuelValue = inRange(user.FUEL, kFuels);
        m_heatModeValue = inRange(user.HEAT_MODE, kHeatModes);
        separator = user.USE_HYDROSEP != 0;
    }
    addTitle("РЕЖИМ РАБОТЫ КОТЛА", 20);
    m_burnMode.build(
        *this, m_burnModeValue,
        [this] {
            layOut();
            invalidate();
        },
        kBurnModes, kLeftArrowX, kPlateX, kOptionPlate, kRightArrowX, kRowTops[0], kOptionFont);
    m_fuel.build(*this, m_fuelValue, nullptr, kFuels, kLeftArrowX, kPlateX, kOptionPlate, kRightArrowX,
                 kRowTops[1], kOptionFont);
    m_heatMode.build(*this, m_heatModeValue, nullptr, kHeatModes, kLeftArrowX, kPlateX, kOptionPlate,
                     kRightArrowX, kRowTops[2], kOptionFont);
    addCheckBox(kLeftArrowX, kRowTops[3], separator, "ИСПОЛЬЗОВАТЬ\nГИДРОРАЗДЕЛИТЕЛЬ");
    addOkCancel(
        [this] {
            store();
            close();
        },
        [this] { close(); });
    m_burnMode.show(m_burnModeValue, ui::Redraw::No);
    m_fuel.show(m_fuelValue, ui::Redraw::No);
    m_heatMode.show(m_heatModeValue, ui::Redraw::No);
    // Comes last because it moves the rows and the check box, which must all exist by then.
    layOut();
}

void OperatingModeDialog::layOut() {
    const bool fuel = m_burnModeValue == kAutomatic;
    m_fuel.setVisible(fuel);
    // In automatic mode the heating row sits at 96 and the check box at 132; otherwise they move
    // up to 60 and 96.
    const std::int32_t heatTop = kRowTops[fuel ? 2 : 1];
    const std::int32_t boxTop = kRowTops[fuel ? 3 : 2];
    m_heatMode.moveTo(heatTop);
    m_checkBox->moveTo(m_checkBox->rect().left, boxTop);
    m_checkCaption->moveTo(m_checkCaption->rect().left, boxTop);
}

// Compares and writes in a single hold of the lock and saves at most once, only if something
// differs. A value corrected on opening counts as a difference: USE_HYDROSEP of 5 shows as checked
// and is rewritten as 1.
void OperatingModeDialog::store() {
    auto& ctx = m_controller.ctx;
    runtime::PlantLockGuard lock(ctx);
    auto& user = ctx.settings.user;
    const std::int32_t separator = m_checkBox->checked() ? 1 : 0;
    bool changed = control::storeBurnMode(m_controller, m_burnModeValue);
    // The fuel row is hidden in the other modes: what it shows there was never chosen.
    if (m_burnModeValue == kAutomatic && user.FUEL != m_fuelValue) {
        user.FUEL = m_fuelValue;
        changed = true;
    }
    if (user.HEAT_MODE != m_heatModeValue || user.USE_HYDROSEP != separator) {
        user.HEAT_MODE = m_heatModeValue;
        user.USE_HYDROSEP = separator;
        changed = true;
    }
    if (changed)
        ctx.saveUserSettings();
}

} // namespace screens
