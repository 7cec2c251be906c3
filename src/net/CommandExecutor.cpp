/*
 * Carries out one command, given as a code and its argument bytes, and fills the reply if there is
 * one. execute tries the setters table first, where a row describes the argument layout and
 * setKeys does the work, then the history code, the switch and the fuel commands. Both setKeys and
 * setValve write user settings the same way: under plantLock they copy the settings into a draft,
 * check it by the settings rules and let storeAndSave copy the named keys back. A read command
 * without a reply buffer still returns OK when it is otherwise valid.
 */
#include "net/CommandExecutor.h"

#include "net/StatusSnapshot.h"
#include "protocol/Bytes.h"
#include "protocol/Frame.h"
#include "protocol/FuelBlock.h"
#include "protocol/History.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"
#include "schedule/ThermostatFile.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace net {

using protocol::CommandCode;
using protocol::CommandResult;
using settings::UserSettings;

namespace {

std::int32_t u16(std::span<const std::uint8_t> a, std::size_t i) {
    return protocol::getU16(a, i);
}

// Copies no more than both the buffer and a reply frame can hold. Longer data is cut and the
// result is still true, so an encoder has to keep within the limit itself.
bool putReply(ReplyBuffer* reply, std::span<const std::uint8_t> data) {
    if (!reply)
        return true;
    const std::size_t n = std::min({data.size(), reply->data.size(), protocol::maxReplyData});
    std::copy_n(data.begin(), n, reply->data.begin());
    reply->length = n;
    return true;
}

// How a setter's argument travels, and whether it is a key's value, the fuel whose per-fuel keys the
// command sets, or the expansion module's phone-number permission (which lives in memory only).
enum class Arg { U8, S8, U16, Fuel, GsmPermission };

// Fuel and GsmPermission have no key. The unused places at the end of a row are value-initialized
// to U8 with an empty key, which is how setKeys tells them from real arguments.
struct SetterArg {
    Arg kind;
    std::string_view key = {};
};

std::size_t widthOf(Arg kind) {
    return kind == Arg::U16 ? 2 : 1;
}

} // namespace

// A setter: its arguments in wire order. Each key's value is checked by the settings rules as a whole, so
// that a pair rule sees both new values.
struct CommandExecutor::Setter {
    CommandCode code;
    // Five is the longest list in the table (SET_WEATHER, SET_RECIRC). setKeys sizes its key and
    // value arrays to the same number, so a longer row needs both changed.
    std::array<SetterArg, 5> args;
};

