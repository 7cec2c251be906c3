#pragma once

#include "tool/ToolPage.h"
#include "tool/ToolWidgets.h"
#include "ui/widgets/Label.h"

#include <array>
#include <functional>
#include <string>

struct ifaddrs;

namespace tool {

// The text of one reading: "Вода 63", or "Вода --" for a failed sensor (0x4000 and up) or none yet.
std::string readingText(Reading r, std::optional<std::int16_t> value);

// The panel's Ethernet address for the diagnostics page: "Нет подключения!" when the interface is missing or
// down, "Получение IP..." while it is up without an IPv4 address, else the dotted address and a line break.
// An empty name takes the interface the panel takes (platform::defaultInterfaceName).
std::string ipAddressText(const std::string& interfaceName);
// The same from a given interface list.
std::string ipAddressText(const std::string& interfaceName, const ifaddrs* list);

// The board's raw inputs as the board sends them (no user corrections) and the output test.
class DiagnosticsPage : public ToolPage {
public:
    DiagnosticsPage(ToolSheet& sheet, ToolState& state, std::function<std::string()> ipText);

    void activate() override { boardChanged(); }
    void boardChanged() override;

    ui::Label* reading(Reading r) const { return m_readings[static_cast<std::size_t>(r)]; }
    // Fuse, overheat, external stop, hopper 1, hopper 2, phase.
    IndicatorBox* input(std::size_t i) const { return m_inputs[i]; }
    ui::Label* address() const { return m_address; }
    FlatButton* testButton() const { return m_test; }

private:
    // "Включить"/"Отключить": the output test on or off.
    void toggleOutputTest();
    std::function<std::string()> m_ipText;
    std::array<ui::Label*, kReadingCount> m_readings{};
    std::array<IndicatorBox*, 6> m_inputs{};
    ui::Label* m_address = nullptr;
    FlatButton* m_test = nullptr;
};

} // namespace tool
