#pragma once

#include "control/ControlState.h"
#include "protocol/StatusReport.h"
#include "runtime/AppContext.h"

#include <cstdint>

namespace net {

// The whole status report from the live state. The caller holds plantLock so that the report is one picture;
// the schedule switch is read under scheduleLock, taken after it.
protocol::StatusReport buildStatusReport(runtime::AppContext& ctx, const control::ControlState& control);

// The fault and warning words that state events announce, as one value (faults in the low half).
std::uint32_t stateWords(const runtime::PlantState& plant);

} // namespace net
