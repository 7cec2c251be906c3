/*
 * Shows the boiler's live state on one page and keeps it current with little drawing. A refresh of
 * BoilerPage goes to the temperature panel, the boiler illustration and the expansion indicator in
 * turn; the first two read the shared PlantView, and the indicator reads flags in the application
 * context. The connection icon is instead checked on the page's own timer. The panel and the
 * flue-gas label remember what was last shown and redraw on a change. Blinking runs on widget
 * timers, which the hide handlers stop.
 */
#include "screens/BoilerPage.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"

#include <utility>

namespace screens {

namespace {

constexpr std::int32_t kPanelPlate = 225;
constexpr std::int32_t kIllustration = 226;
constexpr std::int32_t kFluegasBox = 217;
constexpr std::int32_t kBarEmpty = 283;
constexpr std::int32_t kBarFull = 284;
constexpr std::int32_t kExpansionIcon = 239;
constexpr std::int32_t kMessageIcon = 241;
constexpr ui::Colour kHopperRed = 200;

// Ties a caption and its value box to the PlantState member shown there. Rectangles are relative
// to the panel's corner.
struct PanelItem {
    const char* caption;
    ui::Rect captionRect;
    ui::Rect valueRect;
    std::int32_t runtime::PlantState::*source;
};
// The position in this table is also the index into Texts::values.
const std::array<PanelItem, 4> kPanelItems{{
    {"t воды", {3, 3, 52, 19}, {3, 19, 51, 44}, &runtime::PlantState::waterTemp},
    {"t воздуха", {59, 3, 107, 19}, {59, 19, 107, 44}, &runtime::PlantState::roomTemp},
    {"t обратки", {3, 59, 52, 74}, {3, 75, 51, 100}, &runtime::PlantState::returnTemp},
    {"t улицы", {59, 59, 107, 74}, {59, 75, 107, 100}, &runtime::PlantState::outdoorTemp},
}};
constexpr ui::Rect kStateRect{1, 117, 63, 129};
constexpr ui::Rect kBarRect{63, 117, 110, 129};
constexpr ui::Font kCaptionFont{10, ui::FontWeight::Normal};
constexpr ui::Font kValueFont{16, ui::FontWeight::Bold};

// Gives an empty rectangle without an application or bitmap, so constructors can size themselves
// without checking first.
ui::Rect bitmapSize(ui::AppWindow* app, std::int32_t id) {
    const ui::Bitmap* b = app ? app->bitmap(id) : nullptr;
    return b ? b->bounds() : ui::Rect{};
}

} // namespace

TemperaturePanel::TemperaturePanel(ui::AppWindow* app, const PlantView& view)
    : Widget(app, 7, 45, bitmapSize(app, kPanelPlate).width(), bitmapSize(app, kPanelPlate).height()),
      m_view(view) {
    setBackground(kPanelPlate, ui::BackgroundMode::Keyed);
}

// Collects what would be drawn, not the raw readings, so a changed reading that gives the same
// text causes no redraw.
TemperaturePanel::Texts TemperaturePanel::current() const {
    Texts t;
    for (std::size_t i = 0; i < kPanelItems.size(); ++i)
        t.values[i] = panelTemperature(m_view.plant.*kPanelItems[i].source);
    t.state = combustionStateName(m_view);
    t.columns = powerBarColumns(powerBarPercent(m_view));
    return t;
}

void TemperaturePanel::drawValue(ui::Canvas& dc, int i, const std::string& text) const {
    dc.drawText(text, kPanelItems[std::size_t(i)].valueRect, kValueFont, ui::kBlack, ui::kTextCentreMiddle);
}

void TemperaturePanel::drawState(ui::Canvas& dc, std::string_view text) const {
    dc.drawText(text, kStateRect, kCaptionFont, ui::kBlack, ui::kTextCentreMiddle);
}

// Joins the left part of the full bar to the right part of the empty one at the same column. With
// 20 columns, full covers 0 to 20 and empty continues from 20 to its width. At 0 only the empty
// bar is drawn, and at full width only the full one.
void TemperaturePanel::drawBar(ui::Canvas& dc, std::int32_t columns) const {
    const ui::Bitmap* empty = m_app ? m_app->bitmap(kBarEmpty) : nullptr;
    const ui::Bitmap* full = m_app ? m_app->bitmap(kBarFull) : nullptr;
    if (!empty || !full)
        return;
    const std::int32_t h = empty->height();
    if (columns > 0)
        dc.blitKeyed(*full, {0, 0, columns, h}, kBarRect.topLeft());
    if (columns < empty->width())
        dc.blitKeyed(*empty, {columns, 0, empty->width(), h}, {kBarRect.left + columns, kBarRect.top});
}

void TemperaturePanel::paint(ui::Canvas& dc) {
    Widget::paint(dc);
    ui::CanvasSaver saved(dc);
    // The item rectangles are relative to the panel, so the origin moves to its corner after the
    // base class has painted; the saver undoes the shift.
    dc.translate(m_rect.left, m_rect.top);
    const Texts t = current();
    for (std::size_t i = 0; i < kPanelItems.size(); ++i) {
        dc.drawText(kPanelItems[i].caption, kPanelItems[i].captionRect, kCaptionFont, ui::kBlack,
                    ui::kTextCentreMiddle);
        drawValue(dc, int(i), t.values[i]);
    }
    drawState(dc, t.state);
    drawBar(dc, t.columns);
}

// The shift to r's corner lasts only for this call, so the drawing that follows still uses panel
// coordinates.
void TemperaturePanel::restore(ui::Canvas& dc, const ui::Rect& r) {
    ui::CanvasSaver saved(dc);
    dc.translate(r.left, r.top);
    paintBackground(dc, r);
}

void TemperaturePanel::onRefresh() {
    const Texts t = current();
    auto dc = beginDraw();
    // Without a context m_shown stays as it was, so the differences are still found at the next
    // refresh.
    if (!dc)
        return;
    for (std::size_t i = 0; i < kPanelItems.size(); ++i) {
        if (m_refreshed && t.values[i] == m_shown.values[i])
            continue;
        // The background goes back first, or the new text would lie on top of the old.
        restore(*dc, kPanelItems[i].valueRect);
        drawValue(*dc, int(i), t.values[i]);
    }
    if (!m_refreshed || t.state != m_shown.state) {
        restore(*dc, kStateRect);
        drawState(*dc, t.state);
    }
    if (!m_refreshed || t.columns != m_shown.columns) {
        restore(*dc, kBarRect);
        drawBar(*dc, t.columns);
    }
    endDraw(std::move(dc));
    m_shown = t;
    m_refreshed = true;
}

BoilerIllustration::BoilerIllustration(ui::AppWindow* app, const PlantView& view)
    : Widget(app, 132, 44, bitmapSize(app, kIllustration).width(), bitmapSize(app, kIllustration).height()),
      m_view(view) {
    setBackground(kIllustration, ui::BackgroundMode::Keyed);
    const auto dir = app ? app->programDirectory() : std::filesystem::path{};
    m_fan = std::make_unique<ui::Animation>(this);
    m_fan->load(dir / "fan.mbm", 78, 151, ui::AnimationMode::Direct);
    m_auger = std::make_unique<ui::Animation>(this);
    m_auger->load(dir / "worm.mbm", 76, 131, ui::AnimationMode::Direct);
    m_flame = std::make_unique<ui::Animation>(this);
    m_flame->load(dir / "fire.mbm", 15, 80, ui::AnimationMode::Composited);
    m_flame->setVisible(false, ui::Redraw::No);
    m_fluegas = std::make_unique<ui::ValueLabel>(this);
    // The label is given the address of the reading, not a copy, so the view must outlive it.
    m_fluegas->setup(13, 48, 0, 0, kFluegasBox, &m_view.plant.fluegasTemp);
    m_fluegas->setMode(ui::ValueLabelMode::Temperature);
    m_fluegas->setStyle(ui::style::kCentred);
    m_fluegasShown = m_view.plant.fluegasTemp;
    m_fluegasColourShown = fluegasColour(m_fluegasShown);
    m_fluegas->setTextColour(m_fluegasColourShown);
    m_hopper = std::make_unique<ui::Label>(this);
    m_hopper->setup(85, 30, 75, 30, 0, "БУНКЕР ОТКРЫТ!");
    // Two lines of 14 pixels overflow the 30-pixel box and lose the "!".
    m_hopper->setStyle(ui::style::kMessage.withColour(kHopperRed));
    m_hopper->setVisible(false, ui::Redraw::No);
    for (ui::Widget* w : std::initializer_list<ui::Widget*>{m_fan.get(), m_auger.get(), m_flame.get(),
                                                            m_fluegas.get(), m_hopper.get()})
        addChild(w);
}

BoilerIllustration::~BoilerIllustration() {
    // A timer left running would call into a destroyed widget.
    if (m_app)
        m_app->stopTimer(this);
}

// Runs on every refresh, not just on a change, so start and stop are called repeatedly on an
// animation already in that state.
void BoilerIllustration::updateAnimations() {
    if (m_view.plant.augerOn)
        m_auger->start();
    else
        m_auger->stop();
    if (m_view.plant.fanPower != 0)
        m_fan->start();
    else
        m_fan->stop();
}

// The flame runs only while visible: it is shown before it starts and stopped before it is hidden.
void BoilerIllustration::updateFlame() {
    if (flameShown(m_view)) {
        m_flame->setVisible(true);
        m_flame->start();
    } else {
        m_flame->stop();
        m_flame->setVisible(false);
    }
}

// Acts only when the hopper bit changes, so refreshes while it stays open do not restart the
// timer. The warning starts hidden and first appears on the first tick, 300 ms after the change is
// noticed; closing hides it at once in either phase.
void BoilerIllustration::updateHopper() {
    const bool open = (m_view.plant.boardStatus & runtime::kStatusHopperOpen) != 0;
    if (open && !m_blinking) {
        m_blinking = true;
        m_app->startTimer(this, kHopperBlinkMs);
    } else if (!open && m_blinking) {
        m_blinking = false;
        m_app->stopTimer(this);
        m_hopper->setVisible(false);
    }
}

void BoilerIllustration::onRefresh() {
    updateAnimations();
    updateFlame();
    const std::int32_t flue = m_view.plant.fluegasTemp;
    const ui::Colour colour = fluegasColour(flue);
    if (flue != m_fluegasShown || colour != m_fluegasColourShown) {
        m_fluegasShown = flue;
        m_fluegasColourShown = colour;
        m_fluegas->setTextColour(colour);
        // Drawing is enough to show the new number, because the label was set up with the
        // reading's address.
        m_fluegas->drawNow();
    }
    updateHopper();
}

void BoilerIllustration::onShow() {
    updateAnimations();
    updateFlame();
    // Brings the remembered value and colour up to date before the widget is shown, so the next
    // refresh does not draw the same thing again.
    m_fluegasShown = m_view.plant.fluegasTemp;
    m_fluegasColourShown = fluegasColour(m_fluegasShown);
    m_fluegas->setTextColour(m_fluegasColourShown);
    Widget::onShow();
}

void BoilerIllustration::onHide() {
    m_fan->stop();
    m_auger->stop();
    m_flame->stop();
    if (m_blinking && m_app)
        m_app->stopTimer(this);
    // Clearing the flag lets updateHopper start the blink again after the page returns if the
    // hopper is still open.
    m_blinking = false;
    m_hopper->setVisible(false, ui::Redraw::No);
    Widget::onHide();
}

void BoilerIllustration::onTimer() {
    m_hopper->setVisible(!m_hopper->visible());
}

ExpansionIndicator::ExpansionIndicator(ui::Widget* parent, runtime::AppContext& ctx)
    : Control(parent), m_ctx(ctx) {
    m_module = m_app ? m_app->bitmap(kExpansionIcon) : nullptr;
    m_message = m_app ? m_app->bitmap(kMessageIcon) : nullptr;
    setRect(
        ui::Rect::fromSize(102, 190, m_module ? m_module->width() : 0, m_module ? m_module->height() : 0));
}

// State 1 selects the envelope, and a true phase means blank, so the blink opens by erasing the
// module icon.
void ExpansionIndicator::startBlink() {
    m_blinking = true;
    m_state = 1;
    m_phase = true;
    m_counter = 0;
    setVisible(true, ui::Redraw::No);
    drawNow();
    m_app->startTimer(this, kBlinkMs);
}

void ExpansionIndicator::update(ui::Redraw redraw) {
    // Taken with an exchange: a request handled while the envelope blinks is kept for the next blink.
    if (m_ctx.gsmActivity.exchange(false)) {
        if (m_blinking)
            m_pending = true;
        else
            startBlink();
        return;
    }
    // Presence changes wait until the blink is over, so the envelope is not hidden halfway.
    if (m_blinking)
        return;
    if (m_ctx.expansionPresent.load()) {
        if (!visible() || m_state != 0) {
            m_state = 0;
            // Made visible without drawing, so that the icon is drawn once, and only if the caller
            // asked for it.
            setVisible(true, ui::Redraw::No);
            if (redraw == ui::Redraw::Yes)
                drawNow();
        }
    } else {
        setVisible(false, redraw);
    }
}

// Ticks 1 to 6 flip the phase: the envelope shows on 1, 3 and 5 and is blank on 2, 4 and 6. Tick 7
// ends the blink, 2100 ms after it began, and either starts the kept request's blink or draws the
// module icon. If the module is absent, the next update hides that icon.
void ExpansionIndicator::onTimer() {
    if (++m_counter > 6) {
        m_app->stopTimer(this);
        m_blinking = false;
        m_state = 0;
        if (std::exchange(m_pending, false)) {
            startBlink();
            return;
        }
    } else {
        m_phase = !m_phase;
    }
    drawNow();
}

void ExpansionIndicator::paint(ui::Canvas& dc) {
    // Icons are keyed: what lies behind is drawn first so a blink leaves nothing of the last look.
    drawBehind(dc);
    if (m_state == 1 && m_phase)
        return;
    const ui::Bitmap* icon = m_state == 1 ? m_message : m_module;
    if (icon)
        dc.blitKeyed(*icon, m_rect.topLeft());
}

void ExpansionIndicator::onHide() {
    if (m_blinking && m_app)
        m_app->stopTimer(this);
    m_blinking = false;
    // Returns to the module icon, so the page does not come back with a half-finished envelope.
    m_state = 0;
    Control::onHide();
}

BoilerPage::BoilerPage(ui::AppWindow* app, runtime::AppContext& ctx, const PlantView& view)
    : Screen(app), m_ctx(ctx), m_view(view) {
    const std::array<std::int32_t, 3> icons{kIconNoNetwork, kIconLocal, kIconRemote};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        // The page keeps plain pointers to its widgets; ownership passes to adopt. The icons stay
        // hidden until onShow picks one.
        m_icons[i] = adopt(std::make_unique<ui::Picture>(this));
        m_icons[i]->setBitmap(102, 215, icons[i]);
        m_icons[i]->setVisible(false, ui::Redraw::No);
    }
    m_expansion = adopt(std::make_unique<ExpansionIndicator>(this, ctx));
    m_illustration = adopt(std::make_unique<BoilerIllustration>(app, view));
    m_panel = adopt(std::make_unique<TemperaturePanel>(app, view));
}

