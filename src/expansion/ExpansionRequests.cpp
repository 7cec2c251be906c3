/*
 * Turns one request message into an answer. The first byte selects a case, which reads the plant
 * state or settings under plantLock and appends bytes to an Answer; a change request goes to
 * handleChange, which applies the flagged fields and answers with the bits it accepted. Empty,
 * unknown and truncated messages return a default outcome, whose valid flag is false.
 */
#include "expansion/ExpansionRequests.h"

#include "expansion/ExpansionFrames.h"
#include "settings/SettingsRules.h"

#include <bit>
#include <mutex>
#include <string_view>

namespace expansion {

namespace {

using runtime::PlantLockGuard;
using settings::UserSettings;

// put does not check for room, so no request may append more than the eight bytes of
// RequestOutcome::answer. The temperatures fill it exactly: four words of two bytes.
struct Answer {
    RequestOutcome out;
    void put(std::uint8_t b) { out.answer[out.answerSize++] = b; }
    void put16(std::uint16_t w) {
        put(static_cast<std::uint8_t>(w & 0xFF));
        put(static_cast<std::uint8_t>(w >> 8));
    }
};

// The set-points a change request may store, in the order of their flag bits; the settings rules say what
// each accepts.
struct SetpointField {
    ChangeBit bit;
    std::string_view key;
};
// handleChange takes data bytes in this order, and they carry no tag of their own, so moving a row
// would hand a value to the wrong set-point.
constexpr SetpointField kSetpoints[] = {
    {kChangePower, "POW_UST"},
    {kChangeWater, "TWAT_UST"},
    {kChangeAir, "TAIR_UST"},
};

RequestOutcome handleChange(runtime::AppContext& ctx, const StateRequester& requestState,
                            std::span<const std::uint8_t> message) {
    if (message.size() < 2)
        return {};
    const std::uint8_t flags = message[1];
    // Each flag in the mask brings one data byte: with three set, the message needs 2 + 3 = 5
    // bytes.
    const auto needed =
        static_cast<std::size_t>(std::popcount(static_cast<unsigned>(flags & kChangeFieldMask)));
    // Without its byte a field would take the checksum or a stale byte as its value.
    if (message.size() < 2 + needed)
        return {};
    std::size_t next = 2;
    std::uint8_t result = 0;
    {
        PlantLockGuard lock(ctx);
        if (flags & kChangeCommand) {
            // The byte is consumed even if the command is unknown or refused, or the fields after
            // it would read the wrong bytes.
            const std::uint8_t command = message[next++];
            bool accepted = false;
            if (command == kCommandStop)
                accepted = requestState(control::StateRequest::RemoteStop);
            else if (command == kCommandStart)
                accepted = requestState(control::StateRequest::RemoteStart);
            if (accepted)
                result |= kChangeCommand;
        }
        bool userChanged = false;
        UserSettings& user = ctx.settings.user;
        for (const SetpointField& f : kSetpoints) {
            if (!(flags & f.bit))
                continue;
            const std::int32_t value = message[next++];
            if (!settings::writableValue(settings::Writer::Remote, f.key, value, user, ctx.settings.service))
                continue;
            // An accepted value equal to the stored one still sets its bit; it only causes no
            // save.
            result |= f.bit;
            std::int32_t& field = *settings::userField(user, f.key);
            userChanged = userChanged || field != value;
            field = value;
        }
        if (flags & kChangeThermostat) {
            const std::uint8_t value = message[next++];
            if (value == kThermostatOff || value == kThermostatOn) {
                result |= kChangeThermostat;
                const std::int32_t enable = value == kThermostatOn ? 1 : 0;
                // Taken while plantLock is held, so code holding scheduleLock must not go on to
                // take plantLock, or two threads could deadlock.
                std::lock_guard schedule(ctx.scheduleLock);
                if (ctx.thermostat.ENABLE != enable) {
                    ctx.thermostat.ENABLE = enable;
                    ctx.saveThermostat();
                }
            }
        }
        if (userChanged)
            ctx.saveUserSettings();
    }
    Answer a;
    a.out.valid = true;
    // A request whose fields were all refused is still answered, with 0, but raises no activity.
    a.out.activity = result != 0;
    a.put(result);
    return a.out;
}

} // namespace

RequestOutcome handleRequest(runtime::AppContext& ctx, const StateRequester& requestState,
                             std::span<const std::uint8_t> message) {
    if (message.empty())
        return {};
    Answer a;
    switch (message[0]) {
    case kRequestFaults: {
        PlantLockGuard lock(ctx);
        // activity stays false here, so asking for faults gives no blink or sound.
        a.put(faultCode(ctx.plant.faults));
        a.put(warningByte(ctx.plant.warnings));
        break;
    }
    case kRequestTemperatures: {
        PlantLockGuard lock(ctx);
        const runtime::PlantState& p = ctx.plant;
        for (const std::int32_t t : {p.waterTemp, p.roomTemp, p.outdoorTemp, p.fluegasTemp})
            a.put16(temperatureWord(t));
        a.out.activity = true;
        break;
    }
    case kRequestSetpoints: {
        PlantLockGuard lock(ctx);
        const UserSettings& u = ctx.settings.user;
        for (const std::int32_t v : {u.POW_UST, u.TWAT_UST, u.TAIR_UST})
            a.put(static_cast<std::uint8_t>(v));
        a.out.activity = true;
        break;
    }
    case kRequestChange:
        return handleChange(ctx, requestState, message);
    case kRequestNumbers: {
        const bool allowed = ctx.gsmNumbersAllowed.load();
        a.put(allowed ? kNumbersAllowed : kNumbersRefused);
        a.out.activity = allowed;
        break;
    }
    case kRequestState: {
        PlantLockGuard lock(ctx);
        const runtime::PlantState& p = ctx.plant;
        a.put(stateCode(p.faults, p.warnings, ctx.settings.user.BURN_MODE, p.burnState));
        a.put(0xFF);
        a.out.activity = true;
        break;
    }
    default:
        return {};
    }
    a.out.valid = true;
    return a.out;
}

} // namespace expansion