namespace {

using Setter = CommandExecutor::Setter;
// Within a row the order is the wire order, and Arg::Fuel has to stand before the per-fuel keys
// because setKeys applies the fuel to the keys after it. SET_FAN_LIMITS, for example, takes three
// bytes: the fuel, FAN_MIN and FAN_MAX.
constexpr Setter setters[] = {
    {CommandCode::SET_POWER, {{{Arg::U8, "POW_UST_MIN"}, {Arg::U8, "POW_UST"}}}},
    {CommandCode::SET_WATER_TARGET, {{{Arg::U16, "TWAT_UST"}}}},
    {CommandCode::SET_AIR_TARGET, {{{Arg::U16, "TAIR_UST"}}}},
    {CommandCode::SET_FAN_LIMITS, {{{Arg::Fuel}, {Arg::U8, "FAN_MIN"}, {Arg::U8, "FAN_MAX"}}}},
    {CommandCode::SET_WORM_CORR, {{{Arg::Fuel}, {Arg::S8, "WORM_CORR"}}}},
    {CommandCode::SET_ALERTS, {{{Arg::GsmPermission}, {Arg::U8, "USE_LTWATW"}, {Arg::U8, "LOW_TWATW"}}}},
    {CommandCode::SET_WEATHER,
     {{{Arg::U8, "USE_WHETHER"},
       {Arg::U8, "WHETH_WAT_LOW"},
       {Arg::S8, "WHETH_AIR_LOW"},
       {Arg::U8, "WHETH_WAT"},
       {Arg::S8, "WHETH_AIR"}}}},
    {CommandCode::SET_FUEL_MODE, {{{Arg::U8, "FUEL"}, {Arg::U8, "HEAT_MODE"}, {Arg::U8, "USE_HYDROSEP"}}}},
    {CommandCode::SET_CHIMNEY,
     {{{Arg::Fuel}, {Arg::S8, "KEEP_WORM_CORR"}, {Arg::U8, "CHIMN_TOFF"}, {Arg::U8, "CHIMN_TON"}}}},
    {CommandCode::SET_PUMPS,
     {{{Arg::U8, "PUMPS_IDLE_MODE"},
       {Arg::U8, "TPUMPS_ON"},
       {Arg::U8, "TPUMPS_ON_HSEP"},
       {Arg::U8, "TDHW_UST"}}}},
    {CommandCode::SET_RECIRC,
     {{{Arg::U8, "USE_RECIRC"},
       {Arg::U8, "TRECIRC_ON"},
       {Arg::U8, "TRECIRC_OFF"},
       {Arg::U8, "TRC_HSEP_ON"},
       {Arg::U8, "TRC_HSEP_OFF"}}}},
    {CommandCode::SET_EXFAN, {{{Arg::U8, "EXFAN_MODE"}, {Arg::U8, "EXFAN_UST"}}}},
    {CommandCode::SET_SENSOR_CORR,
     {{{Arg::S8, "TAIR_CORR"}, {Arg::S8, "TOAIR_CORR"}, {Arg::S8, "TVAIR_CORR"}}}},
};

const Setter* findSetter(std::uint16_t code) {
    for (const Setter& s : setters)
        if (static_cast<std::uint16_t>(s.code) == code)
            return &s;
    return nullptr;
}

// The SET_SCHEDULE period rules, program by program: hours in range, in order, and at most one period running
// past midnight, as the last one and ending no later than the day's first period begins.
bool programValid(const std::vector<protocol::SchedulePeriod>& periods) {
    // The earliest beginning so far, which bounds the end of a period past midnight. After 8 to
    // 12, a period 22 to 6 passes because 6 is not above 8, while 22 to 9 is refused. The start
    // value 24 sets no bound for a program whose first period wraps.
    std::int32_t low = 24;
    bool wrapped = false;
    std::int32_t previousEnd = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const auto& p = periods[i];
        // wrapped is still set from an earlier pass here, so any period after the one past
        // midnight is refused.
        if (p.begin > 23 || p.end > 24 || wrapped)
            return false;
        if (i > 0 && p.begin < previousEnd)
            return false;
        // Equal hours also count as running past midnight: 8 to 8 covers the whole day.
        if (p.begin >= p.end) {
            if (p.end > low)
                return false;
            wrapped = true;
        }
        // A set-point is checked only if its flag is set; setSchedule replaces an unused one that
        // is out of range.
        if ((p.flags & protocol::periodUseAir) && !schedule::periodAirRange().contains(p.air))
            return false;
        if ((p.flags & protocol::periodUseWater) && !schedule::periodWaterRange().contains(p.water))
            return false;
        low = std::min<std::int32_t>(low, p.begin);
        previousEnd = p.end;
    }
    return true;
}

} // namespace

CommandExecutor::CommandExecutor(runtime::AppContext& ctx, control::Controller& controller)
    : m_ctx(ctx), m_controller(controller) {}

