/*
 * Edits a heating curve, for the boiler or either valve, as two points and an on/off switch.
 * curveBinding() picks the five settings, the constructor copies them under the lock and lays
 * widgets over the copies, and the base class handles stepping, limits and "ОТМЕНА". confirm()
 * adds the report to the opener, which a cancelled dialog never sends.
 */
#include "screens/WeatherCurveDialog.h"

#include "ui/widgets/ValueTile.h"

namespace screens {

namespace {

using U = settings::UserSettings;

constexpr std::int32_t kCurveTileNormal = 282;
constexpr std::int32_t kCurveTileSelected = 281;
// The narrow tiles leave little room beside the value box: the caption starts closer to the edge so that
// "T ВОДЫ1" and "T ВОДЫ2" stay readable.
constexpr ui::TextStyle kCaptionStyle = ui::style::kSettingCaption.withMargins({4, 0, 0, 0});

struct TilePlace {
    std::int32_t left;
    std::int32_t top;
    std::string_view caption;
};
// In the order of Point, which is also the order of the bound copies. Both outdoor captions read
// the same, so only position tells the points apart.
constexpr std::array<TilePlace, 4> kTilePlaces = {{
    {10, 76, "T ВОДЫ1"},
    {133, 76, "T УЛИЦЫ"},
    {10, 121, "T ВОДЫ2"},
    {133, 121, "T УЛИЦЫ"},
}};

} // namespace

// A valve keeps separate points for radiators and floor heating but has one switch for both, so
// turning either curve on or off affects the other.
CurveBinding curveBinding(CurveKind kind, int valve) {
    const bool second = valve == 2;
    switch (kind) {
    case CurveKind::ValveRadiators:
        return second ? CurveBinding{&U::VLV2_WATL_CH, &U::VLV2_AIRL_CH, &U::VLV2_WATH_CH, &U::VLV2_AIRH_CH,
                                     &U::VLV2_USEWH}
                      : CurveBinding{&U::VLV1_WATL_CH, &U::VLV1_AIRL_CH, &U::VLV1_WATH_CH, &U::VLV1_AIRH_CH,
                                     &U::VLV1_USEWH};
    case CurveKind::ValveFloor:
        return second ? CurveBinding{&U::VLV2_WATL_FL, &U::VLV2_AIRL_FL, &U::VLV2_WATH_FL, &U::VLV2_AIRH_FL,
                                     &U::VLV2_USEWH}
                      : CurveBinding{&U::VLV1_WATL_FL, &U::VLV1_AIRL_FL, &U::VLV1_WATH_FL, &U::VLV1_AIRH_FL,
                                     &U::VLV1_USEWH};
    case CurveKind::Boiler:
        break;
    }
    return {&U::WHETH_WAT_LOW, &U::WHETH_AIR_LOW, &U::WHETH_WAT, &U::WHETH_AIR, &U::USE_WHETHER};
}

WeatherCurveDialog::WeatherCurveDialog(ui::AppWindow* app, runtime::AppContext& ctx, CurveKind kind,
                                       int valve)
    : TileDialog(app, ctx, StorePolicy::OnChange) {
    const CurveBinding b = curveBinding(kind, valve);
    std::array<std::size_t, 4> points{};
    std::size_t enable = 0;
    {
        runtime::PlantLockGuard lock(m_ctx);
        // Braced initialisers run left to right, so points[i] is the copy behind tile i.
        points = {bind(b.water1), bind(b.outdoor1), bind(b.water2), bind(b.outdoor2)};
        enable = bind(b.enable);
    }
    addTitle("ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ", 25);
    // Bound to its copy, so a tap changes the copy directly and store() needs no extra step.
    addCheckBox(enable, 10, 30, 56, 35, kCheckCaptionPlate, "ИСПОЛЬЗОВАТЬ", copy(enable) != 0);
    for (std::size_t i = 0; i < kTilePlaces.size(); ++i) {
        const TilePlace& p = kTilePlaces[i];
        addTile(points[i], {p.caption, ui::ValueKind::Celsius, p.left, p.top, kCurveTileNormal,
                            kCurveTileSelected, kCaptionStyle});
    }
    addPlusMinus();
    addButtons();
}

std::array<std::int32_t, 4> WeatherCurveDialog::values() const {
    return {tileValue(Water1), tileValue(Outdoor1), tileValue(Water2), tileValue(Outdoor2)};
}

// The opener is told last, when the settings are already written and it can read the switch back
// from memory.
void WeatherCurveDialog::confirm() {
    const bool stored = store();
    close();
    if (m_onResult)
        m_onResult(stored);
}

} // namespace screens
