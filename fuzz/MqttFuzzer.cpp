// What tevo-mqtt gets from outside: a message on one of its command topics (anyone who may publish to the
// broker), and the panel's GET_STATUS and GET_SCHEDULE replies. The input up to its first form feed is the
// command's name (the topic between the base and "/set") on the first line and its payload after it; the
// bytes after the form feed are the panel's reply, read both as a status and as a schedule block.
#include "FuzzSupport.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"
#include "tevo-mqtt/MqttMapping.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace mqttbridge;
using protocol::CommandCode;

bool isCommandTopic(std::string_view name) {
    const auto topics = commandTopics();
    return std::find(topics.begin(), topics.end(), std::string(name) + std::string(setSuffix)) !=
           topics.end();
}

// Every topic the bridge publishes is a plain topic: no wildcard, no NUL, no empty level.
void checkTopic(std::string_view topic) {
    fuzz::check(validTopicPrefix(topic));
}

// The result message is JSON: whatever the payload held, no control character stands in it unescaped.
void checkJson(const std::string& json) {
    fuzz::check(json.size() >= 2 && json.front() == '{' && json.back() == '}');
    for (const char c : json)
        fuzz::check(static_cast<unsigned char>(c) >= 0x20);
}

std::size_t argsOf(CommandCode code) {
    switch (code) {
    case CommandCode::SET_WATER_TARGET:
    case CommandCode::SET_AIR_TARGET:
    case CommandCode::SET_POWER:
    case CommandCode::START_STOP:
        return 2;
    case CommandCode::SET_FUEL_MODE:
        return 3;
    case CommandCode::SET_PUMPS:
        return 4;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const std::size_t ff = input.find('\f');
    const std::string_view message = input.substr(0, ff);
    const std::span<const std::uint8_t> reply = ff == std::string_view::npos
                                                    ? std::span<const std::uint8_t>{}
                                                    : std::span(data + ff + 1, size - ff - 1);
    const std::size_t nl = message.find('\n');
    const std::string_view name = message.substr(0, nl);
    const std::string_view payload =
        nl == std::string_view::npos ? std::string_view{} : message.substr(nl + 1);

    const protocol::StatusReport status =
        protocol::decodeStatusReport(reply).value_or(protocol::StatusReport{});

    // The panel's values as retained messages and discovery configs.
    for (const auto& m : stateMessages(status))
        checkTopic(m.topic);
    for (const auto& m : discoveryMessages({7, 25}, status, "tevo/7", "homeassistant")) {
        checkTopic(m.topic);
        fuzz::check(m.payload.empty() || m.payload.front() == '{');
    }

    const CommandPlan plan = planCommand(name, payload, status);
    if (const auto* c = std::get_if<PanelCommand>(&plan)) {
        fuzz::check(isCommandTopic(name));
        fuzz::check(argsOf(c->code) != 0 && c->args.size() == argsOf(c->code));
    } else if (const auto* s = std::get_if<ScheduleEnable>(&plan)) {
        fuzz::check(name == "schedule");
        const auto block = protocol::decodeScheduleBlock(reply).value_or(protocol::ScheduleBlock{});
        const auto args = scheduleEnableArgs(block, s->enable);
        fuzz::check(!args.empty() && args.size() <= protocol::maxPayload);
    } else {
        const auto& refusal = std::get<Refusal>(plan);
        fuzz::check(!refusal.reason.empty());
        checkJson(resultPayload(name, payload, "refused", refusal.reason));
    }
    return 0;
}