CommandResult CommandExecutor::execute(std::uint16_t code, std::span<const std::uint8_t> a,
                                       ReplyBuffer* reply) {
    // Cleared before anything else, so a refused command or one without data leaves no old length
    // in the reply.
    if (reply)
        reply->length = 0;
    // A code found in the table never reaches the switch below, so a command must not be handled
    // in both.
    if (const Setter* setter = findSetter(code))
        return setKeys(*setter, a);
    if (code == protocol::historyReadCode)
        return readHistory(a, reply);
    switch (static_cast<CommandCode>(code)) {
    case CommandCode::GET_INFO:
        return getInfo(reply);
    case CommandCode::GET_STATUS:
        return getStatus(reply);
    case CommandCode::SET_CLOCK:
        return setClock(a);
    case CommandCode::SET_VALVE:
        return setValve(a);
    case CommandCode::GET_SCHEDULE:
        return getSchedule(reply);
    case CommandCode::SET_SCHEDULE:
        return setSchedule(a);
    case CommandCode::START_STOP:
        return startStop(a);
    case CommandCode::GET_PROTOCOL:
        return getProtocol(reply);
    default:
        break;
    }
    // Without a fuel record both codes fall through and are answered like unknown commands.
    if (code == protocol::GET_FUEL && m_fuel)
        return getFuel(reply);
    if (code == protocol::RECORD_REFILL && m_fuel)
        return recordRefill(a, reply);
    return Result::NO_SUCH_COMMAND;
}

// Copies only the named keys from the draft, so the caller must have checked the draft and must
// hold plantLock from making it until this returns. If all values equal the stored ones, there is
// neither a save nor a notice to the screens.
bool CommandExecutor::storeAndSave(const UserSettings& draft, std::span<const settings::KeyRef> keys) {
    bool changed = false;
    for (const settings::KeyRef& k : keys) {
        std::int32_t* field = settings::userField(m_ctx.settings.user, k.key, k.index);
        const std::int32_t value = *settings::userField(draft, k.key, k.index);
        if (*field != value) {
            *field = value;
            changed = true;
        }
    }
    if (changed) {
        // A failed write is not the peer's business: the values stay in memory and the next save writes them.
        (void)m_ctx.saveUserSettings();
        m_ctx.notifyUi();
    }
    return changed;
}

CommandResult CommandExecutor::getFuel(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
    putReply(reply, protocol::encodeFuelBlock(records::fuelBlockOf(m_fuel->report())));
    return Result::OK;
}

CommandResult CommandExecutor::recordRefill(std::span<const std::uint8_t> a, ReplyBuffer* reply) {
    const auto request = protocol::decodeRefillRequest(a);
    if (!request)
        return Result::REJECTED;
    // Zero grams is passed on as no amount, not as 0 kg; 12500 grams become 12.5 kg.
    std::optional<double> kg;
    if (request->gramsAdded != 0)
        kg = request->gramsAdded / 1000.0;
    const records::RefillResult done = m_fuel->refill(kg, request->full);
    if (!done.accepted)
        return Result::REJECTED;
    m_ctx.notifyUi();
    if (reply) {
        // The report is read after the refill, so the reply shows its effect. Whether this refill
        // calibrated is known only from its result and is added by hand.
        protocol::FuelBlock b = records::fuelBlockOf(m_fuel->report());
        b.calibratedNow = done.calibrated;
        putReply(reply, protocol::encodeFuelBlock(b));
    }
    return Result::OK;
}

CommandResult CommandExecutor::getInfo(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
    // Bytes 1 and 2 hold the power, 3 a constant, 4 the device type, and 5 and 6 the board variant
    // without its low four bits, so 0x123 is sent as 0x12. Byte 0 is not written and stays 0.
    std::array<std::uint8_t, 7> d{};
    {
        runtime::PlantLockGuard lock(m_ctx);
        protocol::putU16(d, 1, static_cast<std::uint32_t>(m_ctx.settings.service.POWER));
        protocol::putU16(d, 5, static_cast<std::uint32_t>(m_ctx.plant.boardVariant >> 4));
    }
    d[3] = 5;
    d[4] = protocol::deviceTypeCode;
    putReply(reply, d);
    return Result::OK;
}

