#include "net/CommandExecutor.h"

#include "net/StatusSnapshot.h"
#include "protocol/Bytes.h"
#include "protocol/Frame.h"
#include "protocol/History.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"
#include "schedule/ThermostatFile.h"

#include <algorithm>
#include <mutex>

namespace net {

using protocol::CommandCode;
using protocol::CommandResult;
using settings::UserSettings;

namespace {

bool within(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v >= lo && v <= hi;
}
std::int32_t u8(std::span<const std::uint8_t> a, std::size_t i) {
    return a[i];
}
std::int32_t s8(std::span<const std::uint8_t> a, std::size_t i) {
    return protocol::getS8(a, i);
}
std::int32_t u16(std::span<const std::uint8_t> a, std::size_t i) {
    return protocol::getU16(a, i);
}

bool putReply(ReplyBuffer* reply, std::span<const std::uint8_t> data) {
    if (!reply)
        return true;
    const std::size_t n = std::min({data.size(), reply->data.size(), protocol::maxReplyData});
    std::copy_n(data.begin(), n, reply->data.begin());
    reply->length = n;
    return true;
}

// One mixing-valve circuit's keys.
struct ValveKeys {
    std::int32_t UserSettings::*MODE;
    std::int32_t UserSettings::*USEWATER;
    std::int32_t UserSettings::*USEAIR;
    std::int32_t UserSettings::*USEWH;
    std::int32_t UserSettings::*WATER;
    std::int32_t UserSettings::*AIR;
    std::int32_t UserSettings::*WATL_FL;
    std::int32_t UserSettings::*AIRL_FL;
    std::int32_t UserSettings::*WATH_FL;
    std::int32_t UserSettings::*AIRH_FL;
    std::int32_t UserSettings::*WATL_CH;
    std::int32_t UserSettings::*AIRL_CH;
    std::int32_t UserSettings::*WATH_CH;
    std::int32_t UserSettings::*AIRH_CH;
    std::int32_t UserSettings::*STEP;
    std::int32_t UserSettings::*INT;
    std::int32_t UserSettings::*TOPEN;
};
constexpr ValveKeys valveKeys[2] = {
    {&UserSettings::VLV1_MODE, &UserSettings::VLV1_USEWATER, &UserSettings::VLV1_USEAIR,
     &UserSettings::VLV1_USEWH, &UserSettings::VLV1_WATER, &UserSettings::VLV1_AIR,
     &UserSettings::VLV1_WATL_FL, &UserSettings::VLV1_AIRL_FL, &UserSettings::VLV1_WATH_FL,
     &UserSettings::VLV1_AIRH_FL, &UserSettings::VLV1_WATL_CH, &UserSettings::VLV1_AIRL_CH,
     &UserSettings::VLV1_WATH_CH, &UserSettings::VLV1_AIRH_CH, &UserSettings::VLV1_STEP,
     &UserSettings::VLV1_INT, &UserSettings::VLV1_TOPEN},
    {&UserSettings::VLV2_MODE, &UserSettings::VLV2_USEWATER, &UserSettings::VLV2_USEAIR,
     &UserSettings::VLV2_USEWH, &UserSettings::VLV2_WATER, &UserSettings::VLV2_AIR,
     &UserSettings::VLV2_WATL_FL, &UserSettings::VLV2_AIRL_FL, &UserSettings::VLV2_WATH_FL,
     &UserSettings::VLV2_AIRH_FL, &UserSettings::VLV2_WATL_CH, &UserSettings::VLV2_AIRL_CH,
     &UserSettings::VLV2_WATH_CH, &UserSettings::VLV2_AIRH_CH, &UserSettings::VLV2_STEP,
     &UserSettings::VLV2_INT, &UserSettings::VLV2_TOPEN},
};

// A circuit's weather curve: the two water temperatures and the two outdoor temperatures they belong to.
bool curveValid(std::int32_t watLow, std::int32_t airLow, std::int32_t watHigh, std::int32_t airHigh,
                std::int32_t watMax) {
    return within(airLow, -50, 25) && within(airHigh, -50, 25) && within(watLow, 20, watMax) &&
           within(watHigh, 20, watMax) && watLow < watHigh && airHigh < airLow;
}

// The SET_SCHEDULE period rules, program by program: hours in range, in order, and at most one period running
// past midnight, as the last one and ending no later than the day's first period begins.
bool programValid(const std::vector<protocol::SchedulePeriod>& periods) {
    std::int32_t low = 24;
    bool wrapped = false;
    std::int32_t previousEnd = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const auto& p = periods[i];
        if (p.begin > 23 || p.end > 24 || wrapped)
            return false;
        if (i > 0 && p.begin < previousEnd)
            return false;
        if (p.begin >= p.end) {
            if (p.end > low)
                return false;
            wrapped = true;
        }
        if ((p.flags & protocol::periodUseAir) && !within(p.air, 5, 35))
            return false;
        if ((p.flags & protocol::periodUseWater) && !within(p.water, 60, 90))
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
    if (reply)
        reply->length = 0;
    if (code == protocol::historyReadCode)
        return readHistory(a, reply);
    switch (static_cast<CommandCode>(code)) {
    case CommandCode::GET_INFO:
        return getInfo(reply);
    case CommandCode::GET_STATUS:
        return getStatus(reply);
    case CommandCode::SET_POWER:
        return setPower(a);
    case CommandCode::SET_WATER_TARGET:
        return setWaterTarget(a);
    case CommandCode::SET_AIR_TARGET:
        return setAirTarget(a);
    case CommandCode::SET_FAN_LIMITS:
        return setFanLimits(a);
    case CommandCode::SET_WORM_CORR:
        return setWormCorr(a);
    case CommandCode::SET_ALERTS:
        return setAlerts(a);
    case CommandCode::SET_CLOCK:
        return setClock(a);
    case CommandCode::SET_WEATHER:
        return setWeather(a);
    case CommandCode::SET_VALVE:
        return setValve(a);
    case CommandCode::SET_FUEL_MODE:
        return setFuelMode(a);
    case CommandCode::SET_CHIMNEY:
        return setChimney(a);
    case CommandCode::SET_PUMPS:
        return setPumps(a);
    case CommandCode::SET_RECIRC:
        return setRecirc(a);
    case CommandCode::SET_EXFAN:
        return setExfan(a);
    case CommandCode::SET_SENSOR_CORR:
        return setSensorCorr(a);
    case CommandCode::GET_SCHEDULE:
        return getSchedule(reply);
    case CommandCode::SET_SCHEDULE:
        return setSchedule(a);
    case CommandCode::START_STOP:
        return startStop(a);
    case CommandCode::GET_PROTOCOL:
        return getProtocol(reply);
    }
    return Result::NO_SUCH_COMMAND;
}

bool CommandExecutor::storeAndSave(std::initializer_list<Store> stores) {
    bool changed = false;
    for (const Store& s : stores)
        if (*s.field != s.value) {
            *s.field = s.value;
            changed = true;
        }
    if (changed) {
        // A failed write is not the peer's business: the values stay in memory and the next save writes them.
        (void)m_ctx.saveUserSettings();
        m_ctx.notifyUi();
    }
    return changed;
}

CommandResult CommandExecutor::getInfo(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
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
        runtime::PlantLockGuard lock(m_ctx);
        r = buildStatusReport(m_ctx, m_controller.st);
    }
    putReply(reply, protocol::encodeStatusReport(r));
    return Result::OK;
}

CommandResult CommandExecutor::setPower(std::span<const std::uint8_t> a) {
    if (a.size() != 2)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    if (!within(u8(a, 0), m_ctx.settings.service.POWER_MIN, 30) || !within(u8(a, 1), 50, 100))
        return Result::REJECTED;
    storeAndSave({{&u.POW_UST_MIN, u8(a, 0)}, {&u.POW_UST, u8(a, 1)}});
    return Result::OK;
}

CommandResult CommandExecutor::setWaterTarget(std::span<const std::uint8_t> a) {
    if (a.size() != 2 || !within(u16(a, 0), 60, 90))
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    storeAndSave({{&m_ctx.settings.user.TWAT_UST, u16(a, 0)}});
    return Result::OK;
}

CommandResult CommandExecutor::setAirTarget(std::span<const std::uint8_t> a) {
    if (a.size() != 2 || !within(u16(a, 0), 5, 35))
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    storeAndSave({{&m_ctx.settings.user.TAIR_UST, u16(a, 0)}});
    return Result::OK;
}

CommandResult CommandExecutor::setFanLimits(std::span<const std::uint8_t> a) {
    if (a.size() != 3 || u8(a, 0) > 2)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    const auto& s = m_ctx.settings.service;
    auto& u = m_ctx.settings.user;
    const std::size_t i = a[0];
    if (!within(u8(a, 1), s.FAN_MIN, s.FAN_MIN + 5) ||
        !within(u8(a, 2), s.FAN100 - 10, std::min(s.FAN100 + 10, 100)))
        return Result::REJECTED;
    storeAndSave({{&u.FAN_MIN[i], u8(a, 1)}, {&u.FAN_MAX[i], u8(a, 2)}});
    return Result::OK;
}

CommandResult CommandExecutor::setWormCorr(std::span<const std::uint8_t> a) {
    if (a.size() != 2 || u8(a, 0) > 2)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    const std::int32_t limit = m_ctx.settings.service.WORM_CORR_MAX;
    if (!within(s8(a, 1), -limit, limit))
        return Result::REJECTED;
    storeAndSave({{&m_ctx.settings.user.WORM_CORR[a[0]], s8(a, 1)}});
    return Result::OK;
}

CommandResult CommandExecutor::setAlerts(std::span<const std::uint8_t> a) {
    if (a.size() != 3 || u8(a, 0) > 1 || u8(a, 1) > 1 || u8(a, 2) > 90)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    // The phone-number permission lives in memory only; it never causes a save by itself.
    m_ctx.gsmNumbersAllowed.store(a[0] != 0);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.USE_LTWATW, u8(a, 1)}, {&u.LOW_TWATW, u8(a, 2)}});
    return Result::OK;
}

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
    return m_ctx.clock().setLocalTime(t) ? Result::OK : Result::REJECTED;
}

