/*
 * Encodes and decodes the payloads of logins, commands, state events and hellos; the frame header
 * around them is added elsewhere. Fixed-size payloads are written at set offsets into zeroed
 * arrays, and their decoders demand the exact size before reading. Command payloads vary in
 * length: a short prefix, then arguments or data cut to what one frame holds.
 */
#include "protocol/Messages.h"

#include "protocol/Bytes.h"
#include "protocol/Frame.h"

#include <algorithm>

namespace protocol {

std::array<std::uint8_t, loginRequestSize> encodeLoginRequest(const LoginRequest& r) {
    std::array<std::uint8_t, loginRequestSize> out{};
    putU16(out, 0, r.tag);
    putU16(out, 2, r.deviceType);
    putU32(out, 4, r.serial);
    putU32(out, 8, r.password);
    return out;
}

std::optional<LoginRequest> decodeLoginRequest(std::span<const std::uint8_t> p) {
    if (p.size() != loginRequestSize)
        return std::nullopt;
    return LoginRequest{getU16(p, 0), getU16(p, 2), getU32(p, 4), getU32(p, 8)};
}

std::array<std::uint8_t, loginReplySize> encodeLoginReply(const LoginReply& r) {
    std::array<std::uint8_t, loginReplySize> out{};
    putU16(out, 0, r.tag);
    putU16(out, 2, static_cast<std::uint16_t>(r.result));
    return out;
}

std::optional<LoginReply> decodeLoginReply(std::span<const std::uint8_t> p) {
    if (p.size() != loginReplySize)
        return std::nullopt;
    // Zero alone means accepted; any other number reads as Refused, so an unknown result does not
    // pass for a login.
    return LoginReply{getU16(p, 0), getU16(p, 2) == 0 ? LoginResult::Accepted : LoginResult::Refused};
}

std::vector<std::uint8_t> encodeCommandRequest(std::uint16_t code, std::span<const std::uint8_t> args) {
    std::vector<std::uint8_t> out;
    appendU16(out, code);
    // At most 248 argument bytes follow the 2-byte code, which fills the 250 of maxPayload. Longer
    // arguments are cut without a sign to the caller.
    out.insert(out.end(), args.begin(),
               args.begin() + static_cast<std::ptrdiff_t>(std::min(args.size(), maxPayload - 2)));
    return out;
}

std::vector<std::uint8_t> encodeCommandReply(std::uint16_t code, CommandResult result,
                                             std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    appendU16(out, code);
    appendU16(out, static_cast<std::uint16_t>(result));
    // Code and result take 4 bytes, so 246 bytes of data reach the same limit of 250.
    out.insert(out.end(), data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), maxReplyData)));
    return out;
}

std::optional<CommandReply> decodeCommandReply(std::span<const std::uint8_t> p) {
    if (p.size() < 4)
        return std::nullopt;
    // The result stays a plain number, which keeps codes outside CommandResult readable. A payload
    // of exactly 4 bytes gives empty data.
    return CommandReply{getU16(p, 0), getU16(p, 2), std::vector<std::uint8_t>(p.begin() + 4, p.end())};
}

std::array<std::uint8_t, stateEventSize> encodeStateEvent(const StateEvent& e) {
    // Bytes 0..1 are left at zero, and the decoder does not look at them.
    std::array<std::uint8_t, stateEventSize> out{};
    putU16(out, 2, e.faultWord);
    putU16(out, 4, e.warningWord);
    out[6] = e.time.second;
    out[7] = e.time.minute;
    out[8] = e.time.hour;
    out[9] = e.time.day;
    out[10] = e.time.month;
    out[11] = e.time.year;
    return out;
}

std::optional<StateEvent> decodeStateEvent(std::span<const std::uint8_t> p) {
    if (p.size() != stateEventSize)
        return std::nullopt;
    return StateEvent{getU16(p, 2), getU16(p, 4), {p[6], p[7], p[8], p[9], p[10], p[11]}};
}

std::array<std::uint8_t, helloSize> encodeHello(std::uint32_t serial) {
    // Bytes 0..1 must stay zero: decodeHello refuses a payload where they are not.
    std::array<std::uint8_t, helloSize> out{};
    putU16(out, 2, deviceTypeCode);
    putU32(out, 4, serial);
    return out;
}

} // namespace protocol
