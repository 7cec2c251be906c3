#pragma once

#include "control/Controller.h"
#include "runtime/AppContext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace expansion {

// Hands a start or stop to the combustion state machine; answers whether it was accepted.
using StateRequester = std::function<bool(control::StateRequest)>;

// What handling one request came to.
struct RequestOutcome {
    // A request the panel knows, well formed: it is answered and counts for the module's presence.
    bool valid = false;
    // It reported or changed something: the indicator blinks and the notification sounds.
    bool activity = false;
    // The answer's bytes without the checksum.
    std::array<std::uint8_t, 8> answer{};
    std::size_t answerSize = 0;

    std::span<const std::uint8_t> answerData() const { return {answer.data(), answerSize}; }
};

// Handles one request (type byte and data, checksum removed) against the panel: reads the plant state and
// the settings under plantLock, so an answer never carries a value half written by the control thread, and
// makes every change of a change request, and its save, under one hold of plantLock. A change request that
// lacks a data byte for one of its flags is not valid and changes nothing.
RequestOutcome handleRequest(runtime::AppContext& ctx, const StateRequester& requestState,
                             std::span<const std::uint8_t> message);

} // namespace expansion