CommandResult CommandExecutor::setWeather(std::span<const std::uint8_t> a) {
    if (a.size() != 5)
        return Result::REJECTED;
    const std::int32_t use = u8(a, 0), watLow = u8(a, 1), airLow = s8(a, 2), wat = u8(a, 3), air = s8(a, 4);
    if (use > 1 || watLow < 20 || airLow > 25 || !within(wat, 60, 90) || air < -50 || air >= airLow ||
        watLow >= wat)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.USE_WHETHER, use},
                  {&u.WHETH_WAT_LOW, watLow},
                  {&u.WHETH_AIR_LOW, airLow},
                  {&u.WHETH_WAT, wat},
                  {&u.WHETH_AIR, air}});
    return Result::OK;
}

CommandResult CommandExecutor::setValve(std::span<const std::uint8_t> a) {
    if (a.size() != 1 + protocol::valveBlockSize || a[0] > 1)
        return Result::REJECTED;
    const protocol::ValveBlock b = protocol::decodeValveBlock(a.subspan(1));
    const bool useWater = b.flags & protocol::valveUseWater;
    const bool useAir = b.flags & protocol::valveUseAir;
    const bool useCurve = b.flags & protocol::valveUseCurve;
    if (b.mode > 2)
        return Result::REJECTED;
    if (b.mode != 0) {
        if ((b.flags & 7) == 0 || (useAir && !within(b.air, 5, 35)) || !within(b.step, 3, 60) ||
            !within(b.interval, 10, 600) || !within(b.topen, 30, 600))
            return Result::REJECTED;
    }
    if (b.mode == 1) {
        if (!useWater && !useCurve)
            return Result::REJECTED;
        if (useWater && !useCurve && !within(b.water, 20, 60))
            return Result::REJECTED;
        if (useCurve && !curveValid(b.watlFl, b.airlFl, b.wathFl, b.airhFl, 60))
            return Result::REJECTED;
    }
    if (b.mode == 2) {
        if (useWater && !useCurve && !within(b.water, 20, 90))
            return Result::REJECTED;
        if (useCurve && !curveValid(b.watlCh, b.airlCh, b.wathCh, b.airhCh, 90))
            return Result::REJECTED;
    }
    const ValveKeys& k = valveKeys[a[0]];
    runtime::PlantLockGuard lock(m_ctx);
    UserSettings& u = m_ctx.settings.user;
    if (b.mode == 0) {
        storeAndSave({{&(u.*k.MODE), 0}});
        return Result::OK;
    }
    // The curve excludes the fixed water target. Fields whose flag says they are unused were not checked,
    // so they keep their stored values.
    const bool storeWater = useWater && !useCurve;
    auto keep = [&](std::int32_t UserSettings::*key, bool take, std::int32_t v) {
        return Store{&(u.*key), take ? v : u.*key};
    };
    storeAndSave({{&(u.*k.MODE), b.mode},
                  {&(u.*k.USEWATER), storeWater ? 1 : 0},
                  {&(u.*k.USEAIR), useAir ? 1 : 0},
                  {&(u.*k.USEWH), useCurve ? 1 : 0},
                  keep(k.WATL_FL, useCurve && b.mode == 1, b.watlFl),
                  keep(k.AIRL_FL, useCurve && b.mode == 1, b.airlFl),
                  keep(k.WATH_FL, useCurve && b.mode == 1, b.wathFl),
                  keep(k.AIRH_FL, useCurve && b.mode == 1, b.airhFl),
                  keep(k.WATL_CH, useCurve && b.mode == 2, b.watlCh),
                  keep(k.AIRL_CH, useCurve && b.mode == 2, b.airlCh),
                  keep(k.WATH_CH, useCurve && b.mode == 2, b.wathCh),
                  keep(k.AIRH_CH, useCurve && b.mode == 2, b.airhCh),
                  keep(k.WATER, storeWater, b.water),
                  keep(k.AIR, useAir, b.air),
                  {&(u.*k.STEP), b.step},
                  {&(u.*k.INT), b.interval},
                  {&(u.*k.TOPEN), b.topen}});
    return Result::OK;
}

