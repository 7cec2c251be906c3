/*
 * Shows the plant's pumps, mixing valves and temperatures on one page, reading everything from a
 * PlantView it only refers to. The constructor places the widgets; onShow brings looks and
 * temperature sources up to date without drawing, and onRefresh does the same with drawing. A pump
 * is a control that swaps two still bitmaps for a running animation. The second valve's row is
 * built at once but joins the page only when the board variant calls for it, so its widgets stay
 * with unique_ptr members and the destructor has to take them out of the page.
 */
#include "screens/PumpsPage.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"

namespace screens {

namespace {

constexpr std::int32_t kPumpNotUsed = 202;
constexpr std::int32_t kPumpIdle = 203;
constexpr std::int32_t kValveNotUsed = 204;
constexpr std::int32_t kValveUsed = 205;
constexpr std::int32_t kTempBox = 201;
constexpr std::int32_t kThermometer = 273;

// The page owns the label from here on. It starts without a source; the constructor sets one at
// its end, directly or through pointSources.
ui::ValueLabel* temperature(ui::Screen& page, std::int32_t left, std::int32_t top) {
    auto* l = page.adopt(std::make_unique<ui::ValueLabel>(&page));
    l->setup(left, top, 0, 0, kTempBox, nullptr);
    l->setMode(ui::ValueLabelMode::Temperature);
    l->setStyle(ui::style::kReading);
    return l;
}

void styleCaption(ui::Label& l, std::int32_t left, std::int32_t top, std::int32_t plate, const char* text) {
    l.setup(left, top, 0, 0, plate, text);
    l.setStyle(ui::style::kSmallCaption);
}

} // namespace

// The size comes from the not-in-use bitmap alone; without an app or that bitmap the control is 0
// by 0.
PumpIndicator::PumpIndicator(ui::Widget* parent, std::int32_t left, std::int32_t top) : Control(parent) {
    m_notUsed = m_app ? m_app->bitmap(kPumpNotUsed) : nullptr;
    m_idle = m_app ? m_app->bitmap(kPumpIdle) : nullptr;
    setRect(ui::Rect::fromSize(left, top, m_notUsed ? m_notUsed->width() : 0,
                               m_notUsed ? m_notUsed->height() : 0));
    m_running = std::make_unique<ui::Animation>(this);
    m_running->load(m_app ? m_app->programDirectory() / "pumpon.mbm" : std::filesystem::path{}, 0, 0,
                    ui::AnimationMode::Composited);
    addChild(m_running.get());
}

// The animation is started or stopped only when the look changes, so a refresh that repeats
// Running does not start it anew. Redraw::Yes draws even if the look stayed the same.
void PumpIndicator::setLook(PumpLook look, ui::Redraw redraw) {
    if (look != m_look) {
        if (look == PumpLook::Running)
            m_running->start();
        else if (m_look == PumpLook::Running)
            m_running->stop();
        // Set last, because the tests above need the old look: Running to Idle stops the
        // animation, Idle to NotUsed leaves it alone.
        m_look = look;
    }
    if (redraw == ui::Redraw::Yes)
        drawNow();
}

void PumpIndicator::paint(ui::Canvas& dc) {
    if (m_look == PumpLook::Running) {
        // The background goes down first, so that the previous frame does not show through the new
        // one.
        drawBehind(dc);
        Control::paint(dc); // the animation's current frame
        return;
    }
    if (const ui::Bitmap* b = m_look == PumpLook::Idle ? m_idle : m_notUsed)
        dc.blitKeyed(*b, m_rect.topLeft());
}

// Hiding stops the animation but leaves m_look as it was, so a pump still marked Running is
// restarted here; setLook would see no change and do nothing.
void PumpIndicator::onShow() {
    if (m_look == PumpLook::Running)
        m_running->start();
    Control::onShow();
}

void PumpIndicator::onHide() {
    m_running->stop();
    Control::onHide();
}

PumpsPage::PumpsPage(ui::AppWindow* app, const PlantView& view) : Screen(app), m_view(view) {
    const std::array<std::int32_t, 3> pumpTops{56, 97, 138};
    for (std::size_t i = 0; i < 3; ++i)
        m_pumps[i] = adopt(std::make_unique<PumpIndicator>(this, 24, pumpTops[i]));
    m_temps[0] = temperature(*this, 54, 61);
    m_temps[1] = temperature(*this, 54, 102);
    m_temps[2] = temperature(*this, 54, 143);
    styleCaption(*adopt(std::make_unique<ui::Label>(this)), 103, 56, 195, "ЦЕНТРАЛЬНОE ОТОПЛЕНИE");
    styleCaption(*adopt(std::make_unique<ui::Label>(this)), 103, 97, 197, "ГОРЯЧЕЕ ВОДОСНАБЖЕНИЕ");
    styleCaption(*adopt(std::make_unique<ui::Label>(this)), 103, 138, 199, "РЕЦИРКУЛЯЦИЯ");
    m_valve1 = adopt(std::make_unique<ui::StateImage>(this));
    m_valve1->setImages(184, 183, {kValveNotUsed, kValveUsed});
    m_temps[3] = temperature(*this, 210, 183);
    styleCaption(*adopt(std::make_unique<ui::Label>(this)), 103, 178, 275, "КЛАПАН №1");
    adopt(std::make_unique<ui::Picture>(this))->setBitmap(254, 178, kThermometer);
    m_temps[4] = temperature(*this, 276, 196);

    // The second valve's row is completed here but not adopted; addSecondValve joins it later. Its
    // temperature gets its source at once, since pointSources does not touch it.
    m_caption2Owned = std::make_unique<ui::Label>(this);
    styleCaption(*m_caption2Owned, 103, 204, 274, "КЛАПАН №2");
    m_valve2Owned = std::make_unique<ui::StateImage>(this);
    m_valve2Owned->setImages(184, 209, {kValveNotUsed, kValveUsed});
    m_valve2 = m_valve2Owned.get();
    m_temp2Owned = std::make_unique<ui::ValueLabel>(this);
    m_temp2Owned->setup(210, 209, 0, 0, kTempBox, &m_view.plant.valve2WaterTemp);
    m_temp2Owned->setMode(ui::ValueLabelMode::Temperature);
    m_temp2Owned->setStyle(ui::style::kReading);
    m_temp2 = m_temp2Owned.get();

    // Slots 1, 3 and 4 keep these sources for good; slots 0 and 2 depend on a setting and are left
    // to pointSources.
    m_temps[1]->setSource(&m_view.plant.dhwTemp);
    m_temps[3]->setSource(&m_view.plant.valve1WaterTemp);
    m_temps[4]->setSource(&m_view.plant.valveAirTemp);
    pointSources();
}

// This must happen in the destructor's body: the unique_ptr members are destroyed right after it
// and the Screen base last, when the widgets are already gone.
PumpsPage::~PumpsPage() {
    // Row 5 is deleted by its owners below whether or not it joined the page; take it out of the children
    // first so the screen does not delete it too.
    for (ui::Widget* w :
         std::initializer_list<ui::Widget*>{m_caption2Owned.get(), m_valve2Owned.get(), m_temp2Owned.get()})
        if (w && w->parent() == this)
            removeChild(w);
}

void PumpsPage::addSecondValve() {
    // Added once, however often the page is shown or refreshed.
    if (m_valve2->parent() == this)
        return;
    addChild(m_caption2Owned.get());
    addChild(m_valve2Owned.get());
    addChild(m_temp2Owned.get());
}

// waterTemp belongs to the first row, but moves to the third when the setting is 1. Running this
// on each show and refresh lets a changed setting take effect while the page is open.
void PumpsPage::pointSources() {
    const bool hydrosep = m_view.USE_HYDROSEP == 1;
    m_temps[0]->setSource(hydrosep ? &m_view.plant.heatingTemp : &m_view.plant.waterTemp);
    m_temps[2]->setSource(hydrosep ? &m_view.plant.waterTemp : &m_view.plant.returnTemp);
}

void PumpsPage::updateStates(ui::Redraw redraw) {
    m_pumps[0]->setLook(heatingPumpLook(m_view), redraw);
    m_pumps[1]->setLook(dhwPumpLook(m_view), redraw);
    m_pumps[2]->setLook(circPumpLook(m_view), redraw);
    // Modes 1 and 2 give state 1; any other value, such as 0 or 3, gives 0.
    auto used = [](std::int32_t mode) { return mode == 1 || mode == 2 ? 1u : 0u; };
    m_valve1->setState(used(m_view.VLV1_MODE), redraw);
    // On other boards the row is not on the page, so a redraw must not reach its image.
    if (twoValveBoard(m_view.plant.boardVariant))
        m_valve2->setState(used(m_view.VLV2_MODE), redraw);
}

void PumpsPage::onShow() {
    if (twoValveBoard(m_view.plant.boardVariant))
        addSecondValve();
    pointSources();
    updateStates(ui::Redraw::No);
    // Forgetting the drawn texts makes the next refresh draw each label whose text is not empty.
    m_tempsShown = {};
    Screen::onShow();
}

void PumpsPage::onRefresh() {
    // The first board frame may arrive while the page is shown.
    const bool secondValve = twoValveBoard(m_view.plant.boardVariant);
    if (secondValve && m_valve2->parent() != this) {
        addSecondValve();
        // The new temperature label is left out here: its slot 5 in m_tempsShown is still empty,
        // so the loop below draws it.
        m_caption2Owned->drawNow();
        m_valve2->drawNow();
    }
    updateStates(ui::Redraw::Yes);
    // Sources are set before the texts are read, so a label that changes source is compared by its
    // new value in this same refresh.
    pointSources();
    std::array<ui::ValueLabel*, 6> labels{m_temps[0], m_temps[1], m_temps[2],
                                          m_temps[3], m_temps[4], secondValve ? m_temp2 : nullptr};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i])
            continue;
        // The label's own box (201) covers its old text; only a changed value is drawn.
        std::string text = labels[i]->text();
        if (text == m_tempsShown[i])
            continue;
        m_tempsShown[i] = std::move(text);
        labels[i]->drawNow();
    }
}

} // namespace screens