CommandResult CommandExecutor::getStatus(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
    protocol::StatusReport r;
    {
        // The lock covers only the filling of the report, so its values belong to one moment;
        // encoding works on the local copy after the lock is released.
        runtime::PlantLockGuard lock(m_ctx);
        r = buildStatusReport(m_ctx, m_controller.st);
    }
    putReply(reply, protocol::encodeStatusReport(r));
    return Result::OK;
}

// Works in two passes over the row: the first adds up the expected size, the second decodes. The
// settings and the permission are touched only after the last check, so a refused command changes
// nothing.
CommandResult CommandExecutor::setKeys(const Setter& setter, std::span<const std::uint8_t> a) {
    std::size_t size = 0;
    for (const SetterArg& arg : setter.args)
        if (arg.kind == Arg::Fuel || arg.kind == Arg::GsmPermission || !arg.key.empty())
            size += widthOf(arg.kind);
    // The size must match exactly, which lets the second pass index the bytes without further
    // checks. SET_POWER expects 2 bytes, since its three unused places add nothing.
    if (a.size() != size)
        return Result::REJECTED;
    std::array<settings::KeyRef, 5> keys{};
    std::array<std::int32_t, 5> values{};
    std::size_t count = 0, at = 0, fuel = 0;
    std::optional<bool> gsm;
    for (const SetterArg& arg : setter.args) {
        switch (arg.kind) {
        case Arg::Fuel:
            // The fuel becomes the index for the userField lookups below, so it must be in range
            // before it is used.
            if (a[at] >= settings::fuelCount)
                return Result::REJECTED;
            fuel = a[at];
            break;
        case Arg::GsmPermission:
            if (a[at] > 1)
                return Result::REJECTED;
            // Only remembered for now: the settings sent with it may still be refused, and then
            // the permission must not change either.
            gsm = a[at] != 0;
            break;
        case Arg::U8:
        case Arg::S8:
        case Arg::U16:
            // An unused place has no byte on the wire, so continue skips the step that advances
            // the read position.
            if (arg.key.empty())
                continue;
            keys[count] = {arg.key, fuel};
            values[count++] = arg.kind == Arg::U8   ? a[at]
                              : arg.kind == Arg::S8 ? protocol::getS8(a, at)
                                                    : u16(a, at);
            break;
        }
        at += widthOf(arg.kind);
    }
    const std::span<const settings::KeyRef> written(keys.data(), count);
    // Held from copying the settings to storing the draft. If it were released in between, another
    // writer could change a setting after the rules had judged the old one.
    runtime::PlantLockGuard lock(m_ctx);
    UserSettings draft = m_ctx.settings.user;
    for (std::size_t i = 0; i < count; ++i)
        *settings::userField(draft, keys[i].key, keys[i].index) = values[i];
    if (!settings::writable(settings::Writer::Remote, written, draft, m_ctx.settings.service))
        return Result::REJECTED;
    // The phone-number permission lives in memory only; it never causes a save by itself.
    if (gsm)
        m_ctx.gsmNumbersAllowed.store(*gsm);
    storeAndSave(draft, written);
    return Result::OK;
}

// Takes six bytes: second, minute, hour, day, month and the year counted from 2000, so 24 means
// 2024. The weekday is not sent but worked out from the day count since 1970: 2000-01-01 is day
// 10957, and (10957 + 4) % 7 gives 6, a Saturday.
CommandResult CommandExecutor::setClock(std::span<const std::uint8_t> a) {
    if (a.size() != 6)
        return Result::REJECTED;
    platform::LocalDateTime t;
    t.second = a[0];
    t.minute = a[1];
    t.hour = a[2];
    t.day = a[3];
    t.month = a[4];
    t.year = 2000 + a[5];
    // An impossible date (31 February) is refused, never rolled over into the next month.
    if (!platform::isValidDateTime(t))
        return Result::REJECTED;
    // 1970-01-01 was a Thursday (weekday 4).
    t.weekday = static_cast<int>(((platform::daysFromCivil(t.year, t.month, t.day) + 4) % 7 + 7) % 7);
    // A clock that could not be set is reported with the same result as a bad argument.
    return m_ctx.clock().setLocalTime(t) ? Result::OK : Result::REJECTED;
}