CommandResult CommandExecutor::setFuelMode(std::span<const std::uint8_t> a) {
    if (a.size() != 3 || u8(a, 0) > 2 || u8(a, 1) > 3 || u8(a, 2) > 1)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.FUEL, u8(a, 0)}, {&u.HEAT_MODE, u8(a, 1)}, {&u.USE_HYDROSEP, u8(a, 2)}});
    return Result::OK;
}

CommandResult CommandExecutor::setChimney(std::span<const std::uint8_t> a) {
    if (a.size() != 4 || u8(a, 0) > 2 || !within(s8(a, 1), -20, 20) || !within(u8(a, 2), 60, 180) ||
        !within(u8(a, 3), 5, 20))
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.KEEP_WORM_CORR[a[0]], s8(a, 1)}, {&u.CHIMN_TOFF, u8(a, 2)}, {&u.CHIMN_TON, u8(a, 3)}});
    return Result::OK;
}

CommandResult CommandExecutor::setPumps(std::span<const std::uint8_t> a) {
    if (a.size() != 4 || u8(a, 0) > 2 || !within(u8(a, 1), 30, 55) || !within(u8(a, 2), 30, 70) ||
        !within(u8(a, 3), 30, 80))
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.PUMPS_IDLE_MODE, u8(a, 0)},
                  {&u.TPUMPS_ON, u8(a, 1)},
                  {&u.TPUMPS_ON_HSEP, u8(a, 2)},
                  {&u.TDHW_UST, u8(a, 3)}});
    return Result::OK;
}