// Relies on updateConnection leaving at most one icon visible. The array order must match the one
// used in the constructor.
std::int32_t BoilerPage::shownConnectionIcon() const {
    const std::array<std::int32_t, 3> icons{kIconNoNetwork, kIconLocal, kIconRemote};
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (m_icons[i]->visible())
            return icons[i];
    return 0;
}

void BoilerPage::updateConnection(ui::Redraw redraw) {
    const std::int32_t icon = connectionIcon(m_view, m_ctx.networkStatus.read());
    const std::array<std::int32_t, 3> icons{kIconNoNetwork, kIconLocal, kIconRemote};
    // Hidden first: the three share one place, so the one shown is drawn last.
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (icons[i] != icon)
            m_icons[i]->setVisible(false, redraw);
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (icons[i] == icon)
            m_icons[i]->setVisible(true, redraw);
}

void BoilerPage::onShow() {
    // The icon is chosen without drawing, before the base class shows the page; from then on the
    // timer checks it once a second.
    updateConnection(ui::Redraw::No);
    m_app->startTimer(this, kConnectionCheckMs);
    m_expansion->update(ui::Redraw::No);
    Screen::onShow();
}

void BoilerPage::onHide() {
    // Stops only the page's own timer; the indicator and the illustration stop their blink timers
    // in their own onHide.
    m_app->stopTimer(this);
    Screen::onHide();
}

void BoilerPage::onRefresh() {
    m_panel->onRefresh();
    m_illustration->onRefresh();
    m_expansion->update(ui::Redraw::Yes);
}

void BoilerPage::onTimer() {
    updateConnection(ui::Redraw::Yes);
}

} // namespace screens