// The first byte picks the valve, 0 or 1, and the rest is a block of fixed size. The valve's mode
// decides which of its fields are taken; those are then checked together and stored together.
CommandResult CommandExecutor::setValve(std::span<const std::uint8_t> a) {
    if (a.size() != 1 + protocol::valveBlockSize || a[0] > 1)
        return Result::REJECTED;
    const protocol::ValveBlock b = protocol::decodeValveBlock(a.subspan(1));
    const std::int32_t mode = b.mode;
    const bool inUse = mode != settings::valveModeNotUsed;
    const bool useWater = b.flags & protocol::valveUseWater;
    const bool useAir = b.flags & protocol::valveUseAir;
    const bool useCurve = b.flags & protocol::valveUseCurve;
    if (inUse && !settings::valveHasSource(mode, useWater, useAir, useCurve))
        return Result::REJECTED;
    // The curve excludes the fixed water target. Fields whose flag says they are unused are neither checked
    // nor stored, so they keep their stored values; a valve put out of use keeps everything but its mode.
    const bool storeWater = useWater && !useCurve;
    // Each mode has its own curve keys, FL for floor and CH for radiators. Only the set that
    // matches the mode is taken, so the other curve keeps its values.
    const bool floorCurve = useCurve && mode == settings::valveModeFloor;
    const bool radiatorCurve = useCurve && mode == settings::valveModeRadiators;
    struct Put {
        std::string_view key; // valve 1's
        bool take;
        std::int32_t value;
    };
    // The rows with take set are the keys this command writes. A floor valve using the curve and
    // the air target writes 12: the mode, three source flags, four curve points, the air target,
    // step, interval and opening time. A valve put out of use writes only its mode.
    const Put puts[] = {
        {"VLV1_MODE", true, mode},
        {"VLV1_USEWATER", inUse, storeWater ? 1 : 0},
        {"VLV1_USEAIR", inUse, useAir ? 1 : 0},
        {"VLV1_USEWH", inUse, useCurve ? 1 : 0},
        {"VLV1_WATL_FL", inUse && floorCurve, b.watlFl},
        {"VLV1_AIRL_FL", inUse && floorCurve, b.airlFl},
        {"VLV1_WATH_FL", inUse && floorCurve, b.wathFl},
        {"VLV1_AIRH_FL", inUse && floorCurve, b.airhFl},
        {"VLV1_WATL_CH", inUse && radiatorCurve, b.watlCh},
        {"VLV1_AIRL_CH", inUse && radiatorCurve, b.airlCh},
        {"VLV1_WATH_CH", inUse && radiatorCurve, b.wathCh},
        {"VLV1_AIRH_CH", inUse && radiatorCurve, b.airhCh},
        {"VLV1_WATER", inUse && storeWater, b.water},
        {"VLV1_AIR", inUse && useAir, b.air},
        {"VLV1_STEP", inUse, b.step},
        {"VLV1_INT", inUse, b.interval},
        {"VLV1_TOPEN", inUse, b.topen},
    };
    // The wire counts valves from 0 and the keys from 1; valveKey turns the names above into those
    // of the chosen valve.
    const int valve = a[0] + 1;
    // Holds the built key names for as long as keys is in use. A fixed array never moves its
    // strings, as a growing vector might.
    std::array<std::string, std::size(puts)> names;
    std::array<settings::KeyRef, std::size(puts)> keys{};
    std::size_t count = 0;
    for (const Put& p : puts)
        if (p.take) {
            names[count] = settings::valveKey(p.key, valve);
            keys[count] = {names[count]};
            ++count;
        }
    const std::span<const settings::KeyRef> written(keys.data(), count);
    runtime::PlantLockGuard lock(m_ctx);
    UserSettings draft = m_ctx.settings.user;
    // k advances only on taken rows, just as count did when keys was filled, so each value meets
    // its own key.
    for (std::size_t i = 0, k = 0; i < std::size(puts); ++i)
        if (puts[i].take)
            *settings::userField(draft, keys[k++].key) = puts[i].value;
    if (!settings::writable(settings::Writer::Remote, written, draft, m_ctx.settings.service))
        return Result::REJECTED;
    storeAndSave(draft, written);
    return Result::OK;
}