CommandResult CommandExecutor::setRecirc(std::span<const std::uint8_t> a) {
    if (a.size() != 5)
        return Result::REJECTED;
    const std::int32_t use = u8(a, 0), on = u8(a, 1), off = u8(a, 2), hsepOn = u8(a, 3), hsepOff = u8(a, 4);
    if (use > 1 || on < 40 || off > 90 || off <= on || hsepOn > 70 || hsepOff < 30 || hsepOn < hsepOff + 5)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.USE_RECIRC, use},
                  {&u.TRECIRC_ON, on},
                  {&u.TRECIRC_OFF, off},
                  {&u.TRC_HSEP_ON, hsepOn},
                  {&u.TRC_HSEP_OFF, hsepOff}});
    return Result::OK;
}

CommandResult CommandExecutor::setExfan(std::span<const std::uint8_t> a) {
    if (a.size() != 2 || u8(a, 0) > 2 || !within(u8(a, 1), 10, 100))
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.EXFAN_MODE, u8(a, 0)}, {&u.EXFAN_UST, u8(a, 1)}});
    return Result::OK;
}

CommandResult CommandExecutor::setSensorCorr(std::span<const std::uint8_t> a) {
    if (a.size() != 3)
        return Result::REJECTED;
    runtime::PlantLockGuard lock(m_ctx);
    const std::int32_t limit = m_ctx.settings.service.MAX_TSENS_CORR;
    for (std::size_t i = 0; i < 3; ++i)
        if (!within(s8(a, i), -limit, limit))
            return Result::REJECTED;
    auto& u = m_ctx.settings.user;
    storeAndSave({{&u.TAIR_CORR, s8(a, 0)}, {&u.TOAIR_CORR, s8(a, 1)}, {&u.TVAIR_CORR, s8(a, 2)}});
    return Result::OK;
}

