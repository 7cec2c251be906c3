#pragma once

#include <array>
#include <string_view>

namespace protocol {

// The panel's text of each fault and warning bit (bit i, as PlantState holds them), the way its alarm screen
// shows them; the clients name the bits of a status report with the same words.
extern const std::array<std::string_view, 9> kFaultTexts;
extern const std::array<std::string_view, 9> kWarningTexts;

} // namespace protocol
