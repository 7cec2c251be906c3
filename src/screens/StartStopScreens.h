#pragma once

#include "screens/Dialog.h"
#include "screens/PlantView.h"

namespace control {
class Controller;
}

namespace ui {
class Label;
class RepeatButton;
class ValueTile;
} // namespace ui

namespace screens {

class BoilerIllustration;

enum class StartStopScreen { None = 0, LightUp = 1, StopConfirmation = 2, SemiAutomatic = 3 };

// What "ПУСК/СТОП КОТЛА" opens, by burn mode. For a stopped boiler in automatic mode it also asks the
// control for the manual light-up in the same hold of plantLock as the look at burnState, so that a
// remote start in between cannot drop a burning boiler into the unregulated light-up state.
StartStopScreen beginStartStop(control::Controller& controller);

// The manual light-up of automatic mode (burnState 1): the owner runs the auger and the blower by hand and
// hands over to automatic once the fire burns. The control cycle leaves the fan and the auger alone in
// this state, so they are exactly what these buttons command.
class LightUpPanel final : public ui::Screen {
public:
    static constexpr std::int32_t kAugerRunTenths = 300;

    // Not owned; both outlive the panel.
    LightUpPanel(ui::AppWindow* app, control::Controller& controller);

    void onShow() override;
    // Follows the plant: the auger button turns off when its run has ended, the blower button follows the
    // fan, and the panel closes itself once the boiler has left the light-up state.
    void onRefresh() override;

    ui::ToggleButton& augerButton() const { return *m_auger; }
    ui::ToggleButton& fanButton() const { return *m_fan; }
    ui::Button& autoButton() const { return *m_auto; }
    ui::Button& cancelButton() const { return *m_cancel; }
    const BoilerIllustration& illustration() const { return *m_illustration; }

private:
    void toggleAuger();
    void toggleFan();
    // "АВТО": hands a proven fire to the regulators and closes.
    void handOver();
    void close();
    void takeView();

    control::Controller& m_controller;
    PlantView m_view;
    BoilerIllustration* m_illustration = nullptr;
    ui::ToggleButton* m_auger = nullptr;
    ui::ToggleButton* m_fan = nullptr;
    ui::Button* m_auto = nullptr;
    ui::Button* m_cancel = nullptr;
};

// "Вы действительно хотите остановить котел?" for a boiler that is not stopped, in automatic mode.
class StopConfirmation final : public Dialog {
public:
    StopConfirmation(ui::AppWindow* app, control::Controller& controller);

    ui::Button& okButton() const { return *m_ok; }
    ui::Button& cancelButton() const { return *m_cancel; }

private:
    control::Controller& m_controller;
};

// Semi-automatic mode: start or stop, the light-up fan speed SA_FAN_BUP, and fuel loading.
class SemiAutoStartStop final : public Dialog {
public:
    SemiAutoStartStop(ui::AppWindow* app, control::Controller& controller);

    ui::Button& startStopButton() const { return *m_startStop; }
    ui::ValueTile& fanTile() const { return *m_fanTile; }
    ui::RepeatButton& plusButton() const { return *m_plus; }
    ui::RepeatButton& minusButton() const { return *m_minus; }
    ui::Button& fuelButton() const { return *m_fuel; }
    ui::Button& okButton() const { return *m_ok; }
    ui::Button& cancelButton() const { return *m_cancel; }

private:
    void cancel();
    void startOrStop();
    // Asks for the loading and shows the notice whose "ОК" ends it.
    void loadFuel();
    void step(std::int32_t delta);
    // Writes user.cfg when the fan speed differs from the opening value.
    void saveIfChanged();

    control::Controller& m_controller;
    bool m_wasStopped = false;
    std::int32_t m_openingFan = 0;
    ui::Button* m_startStop = nullptr;
    ui::ValueTile* m_fanTile = nullptr;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
    ui::Button* m_fuel = nullptr;
};

} // namespace screens
