/*
 * Shows the board's live values: a grid of readings, a column of input boxes, the panel's address
 * and a button for the output test. The constructor creates the widgets once with placeholder
 * texts; boardChanged() then fills them from the last frame held in ToolState, and activation
 * takes the same path. The address comes from a callback handed to the constructor, while the two
 * ipAddressText() functions turn an interface list into such a text. The test button only flips a
 * flag in ToolState.
 */
#include "tool/DiagnosticsPage.h"

#include "platform/NetworkAdapter.h"
#include "runtime/PlantState.h"
#include "tool/ToolSheet.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tool {
namespace {

// Indexed by the numeric value of Reading, so the order must follow that enum. An entry left out
// at the end would be a null pointer, which readingText() cannot turn into a string.
constexpr const char* kReadingNames[kReadingCount] = {
    "Газы", "Вода", "Воздух", "Улица", "Обратка", "Х.концы", "ЦО", "ГВС", "Клап1", "Клап2", "Кл.возд",
};

// bit is the position in the frame's status word. boardChanged() reads the first five through this
// table but tests the phase with its own literal 7, so a change to that bit has to be made in both
// places.
struct InputBox {
    const char* caption;
    std::uint8_t bit;
};

// The last one, the mains phase, exists on a 0x2200 board only and is ticked while its bit is clear.
constexpr InputBox kInputs[6] = {
    {"Предохранитель", 0}, {"Перегрев", 1}, {"Вн. отключение", 2},
    {"Бункер1", 3},        {"Бункер2", 4},  {"Фаза", 7},
};

} // namespace

std::string readingText(Reading r, std::optional<std::int16_t> value) {
    std::string text = kReadingNames[static_cast<std::size_t>(r)];
    // Negative values pass: -5 outdoors gives "Улица -5".
    if (!value || *value >= 0x4000)
        return text + " --";
    return text + " " + std::to_string(*value);
}

std::string ipAddressText(const std::string& interfaceName) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return "Нет подключения!";
    const std::string text = ipAddressText(interfaceName, list);
    ::freeifaddrs(list);
    return text;
}

std::string ipAddressText(const std::string& interfaceName, const ifaddrs* list) {
    // The panel's own rule: the tool must show the interface the panel serves on.
    const std::string chosen = interfaceName.empty() ? platform::defaultInterfaceName(list) : interfaceName;
    platform::AdapterState state;
    if (!platform::interfaceState(list, chosen, state) || !state.up)
        return "Нет подключения!";
    if (state.address == 0)
        return "Получение IP...";
    // The address is kept in network byte order; after ntohl the first octet is in the top byte,
    // so 0xC0A80114 prints as 192.168.1.20. The longest text, with line break and terminator,
    // takes 17 of the 24 bytes.
    const std::uint32_t v = ntohl(state.address);
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u\n", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

DiagnosticsPage::DiagnosticsPage(ToolSheet& sheet, ToolState& state, std::function<std::string()> ipText)
    : ToolPage(sheet, state), m_ipText(std::move(ipText)) {
    for (std::size_t i = 0; i < kReadingCount; ++i) {
        auto label = std::make_unique<ui::Label>(this);
        // Two columns, filled row by row: reading 5 has column 1 and row 2, so it lands at x 104,
        // y 42.
        label->setup(4 + static_cast<std::int32_t>(i % 2) * 100, 2 + static_cast<std::int32_t>(i / 2) * 20,
                     98, 19, 0, readingText(static_cast<Reading>(i), std::nullopt));
        label->setStyle(ui::style::kSmallCaption);
        m_readings[i] = add(std::move(label));
    }
    for (std::size_t i = 0; i < 6; ++i) {
        auto box = add(std::make_unique<IndicatorBox>(this));
        box->place(200, 2 + static_cast<std::int32_t>(i) * 20, 118, 19);
        box->setText(kInputs[i].caption);
        m_inputs[i] = box;
    }
    // Hidden until a frame tells which board variant is connected.
    m_inputs[5]->setVisible(false, ui::Redraw::No);
    auto address = std::make_unique<ui::Label>(this);
    address->setup(4, 128, 200, 36, 0, "");
    address->setStyle(ui::style::kSmallCaption);
    m_address = add(std::move(address));
    m_test = add(std::make_unique<FlatButton>(this));
    m_test->place(208, 150, 108, 40);
    m_test->setText("Включить");
    m_test->onClick([this] { toggleOutputTest(); });
}

void DiagnosticsPage::boardChanged() {
    const auto frame = m_state.received();
    if (!frame)
        return; // the texts stay as they were made: "Газы --" and so on
    for (std::size_t i = 0; i < kReadingCount; ++i)
        m_readings[i]->setText(readingText(static_cast<Reading>(i), frame->temps[i]));
    for (std::size_t i = 0; i < 5; ++i)
        m_inputs[i]->setChecked((frame->status >> kInputs[i].bit) & 1, ui::Redraw::No);
    const bool phase = frame->variant == runtime::kVariant2200;
    m_inputs[5]->setVisible(phase, ui::Redraw::No);
    // On a 0x2200 board status 0x00 ticks the box and 0x80 clears it; on other boards it is hidden
    // and stays unticked.
    m_inputs[5]->setChecked(phase && !((frame->status >> 7) & 1), ui::Redraw::No);
    if (m_ipText)
        m_address->setText(m_ipText());
    invalidate();
}

void DiagnosticsPage::toggleOutputTest() {
    const bool on = !m_state.outputTest();
    m_state.setOutputTest(on);
    // The caption names what the next press does, not the present state.
    m_test->setText(on ? "Отключить" : "Включить");
    invalidate();
}

} // namespace tool
