#pragma once

#include "client/LanClient.h"
#include "protocol/History.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace client {

// Reads the panel's history from where request points to its newest sample, page by page (a day is a few
// hundred replies). Stops at an empty page or after maxSamples; empty with error set when the panel did not
// answer, answered with an error or sent a malformed page.
std::optional<std::vector<protocol::HistorySample>>
readHistory(LanClient& client, protocol::HistoryRequest request, std::size_t maxSamples,
            LanClient::Timeout timeout, std::string& error);

// The panel's local time of a sample as ISO 8601 without an offset ("2024-01-31T06:05:00").
std::string historyLocalTime(const protocol::HistorySample& s);
// "YYYY-MM-DDTHH:MM[:SS]" (or a blank for the T) as seconds since 1970 of that local time.
std::optional<std::int64_t> parseLocalTime(const std::string& text);

std::string historyCsvHeader();
std::string historyCsvRow(const protocol::HistorySample& s);
std::string historyTextRow(const protocol::HistorySample& s);
// The whole answer of `tevoctl --json history`: schema_version and the samples.
std::string historyJson(const std::vector<protocol::HistorySample>& samples);

} // namespace client
