#pragma once

#include "runtime/AppContext.h"
#include "screens/PlantView.h"
#include "ui/widgets/Animation.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Picture.h"
#include "ui/widgets/Screen.h"

#include <array>
#include <memory>
#include <string>

namespace screens {

// The four main temperatures, the combustion state and the power bar, on plate 225.
class TemperaturePanel final : public ui::Widget {
public:
    // view: not owned; the main screen's copy, updated before every refresh.
    TemperaturePanel(ui::AppWindow* app, const PlantView& view);

    void paint(ui::Canvas& dc) override;
    // Redraws, through its own context, only the values, state name and bar that changed.
    void onRefresh() override;

private:
    struct Texts {
        std::array<std::string, 4> values;
        std::string_view state;
        std::int32_t columns = 0;
    };
    Texts current() const;
    void drawValue(ui::Canvas& dc, int i, const std::string& text) const;
    void drawState(ui::Canvas& dc, std::string_view text) const;
    void drawBar(ui::Canvas& dc, std::int32_t columns) const;
    // Restores what lies behind r (own coordinates) before it is drawn again.
    void restore(ui::Canvas& dc, const ui::Rect& r);

    const PlantView& m_view;
    Texts m_shown;
    bool m_refreshed = false;
};

// The boiler drawing: fan, auger and flame animations, the flue-gas temperature and the hopper warning.
class BoilerIllustration final : public ui::Widget {
public:
    static constexpr std::int32_t kHopperBlinkMs = 300;

    // view: not owned, as for the panel.
    BoilerIllustration(ui::AppWindow* app, const PlantView& view);
    ~BoilerIllustration() override;

    void onRefresh() override;
    void onShow() override;
    void onHide() override;
    void onTimer() override;

    const ui::Animation& fan() const { return *m_fan; }
    const ui::Animation& auger() const { return *m_auger; }
    const ui::Animation& flame() const { return *m_flame; }
    const ui::ValueLabel& fluegas() const { return *m_fluegas; }
    const ui::Label& hopperWarning() const { return *m_hopper; }

private:
    void updateAnimations();
    void updateFlame();
    void updateHopper();

    const PlantView& m_view;
    std::unique_ptr<ui::Animation> m_fan;
    std::unique_ptr<ui::Animation> m_auger;
    std::unique_ptr<ui::Animation> m_flame;
    std::unique_ptr<ui::ValueLabel> m_fluegas;
    std::unique_ptr<ui::Label> m_hopper;
    ui::Colour m_fluegasColourShown = 0;
    std::int32_t m_fluegasShown = 0;
    bool m_blinking = false;
};

// The expansion module's icon: shown while the module talks to the panel, and blinking the message
// envelope three times when it has handled a request.
class ExpansionIndicator final : public ui::Control {
public:
    static constexpr std::int32_t kBlinkMs = 300;

    // ctx: not owned; its expansion flags are read on every update.
    ExpansionIndicator(ui::Widget* parent, runtime::AppContext& ctx);

    // Refresh and show.
    void update(ui::Redraw redraw);
    bool blinking() const { return m_blinking; }
    int state() const { return m_state; }

    void paint(ui::Canvas& dc) override;
    void onTimer() override;
    void onHide() override;

private:
    void startBlink();

    runtime::AppContext& m_ctx;
    const ui::Bitmap* m_module = nullptr;
    const ui::Bitmap* m_message = nullptr;
    int m_state = 0;
    bool m_phase = false;
    int m_counter = 0;
    bool m_blinking = false;
    bool m_pending = false; // a request handled during the blink: blink again after it
};

// Page 0: the boiler at a glance.
class BoilerPage final : public ui::Screen {
public:
    static constexpr std::int32_t kConnectionCheckMs = 1000;

    // ctx and view: not owned; both outlive the page.
    BoilerPage(ui::AppWindow* app, runtime::AppContext& ctx, const PlantView& view);

    void onShow() override;
    void onHide() override;
    void onRefresh() override;
    void onTimer() override;

    TemperaturePanel& panel() const { return *m_panel; }
    BoilerIllustration& illustration() const { return *m_illustration; }
    ExpansionIndicator& expansion() const { return *m_expansion; }
    // The connection icon shown (285..287), or 0.
    std::int32_t shownConnectionIcon() const;

private:
    void updateConnection(ui::Redraw redraw);

    runtime::AppContext& m_ctx;
    const PlantView& m_view;
    std::array<ui::Picture*, 3> m_icons{};
    ExpansionIndicator* m_expansion = nullptr;
    BoilerIllustration* m_illustration = nullptr;
    TemperaturePanel* m_panel = nullptr;
};

} // namespace screens
