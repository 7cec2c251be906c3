#include "screens/WeatherCurveDialog.h"

#include "screens/SettingsRows.h"
#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/RepeatButton.h"
#include "ui/ValueTile.h"

#include <memory>

namespace screens {

namespace {

using U = settings::UserSettings;

constexpr std::int32_t kCurveTileNormal = 282;
constexpr std::int32_t kCurveTileSelected = 281;
constexpr std::int32_t kCaptionSize = 12;
// The narrow tiles leave little room beside the value box: the caption starts closer to the edge so that
// "T ВОДЫ1" and "T ВОДЫ2" stay readable.
constexpr std::int32_t kCaptionMargin = 4;

struct TilePlace {
    std::int32_t left;
    std::int32_t top;
    std::string_view caption;
};
constexpr std::array<TilePlace, 4> kTilePlaces = {{
    {10, 76, "T ВОДЫ1"},
    {133, 76, "T УЛИЦЫ"},
    {10, 121, "T ВОДЫ2"},
    {133, 121, "T УЛИЦЫ"},
}};

} // namespace

CurveBinding curveBinding(CurveKind kind, int valve) {
    const bool second = valve == 2;
    switch (kind) {
    case CurveKind::ValveRadiators:
        return second ? CurveBinding{&U::VLV2_WATL_CH,
                                     &U::VLV2_AIRL_CH,
                                     &U::VLV2_WATH_CH,
                                     &U::VLV2_AIRH_CH,
                                     &U::VLV2_USEWH,
                                     90,
                                     20}
                      : CurveBinding{&U::VLV1_WATL_CH,
                                     &U::VLV1_AIRL_CH,
                                     &U::VLV1_WATH_CH,
                                     &U::VLV1_AIRH_CH,
                                     &U::VLV1_USEWH,
                                     90,
                                     20};
    case CurveKind::ValveFloor:
        return second ? CurveBinding{&U::VLV2_WATL_FL,
                                     &U::VLV2_AIRL_FL,
                                     &U::VLV2_WATH_FL,
                                     &U::VLV2_AIRH_FL,
                                     &U::VLV2_USEWH,
                                     60,
                                     20}
                      : CurveBinding{&U::VLV1_WATL_FL,
                                     &U::VLV1_AIRL_FL,
                                     &U::VLV1_WATH_FL,
                                     &U::VLV1_AIRH_FL,
                                     &U::VLV1_USEWH,
                                     60,
                                     20};
    case CurveKind::Boiler:
        break;
    }
    return {&U::WHETH_WAT_LOW, &U::WHETH_AIR_LOW, &U::WHETH_WAT, &U::WHETH_AIR, &U::USE_WHETHER, 90, 60};
}

WeatherCurveDialog::WeatherCurveDialog(ui::AppWindow* app, runtime::AppContext& ctx, CurveKind kind,
                                       int valve)
    : Dialog(app), m_ctx(ctx), m_binding(curveBinding(kind, valve)) {
    bool enabled = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        m_values = {user.*m_binding.water1, user.*m_binding.outdoor1, user.*m_binding.water2,
                    user.*m_binding.outdoor2};
        enabled = user.*m_binding.enable != 0;
    }
    addTitle("ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ", 25);
    m_checkBox = adopt(std::make_unique<ui::ToggleButton>(this));
    m_checkBox->setBitmaps(10, 30, kCheckBoxUnchecked, kCheckBoxChecked);
    m_checkBox->setChecked(enabled, ui::Redraw::No);
    m_checkCaption = adopt(std::make_unique<ui::Label>(this));
    m_checkCaption->setup(56, 35, 0, 0, kCheckCaptionPlate, "ИСПОЛЬЗОВАТЬ");
    m_checkCaption->setFont(11, ui::FontWeight::Bold);
    m_checkCaption->setFormat(ui::kTextWordWrap);
    m_checkCaption->setMargins(7, 4, 5, 7);
    m_checkCaption->setHandler(this, &Dialog::onCaption);
    for (std::size_t i = 0; i < kTilePlaces.size(); ++i) {
        const TilePlace& p = kTilePlaces[i];
        m_tiles[i] = addSettingTile(*this, &WeatherCurveDialog::onControl, p.left, p.top, kCurveTileNormal,
                                    kCurveTileSelected, p.caption, kCaptionSize,
                                    static_cast<int>(ui::ValueKind::Celsius));
        m_tiles[i]->setMargins(kCaptionMargin, 0, 0, 0);
        m_tiles[i]->setValue(m_values[i], ui::Redraw::No);
    }
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 47, kPlusNormal, kPlusPressed);
    m_plus->setHandler(this, &WeatherCurveDialog::onControl);
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 110, kMinusNormal, kMinusPressed);
    m_minus->setHandler(this, &WeatherCurveDialog::onControl);
    addOkCancel(&WeatherCurveDialog::onControl);
}

void WeatherCurveDialog::step(std::int32_t delta) {
    std::size_t selected = m_tiles.size();
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i]->checked())
            selected = i;
    if (selected == m_tiles.size())
        return;
    auto& v = m_values;
    // Both points stay ordered: the warm end lower in water and higher outdoors than the cold end.
    std::int32_t lower = 0, upper = 0;
    switch (selected) {
    case Water1:
        lower = kLowestWater1;
        upper = v[Water2] - 1;
        break;
    case Outdoor1:
        lower = v[Outdoor2] + 1;
        upper = kHighestOutdoor1;
        break;
    case Water2:
        lower = std::max(v[Water1] + 1, m_binding.lowestWater2);
        upper = m_binding.upperWater;
        break;
    default:
        lower = kLowestOutdoor2;
        upper = v[Outdoor1] - 1;
        break;
    }
    std::int32_t& value = v[selected];
    if ((delta > 0 && value >= upper) || (delta < 0 && value <= lower))
        return;
    value += delta;
    m_tiles[selected]->setValue(value, ui::Redraw::Yes);
}

bool WeatherCurveDialog::store() {
    runtime::PlantLockGuard lock(m_ctx);
    auto& user = m_ctx.settings.user;
    const CurveBinding& b = m_binding;
    const std::int32_t enable = m_checkBox->checked() ? 1 : 0;
    if (user.*b.water1 == m_values[Water1] && user.*b.outdoor1 == m_values[Outdoor1] &&
        user.*b.water2 == m_values[Water2] && user.*b.outdoor2 == m_values[Outdoor2] &&
        user.*b.enable == enable)
        return false;
    user.*b.water1 = m_values[Water1];
    user.*b.outdoor1 = m_values[Outdoor1];
    user.*b.water2 = m_values[Water2];
    user.*b.outdoor2 = m_values[Outdoor2];
    user.*b.enable = enable;
    m_ctx.saveUserSettings();
    return true;
}

void WeatherCurveDialog::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<WeatherCurveDialog*>(receiver);
    if (control == self->m_plus) {
        self->step(1);
    } else if (control == self->m_minus) {
        self->step(-1);
    } else if (control == self->m_ok) {
        const int stored = self->store() ? 1 : 0;
        ui::Widget* resultReceiver = self->m_resultReceiver;
        const ResultHandler handler = self->m_resultHandler;
        if (self->m_app)
            self->m_app->popScreen();
        if (resultReceiver && handler)
            handler(resultReceiver, stored);
        delete self;
    } else if (control == self->m_cancel) {
        self->close();
    } else {
        for (ui::ValueTile* t : self->m_tiles)
            if (control == t)
                selectOnly(t, self->m_tiles);
    }
}

} // namespace screens
