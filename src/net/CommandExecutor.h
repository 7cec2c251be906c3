#pragma once

#include "control/Controller.h"
#include "protocol/Messages.h"
#include "records/FuelRecords.h"
#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"
#include "settings/SettingsRules.h"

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
    // fuel: not owned; outlives the executor. Without it the fuel commands answer NO_SUCH_COMMAND. Set
    // before the network thread starts.
    void setFuelRecords(records::FuelRecords* fuel) { m_fuel = fuel; }

    protocol::CommandResult execute(std::uint16_t code, std::span<const std::uint8_t> args,
                                    ReplyBuffer* reply);

    // One command that sets user keys, as the executor's table holds it.
    struct Setter;

    // history: not owned, outlives the executor; null (the default) leaves the history command unknown.
    void setHistory(const records::HistoryRecorder* history) { m_history = history; }

private:
    using Result = protocol::CommandResult;
    // Caller holds plantLock. Stores every key of draft's that keys name into the settings and saves them
    // when any of them differs.
    bool storeAndSave(const settings::UserSettings& draft, std::span<const settings::KeyRef> keys);

    Result getInfo(ReplyBuffer* reply);
    Result getStatus(ReplyBuffer* reply);
    Result setKeys(const Setter& setter, std::span<const std::uint8_t> a);
    Result setClock(std::span<const std::uint8_t> a);
    Result setValve(std::span<const std::uint8_t> a);
    Result getSchedule(ReplyBuffer* reply);
    Result setSchedule(std::span<const std::uint8_t> a);
    Result startStop(std::span<const std::uint8_t> a);
    Result getProtocol(ReplyBuffer* reply);
    Result getFuel(ReplyBuffer* reply);
    Result recordRefill(std::span<const std::uint8_t> a, ReplyBuffer* reply);

    Result readHistory(std::span<const std::uint8_t> a, ReplyBuffer* reply);

    runtime::AppContext& m_ctx;
    control::Controller& m_controller;
    records::FuelRecords* m_fuel = nullptr;
    const records::HistoryRecorder* m_history = nullptr;
};

} // namespace net