CommandResult CommandExecutor::getSchedule(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
    protocol::ScheduleBlock b;
    {
        // Everything is copied under scheduleLock and encoded after it is released.
        std::lock_guard lock(m_ctx.scheduleLock);
        const schedule::ThermostatPrograms& t = m_ctx.thermostat;
        b.enable = static_cast<std::uint8_t>(t.ENABLE);
        for (std::size_t n = 0; n < b.programs.size(); ++n) {
            const schedule::ThermostatProgram& prog = t.programs[n];
            // The second bound keeps the index inside the periods array even if the stored count
            // is too high; a zero or negative count gives an empty program.
            for (std::int32_t i = 0; i < prog.count && i < schedule::maxPeriods; ++i) {
                const schedule::ThermostatPeriod& p = prog.periods[static_cast<std::size_t>(i)];
                const std::uint8_t flags = static_cast<std::uint8_t>(
                    (p.USE_TAIR ? protocol::periodUseAir : 0) |
                    (p.USE_TWATER ? protocol::periodUseWater : 0) | (p.PAUSE ? protocol::periodPause : 0));
                // Periods go out as they are stored, so one that setSchedule split at midnight is
                // not joined again: 22 to 6 comes back as two periods, 22 to 24 and 0 to 6.
                b.programs[n].push_back(
                    {static_cast<std::uint8_t>(p.TIME_BEGIN), static_cast<std::uint8_t>(p.TIME_END), flags,
                     static_cast<std::uint8_t>(p.TAIR), static_cast<std::uint8_t>(p.TWATER)});
            }
        }
        for (std::size_t d = 0; d < b.weekdays.size(); ++d)
            b.weekdays[d] = static_cast<std::uint8_t>(t.weekdays[d]);
    }
    putReply(reply, protocol::encodeScheduleBlock(b));
    return Result::OK;
}

