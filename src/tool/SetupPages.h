#pragma once

#include "settings/Settings.h"
#include "tool/ToolPage.h"
#include "tool/ToolWidgets.h"
#include "ui/widgets/Label.h"

#include <array>

namespace tool {

// SERIAL as six decimal digits, each with its own wrapping "+" and "-"; higher digits are not kept.
class SerialNumberPage : public ToolPage {
public:
    static constexpr int kDigits = 6;

    SerialNumberPage(ToolSheet& sheet, ToolState& state);
    void activate() override;
    void leave() override;

    FlatButton* plus(int digit) const { return m_plus[static_cast<std::size_t>(digit)]; }
    FlatButton* minus(int digit) const { return m_minus[static_cast<std::size_t>(digit)]; }
    ui::Label* signLabel() const { return m_sign; }
    // The number the page shows, sign included.
    std::int32_t number() const;

private:
    // up: 1 for "+", 9 for "-".
    void stepDigit(int digit, int up);
    void show();
    // The loader takes any integer: a negative serial keeps its sign (and so its Ethernet address), and
    // the digits edit its magnitude.
    bool m_negative = false;
    ui::Label* m_sign = nullptr;
    std::array<int, kDigits> m_digits{};
    std::array<ui::Label*, kDigits> m_labels{};
    std::array<FlatButton*, kDigits> m_plus{};
    std::array<FlatButton*, kDigits> m_minus{};
};

// The boiler size (its power model row) and the factory reset of every service setting.
class PowerModelPage : public ToolPage {
public:
    PowerModelPage(ToolSheet& sheet, ToolState& state);
    void activate() override;
    void leave() override;

    FlatTab* modelButton(std::size_t row) const { return m_models[row]; }
    FlatButton* resetButton() const { return m_reset; }
    const settings::ServiceSettings& working() const { return m_work; }

private:
    void askReset();
    // The factory settings, then the pressed power model's values over them.
    void resetToDefaults();
    void showPressed();

    settings::ServiceSettings m_work;
    std::array<FlatTab*, 5> m_models{};
    FlatButton* m_reset = nullptr;
};

class ExitPage : public ToolPage {
public:
    ExitPage(ToolSheet& sheet, ToolState& state);

    FlatButton* saveButton() const { return m_save; }
    FlatButton* discardButton() const { return m_discard; }

private:
    FlatButton* m_save = nullptr;
    FlatButton* m_discard = nullptr;
};

} // namespace tool
