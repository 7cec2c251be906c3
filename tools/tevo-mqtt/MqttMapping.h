#pragma once

#include "protocol/FuelBlock.h"
#include "protocol/Messages.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// How the boiler looks in MQTT: the value topics and their payloads, Home Assistant's discovery configs, and
// what a message on a command topic asks of the panel. Pure functions; the bridge does the talking.
namespace mqttbridge {

struct Message {
    std::string topic;
    std::string payload;
    bool operator==(const Message&) const = default;
};

inline constexpr std::string_view payloadOnline = "online";
inline constexpr std::string_view payloadOffline = "offline";
inline constexpr std::string_view payloadOn = "ON";
inline constexpr std::string_view payloadOff = "OFF";
// A failed sensor's value topic: a word, so that nothing mistakes it for a temperature.
inline constexpr std::string_view payloadUnavailable = "unavailable";

// Topics relative to the base, joined with "/".
inline constexpr std::string_view availabilityTopic = "availability";
inline constexpr std::string_view resultTopic = "result";
inline constexpr std::string_view setSuffix = "/set";
inline constexpr std::string_view sensorAvailabilitySuffix = "/availability";

std::string defaultBase(std::uint32_t serial);
// A base or discovery prefix is usable when it is not empty, has no wildcard, no NUL and no empty level.
bool validTopicPrefix(std::string_view prefix);

// Every value of the report as retained messages (topics relative to the base), in a fixed order. A failed
// sensor publishes payloadUnavailable and "offline" on its own availability topic.
std::vector<Message> stateMessages(const protocol::StatusReport& r);

// What the panel's GET_INFO says about the boiler, for the device entry.
struct DeviceInfo {
    std::uint32_t serial = 0;
    std::int32_t powerKw = 0;
    std::uint16_t boardVariant = 0; // the power board's variant word; 0 while the panel has not heard it
};

// The language of the entity names; entity ids are the same in both.
enum class Language { Ru, En };

// Home Assistant's discovery configs (full topics under the prefix), one per entity, all in one device named
// after the boiler and its serial. The report gives the panel's own lower power limit and its configuration:
// an entity of a part the plant does not have (a mixing valve, the hot-water tank, the hydraulic separator)
// gets an empty payload instead, which removes it (published retained, that also removes one that an
// earlier configuration created).
std::vector<Message> discoveryMessages(const DeviceInfo& device, const protocol::StatusReport& r,
                                       std::string_view base, std::string_view discoveryPrefix,
                                       Language language = Language::Ru);

// The device's own values (topics relative to the base): board_version.
std::vector<Message> deviceMessages(const DeviceInfo& device);

// The fuel counters of a panel that has them (GET_FUEL), as retained messages under "fuel/", and their
// discovery configs: fuel burned and heat as ever-growing totals for Home Assistant's energy dashboard, the
// stock, the hours left, the low-stock notice, and a button (or a number of kg) that records a refill.
std::vector<Message> fuelStateMessages(const protocol::FuelBlock& b);
std::vector<Message> fuelDiscoveryMessages(const DeviceInfo& device, std::string_view base,
                                           std::string_view discoveryPrefix, Language language = Language::Ru);

// The command topics (relative to the base) the bridge subscribes to.
std::vector<std::string> commandTopics();

// What a command message asks: one command with its arguments, or the schedule's enable, which needs the
// programs from the panel first (GET_SCHEDULE).
struct PanelCommand {
    protocol::CommandCode code;
    std::vector<std::uint8_t> args;
};
struct ScheduleEnable {
    bool enable = false;
};
// Why a message was refused before anything was sent.
struct Refusal {
    std::string reason;
};
using CommandPlan = std::variant<PanelCommand, ScheduleEnable, Refusal>;

// name: the command topic relative to the base without "/set"; current: a status read just before, for the
// values a command carries along with the one that changes.
CommandPlan planCommand(std::string_view name, std::string_view payload,
                        const protocol::StatusReport& current);

// The SET_SCHEDULE arguments that keep the programs and change only the enable.
std::vector<std::uint8_t> scheduleEnableArgs(protocol::ScheduleBlock block, bool enable);

// The message published on the result topic for one command message.
std::string resultPayload(std::string_view command, std::string_view value, std::string_view result,
                          std::string_view text);

} // namespace mqttbridge