// Builds the whole new schedule in a local copy and takes scheduleLock only when nothing can be
// refused any more, so a rejected block leaves the stored schedule as it was. With enable 0 the
// programs and weekdays received are neither checked nor stored.
CommandResult CommandExecutor::setSchedule(std::span<const std::uint8_t> a) {
    const auto block = protocol::decodeScheduleBlock(a);
    if (!block)
        return Result::REJECTED;
    schedule::ThermostatPrograms programs;
    if (block->enable != 0) {
        for (const auto& periods : block->programs)
            if (!programValid(periods))
                return Result::REJECTED;
        // noProgram itself is accepted, for a day without a program; only values above it are
        // refused.
        for (const std::uint8_t w : block->weekdays)
            if (w > schedule::noProgram)
                return Result::REJECTED;
        // A set-point the period does not use is still kept as a valid value, so that the file keeps the
        // period; the current one stands in for a received value out of range.
        std::int32_t airFallback = 0;
        std::int32_t waterFallback = 0;
        {
            // plantLock is released again before scheduleLock is taken below, so the two are not
            // nested here.
            runtime::PlantLockGuard lock(m_ctx);
            airFallback = m_ctx.settings.user.TAIR_UST;
            waterFallback = m_ctx.settings.user.TWAT_UST;
        }
        for (std::size_t n = 0; n < block->programs.size(); ++n) {
            schedule::ThermostatProgram& prog = programs.programs[n];
            // Splitting at midnight adds a period, so a program may overflow maxPeriods only at
            // this point; the whole command is then refused.
            auto append = [&prog](const schedule::ThermostatPeriod& p) {
                if (prog.count >= schedule::maxPeriods)
                    return false;
                prog.periods[static_cast<std::size_t>(prog.count++)] = p;
                return true;
            };
            for (const auto& r : block->programs[n]) {
                schedule::ThermostatPeriod p;
                p.PAUSE = (r.flags & protocol::periodPause) ? 1 : 0;
                p.USE_TAIR = (r.flags & protocol::periodUseAir) ? 1 : 0;
                p.USE_TWATER = (r.flags & protocol::periodUseWater) ? 1 : 0;
                // A period that names neither target, such as a mere pause, is stored as one that
                // uses the water target.
                if (!p.USE_TAIR && !p.USE_TWATER)
                    p.USE_TWATER = 1;
                p.TAIR = schedule::periodAirRange().contains(r.air) ? r.air : airFallback;
                p.TWATER = schedule::periodWaterRange().contains(r.water) ? r.water : waterFallback;
                p.TIME_BEGIN = r.begin;
                // A period past midnight is kept as its evening part and its morning part, which the lookup
                // and the file both understand.
                const bool wraps = r.begin >= r.end;
                // For 22 to 6 this stores 22 to 24, and the step below adds 0 to 6 with the same
                // flags and set-points. For 22 to 0 the first part is already the whole period, so
                // nothing is added.
                p.TIME_END = wraps ? 24 : r.end;
                if (!append(p))
                    return Result::REJECTED;
                if (wraps && r.end > 0) {
                    p.TIME_BEGIN = 0;
                    p.TIME_END = r.end;
                    if (!append(p))
                        return Result::REJECTED;
                }
            }
            // A morning part was appended after its evening part and so stands out of order until
            // the program is sorted.
            schedule::sortProgram(prog);
        }
        for (std::size_t d = 0; d < programs.weekdays.size(); ++d)
            programs.weekdays[d] = block->weekdays[d];
    }
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        schedule::ThermostatPrograms& t = m_ctx.thermostat;
        t.ENABLE = block->enable != 0 ? 1 : 0;
        // Switching the thermostat off changes only ENABLE, so the stored programs are there when
        // it is switched on again.
        if (block->enable != 0) {
            t.programs = programs.programs;
            t.weekdays = programs.weekdays;
        }
        (void)m_ctx.saveThermostat();
    }
    m_ctx.notifyUi();
    return Result::OK;
}

// The argument is one 16-bit number: zero asks for a stop, any other value for a start.
CommandResult CommandExecutor::startStop(std::span<const std::uint8_t> a) {
    if (a.size() != 2)
        return Result::REJECTED;
    // The state machine honours it only in automatic mode; the peer is told OK either way.
    (void)m_controller.request(u16(a, 0) != 0 ? control::StateRequest::RemoteStart
                                              : control::StateRequest::RemoteStop);
    m_ctx.notifyUi();
    return Result::OK;
}

CommandResult CommandExecutor::getProtocol(ReplyBuffer* reply) {
    std::array<std::uint8_t, 2> d{};
    protocol::putU16(d, 0, protocol::protocolVersion);
    // There is no early return for a null reply here; putReply accepts one and does nothing.
    putReply(reply, d);
    return Result::OK;
}

// Our own extension: pages of the once-a-minute history, as many samples as fit one reply frame.
CommandResult CommandExecutor::readHistory(std::span<const std::uint8_t> a, ReplyBuffer* reply) {
    // Without a history source the command is answered as unknown, before its arguments are looked
    // at.
    if (!m_history)
        return Result::NO_SUCH_COMMAND;
    const auto request = protocol::decodeHistoryRequest(a);
    if (!request)
        return Result::REJECTED;
    // Comes after decoding, so a malformed request is refused even when no reply is wanted, while
    // a valid one skips the work of building a page.
    if (!reply)
        return Result::OK;
    putReply(reply, protocol::encodeHistoryPage(m_history->page(*request)));
    return Result::OK;
}

} // namespace net
