#pragma once

#include "screens/PlantView.h"
#include "ui/widgets/Animation.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Picture.h"
#include "ui/widgets/Screen.h"

#include <array>
#include <memory>
#include <string>

namespace screens {

// A pump: not in use, in use but still, or running (an animation).
class PumpIndicator final : public ui::Control {
public:
    PumpIndicator(ui::Widget* parent, std::int32_t left, std::int32_t top);

    void setLook(PumpLook look, ui::Redraw redraw);
    PumpLook look() const { return m_look; }
    const ui::Animation& animation() const { return *m_running; }

    void paint(ui::Canvas& dc) override;
    void onShow() override;
    void onHide() override;

private:
    const ui::Bitmap* m_notUsed = nullptr;
    const ui::Bitmap* m_idle = nullptr;
    std::unique_ptr<ui::Animation> m_running;
    PumpLook m_look = PumpLook::NotUsed;
};

// Page 1: the pumps, the mixing valves and their temperatures.
class PumpsPage final : public ui::Screen {
public:
    // view: not owned; the main screen's copy.
    PumpsPage(ui::AppWindow* app, const PlantView& view);
    ~PumpsPage() override;

    void onShow() override;
    void onRefresh() override;

    const PumpIndicator& pump(int row) const { return *m_pumps[std::size_t(row)]; }
    const ui::StateImage& valve(int which) const { return which == 0 ? *m_valve1 : *m_valve2; }
    bool secondValveShown() const { return m_valve2->parent() == this; }

private:
    void updateStates(ui::Redraw redraw);
    void pointSources();
    void addSecondValve();

    const PlantView& m_view;
    std::array<PumpIndicator*, 3> m_pumps{};
    std::array<ui::ValueLabel*, 5> m_temps{}; // rows 1, 2, 3, 4 and 6
    ui::StateImage* m_valve1 = nullptr;
    // Row 5 exists only on two-valve boards; owned here until it joins the page.
    std::unique_ptr<ui::Label> m_caption2Owned;
    std::unique_ptr<ui::StateImage> m_valve2Owned;
    std::unique_ptr<ui::ValueLabel> m_temp2Owned;
    ui::StateImage* m_valve2 = nullptr;
    ui::ValueLabel* m_temp2 = nullptr;
    std::array<std::string, 6> m_tempsShown; // empty: not drawn since the page was shown
};

} // namespace screens
