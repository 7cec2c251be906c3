#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

inline constexpr std::size_t loginRequestSize = 12;
inline constexpr std::size_t loginReplySize = 4;
inline constexpr std::size_t stateEventSize = 12;
inline constexpr std::size_t helloSize = 8;

struct LoginRequest {
    std::uint16_t tag = 0; // echoed in the reply; only 0 is accepted
    std::uint16_t deviceType = 0;
    std::uint32_t serial = 0;
    std::uint32_t password = 0;
};
std::array<std::uint8_t, loginRequestSize> encodeLoginRequest(const LoginRequest& r);
std::optional<LoginRequest> decodeLoginRequest(std::span<const std::uint8_t> payload); // exactly 12 bytes

enum class LoginResult : std::uint16_t { Accepted = 0, Refused = 1 };
struct LoginReply {
    std::uint16_t tag = 0;
    LoginResult result = LoginResult::Refused;
};
std::array<std::uint8_t, loginReplySize> encodeLoginReply(const LoginReply& r);
std::optional<LoginReply> decodeLoginReply(std::span<const std::uint8_t> payload);

enum class CommandCode : std::uint16_t {
    GET_INFO = 0,
    GET_STATUS = 1,
    SET_POWER = 2,
    SET_WATER_TARGET = 3,
    SET_AIR_TARGET = 4,
    SET_FAN_LIMITS = 5,
    SET_WORM_CORR = 6,
    SET_ALERTS = 7,
    SET_CLOCK = 8,
    SET_WEATHER = 9,
    SET_VALVE = 10,
    SET_FUEL_MODE = 11,
    SET_CHIMNEY = 12,
    SET_PUMPS = 13,
    SET_RECIRC = 14,
    SET_EXFAN = 15,
    SET_SENSOR_CORR = 16,
    GET_SCHEDULE = 17,
    SET_SCHEDULE = 18,
    START_STOP = 19,
    GET_PROTOCOL = 128,
};

enum class CommandResult : std::uint16_t {
    OK = 0,
    REJECTED = 1,
    NO_SUCH_COMMAND = 2,
    NOT_LOGGED_IN = 3,
};

// A reply's data must fit one frame beside the code and the result.
inline constexpr std::size_t maxReplyData = 246;
inline constexpr std::uint16_t protocolVersion = 2;

// The payload of a (1, 0) or (1, 2) request: the code, then the arguments.
std::vector<std::uint8_t> encodeCommandRequest(std::uint16_t code, std::span<const std::uint8_t> args);

struct CommandReply {
    std::uint16_t code = 0;
    std::uint16_t result = 0;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> encodeCommandReply(std::uint16_t code, CommandResult result,
                                             std::span<const std::uint8_t> data);
std::optional<CommandReply> decodeCommandReply(std::span<const std::uint8_t> payload); // at least 4 bytes

// The panel's local time when a change of its state words was seen.
struct EventTime {
    std::uint8_t second = 0;
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint8_t year = 0; // minus 2000
};

struct StateEvent {
    std::uint16_t faultWord = 0;   // status report bytes 23..24
    std::uint16_t warningWord = 0; // status report bytes 25..26
    EventTime time;
};
std::array<std::uint8_t, stateEventSize> encodeStateEvent(const StateEvent& e);
std::optional<StateEvent> decodeStateEvent(std::span<const std::uint8_t> payload);

std::array<std::uint8_t, helloSize> encodeHello(std::uint32_t serial);

} // namespace protocol
