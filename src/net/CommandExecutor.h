#pragma once

#include "control/Controller.h"
#include "protocol/Messages.h"
#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace net {

// Where a command puts its reply data: at most protocol::maxReplyData bytes.
struct ReplyBuffer {
    std::span<std::uint8_t> data;
    std::size_t length = 0;
};

// Runs the numbered remote commands of a logged-in peer against the live panel. Used by the network thread
// only; every read and write of settings and the plant state happens under plantLock, of the programs under
// scheduleLock.
class CommandExecutor {
public:
    // ctx, controller: not owned; outlive the executor.
    CommandExecutor(runtime::AppContext& ctx, control::Controller& controller);

    // reply is null for a request that wants no reply; reading commands then do nothing. A setter stores and
    // saves only when a value differs, so a repeated command never writes the flash again.
    protocol::CommandResult execute(std::uint16_t code, std::span<const std::uint8_t> args,
                                    ReplyBuffer* reply);

    // history: not owned, outlives the executor; null (the default) leaves the history command unknown.
    void setHistory(const records::HistoryRecorder* history) { m_history = history; }

private:
    using Result = protocol::CommandResult;
    struct Store {
        std::int32_t* field;
        std::int32_t value;
    };
    // Caller holds plantLock. Stores every value and saves the user settings when any of them differs.
    bool storeAndSave(std::initializer_list<Store> stores);

    Result getInfo(ReplyBuffer* reply);
    Result getStatus(ReplyBuffer* reply);
    Result setPower(std::span<const std::uint8_t> a);
    Result setWaterTarget(std::span<const std::uint8_t> a);
    Result setAirTarget(std::span<const std::uint8_t> a);
    Result setFanLimits(std::span<const std::uint8_t> a);
    Result setWormCorr(std::span<const std::uint8_t> a);
    Result setAlerts(std::span<const std::uint8_t> a);
    Result setClock(std::span<const std::uint8_t> a);
    Result setWeather(std::span<const std::uint8_t> a);
    Result setValve(std::span<const std::uint8_t> a);
    Result setFuelMode(std::span<const std::uint8_t> a);
    Result setChimney(std::span<const std::uint8_t> a);
    Result setPumps(std::span<const std::uint8_t> a);
    Result setRecirc(std::span<const std::uint8_t> a);
    Result setExfan(std::span<const std::uint8_t> a);
    Result setSensorCorr(std::span<const std::uint8_t> a);
    Result getSchedule(ReplyBuffer* reply);
    Result setSchedule(std::span<const std::uint8_t> a);
    Result startStop(std::span<const std::uint8_t> a);
    Result getProtocol(ReplyBuffer* reply);
    Result readHistory(std::span<const std::uint8_t> a, ReplyBuffer* reply);

    runtime::AppContext& m_ctx;
    control::Controller& m_controller;
    const records::HistoryRecorder* m_history = nullptr;
};

} // namespace net