CommandResult CommandExecutor::getSchedule(ReplyBuffer* reply) {
    if (!reply)
        return Result::OK;
    protocol::ScheduleBlock b;
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        const schedule::ThermostatPrograms& t = m_ctx.thermostat;
        b.enable = static_cast<std::uint8_t>(t.ENABLE);
        for (std::size_t n = 0; n < b.programs.size(); ++n) {
            const schedule::ThermostatProgram& prog = t.programs[n];
            for (std::int32_t i = 0; i < prog.count && i < schedule::maxPeriods; ++i) {
                const schedule::ThermostatPeriod& p = prog.periods[static_cast<std::size_t>(i)];
                const std::uint8_t flags = static_cast<std::uint8_t>(
                    (p.USE_TAIR ? protocol::periodUseAir : 0) |
                    (p.USE_TWATER ? protocol::periodUseWater : 0) | (p.PAUSE ? protocol::periodPause : 0));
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

CommandResult CommandExecutor::setSchedule(std::span<const std::uint8_t> a) {
    const auto block = protocol::decodeScheduleBlock(a);
    if (!block)
        return Result::REJECTED;
    schedule::ThermostatPrograms programs;
    if (block->enable != 0) {
        for (const auto& periods : block->programs)
            if (!programValid(periods))
                return Result::REJECTED;
        for (const std::uint8_t w : block->weekdays)
            if (w > schedule::noProgram)
                return Result::REJECTED;
        // A set-point the period does not use is still kept as a valid value, so that the file keeps the
        // period; the current one stands in for a received value out of range.
        std::int32_t airFallback = 0;
        std::int32_t waterFallback = 0;
        {
            runtime::PlantLockGuard lock(m_ctx);
            airFallback = m_ctx.settings.user.TAIR_UST;
            waterFallback = m_ctx.settings.user.TWAT_UST;
        }
        for (std::size_t n = 0; n < block->programs.size(); ++n) {
            schedule::ThermostatProgram& prog = programs.programs[n];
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
                if (!p.USE_TAIR && !p.USE_TWATER)
                    p.USE_TWATER = 1;
                p.TAIR = within(r.air, 5, 35) ? r.air : airFallback;
                p.TWATER = within(r.water, 60, 90) ? r.water : waterFallback;
                p.TIME_BEGIN = r.begin;
                // A period past midnight is kept as its evening part and its morning part, which the lookup
                // and the file both understand.
                const bool wraps = r.begin >= r.end;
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
            schedule::sortProgram(prog);
        }
        for (std::size_t d = 0; d < programs.weekdays.size(); ++d)
            programs.weekdays[d] = block->weekdays[d];
    }
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        schedule::ThermostatPrograms& t = m_ctx.thermostat;
        t.ENABLE = block->enable != 0 ? 1 : 0;
        if (block->enable != 0) {
            t.programs = programs.programs;
            t.weekdays = programs.weekdays;
        }
        (void)m_ctx.saveThermostat();
    }
    m_ctx.notifyUi();
    return Result::OK;
}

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
    putReply(reply, d);
    return Result::OK;
}

// Our own extension: pages of the once-a-minute history, as many samples as fit one reply frame.
CommandResult CommandExecutor::readHistory(std::span<const std::uint8_t> a, ReplyBuffer* reply) {
    if (!m_history)
        return Result::NO_SUCH_COMMAND;
    const auto request = protocol::decodeHistoryRequest(a);
    if (!request)
        return Result::REJECTED;
    if (!reply)
        return Result::OK;
    putReply(reply, protocol::encodeHistoryPage(m_history->page(*request)));
    return Result::OK;
}

} // namespace net
