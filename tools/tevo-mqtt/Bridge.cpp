#include "tevo-mqtt/Bridge.h"

#include "client/Presentation.h"
#include "protocol/Bytes.h"

#include <ostream>

namespace mqttbridge {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto panelTimeout = 5s;
constexpr auto maxPanelDelay = std::chrono::seconds(60);
// How long one pass waits for a state event or a command.
constexpr auto passWait = 100ms;
// A command echoed in a result or a log line is cut here; the payload is outside input.
constexpr std::size_t echoLimit = 64;

std::string shortened(std::string_view text) {
    return std::string(text.substr(0, echoLimit));
}

// The boiler's size and the board's variant from GET_INFO; empty (why set) without an answer.
std::optional<DeviceInfo> readDevice(client::LanClient& panel, std::uint32_t serial, std::string& why) {
    const auto info = panel.command(protocol::CommandCode::GET_INFO, {}, panelTimeout, why);
    if (!info || info->result != 0 || info->data.size() < 3) {
        if (why.empty())
            why = "the panel did not answer GET_INFO";
        return std::nullopt;
    }
    const std::uint16_t variant =
        info->data.size() >= 7 ? static_cast<std::uint16_t>(protocol::getU16(info->data, 5) << 4) : 0;
    return DeviceInfo{serial, protocol::getU16(info->data, 1), variant};
}

} // namespace

Bridge::Bridge(BridgeOptions options, std::ostream& log) : m_options(std::move(options)), m_logStream(log) {
    m_options.broker.willTopic = m_options.base + "/" + std::string(availabilityTopic);
    m_broker = std::make_unique<BrokerLink>(
        m_options.broker, [this](const std::string& t, const std::string& p, bool r) { onMessage(t, p, r); },
        [this](const std::string& line) { this->log(line); });
    std::vector<std::string> topics;
    for (const auto& t : commandTopics())
        topics.push_back(m_options.base + "/" + t);
    topics.push_back(m_options.birthTopic);
    m_broker->setSubscriptions(std::move(topics));
}

Bridge::~Bridge() {
    // The MQTT thread calls back into this object; it ends before the members it uses go.
    m_broker.reset();
}

void Bridge::log(const std::string& line) {
    std::lock_guard lock(m_logLock);
    m_logStream << "tevo-mqtt: " << line << std::endl;
}

void Bridge::onMessage(const std::string& topic, const std::string& payload, bool retained) {
    if (topic == m_options.birthTopic) {
        // Home Assistant (re)started and may have lost every config it had: the bridge's thread sends them
        // all.
        if (payload == payloadOnline)
            m_rediscover = true;
        return;
    }
    const std::string prefix = m_options.base + "/";
    if (topic.rfind(prefix, 0) != 0 || topic.size() < prefix.size() + setSuffix.size() ||
        topic.compare(topic.size() - setSuffix.size(), setSuffix.size(), setSuffix) != 0)
        return;
    Command c{topic.substr(prefix.size(), topic.size() - prefix.size() - setSuffix.size()), payload};
    // A retained command would be carried out again at every reconnection, long after it was meant.
    if (retained) {
        publishResult(c, "refused",
                      "a retained command message is not carried out; publish commands unretained");
        return;
    }
    if (payload.size() > commandPayloadLimit) {
        publishResult(c, "refused", "the message is too long; not sent");
        return;
    }
    {
        std::lock_guard lock(m_commandLock);
        if (m_commands.size() < commandQueueLimit) {
            m_commands.push_back(std::move(c));
            m_commandArrived.notify_one();
            return;
        }
    }
    publishResult(c, "refused", "too many commands waiting for the panel; not sent");
}

void Bridge::publishResult(const Command& c, std::string_view result, std::string_view text) {
    const std::string value = shortened(c.payload);
    m_broker->publish(m_options.base + "/" + std::string(resultTopic),
                      resultPayload(c.name, value, result, text), false);
    if (result != "OK")
        log(shortened(c.name) + " " + value + ": " + std::string(result) + ", " + std::string(text));
}

void Bridge::publishRetained(const std::string& topic, const std::string& payload) {
    const auto it = m_published.find(topic);
    if (it != m_published.end() && it->second == payload)
        return;
    if (m_broker->publish(topic, payload, true))
        m_published[topic] = payload;
}

void Bridge::publishAvailability() {
    const bool online = m_panel && m_status;
    publishRetained(m_options.base + "/" + std::string(availabilityTopic),
                    std::string(online ? payloadOnline : payloadOffline));
}

void Bridge::connectPanel() {
    PanelFailure failure{};
    std::string error;
    auto session = openPanelSession(m_options.panel, panelTimeout, failure, error);
    if (session) {
        std::string why;
        m_device = readDevice(*session, m_options.panel.serial, why);
        if (m_device) {
            m_panel = std::move(session);
            if (poll()) {
                m_panelDelay = 1s;
                log("logged in to the panel " + describePanel(m_options.panel));
                return;
            }
            error = "the panel did not send its status";
        } else {
            error = why;
        }
    }
    m_panel.reset();
    m_status.reset();
    m_nextPanelAttempt = Clock::now() + m_panelDelay;
    log("cannot use the panel " + describePanel(m_options.panel) + ": " + error + "; trying again in " +
        std::to_string(m_panelDelay.count()) + " s");
    // A wrong password is not tried every second: the delay grows as for any other failure.
    m_panelDelay = std::min(m_panelDelay * 2, maxPanelDelay);
    publishAvailability();
}

void Bridge::losePanel(const std::string& why) {
    if (!m_panel)
        return;
    log("lost the panel: " + why + "; reconnecting");
    m_panel.reset();
    m_status.reset();
    m_nextPanelAttempt = Clock::now() + m_panelDelay;
    publishAvailability();
}

bool Bridge::poll() {
    if (!m_panel)
        return false;
    std::string error;
    const auto reply = m_panel->command(protocol::CommandCode::GET_STATUS, {}, panelTimeout, error);
    const auto report =
        reply && reply->result == 0 ? protocol::decodeStatusReport(reply->data) : std::nullopt;
    if (!report) {
        losePanel(reply ? "the panel sent no usable status" : error);
        return false;
    }
    m_status = *report;
    m_nextPoll = Clock::now() + m_options.pollInterval;
    // A panel that had not heard its board when the bridge logged in learns the variant later; the device's
    // hardware version and which valves it can have follow it.
    if (m_device && m_device->boardVariant == 0) {
        std::string why;
        if (const auto device = readDevice(*m_panel, m_options.panel.serial, why))
            m_device = device;
    }
    if (m_device) {
        for (const auto& m : discoveryMessages(*m_device, *m_status, m_options.base,
                                               m_options.discoveryPrefix, m_options.language))
            publishRetained(m.topic, m.payload);
        for (const auto& m : deviceMessages(*m_device))
            publishRetained(m_options.base + "/" + m.topic, m.payload);
    }
    for (const auto& m : stateMessages(*m_status))
        publishRetained(m_options.base + "/" + m.topic, m.payload);
    pollFuel();
    publishAvailability();
    return true;
}

void Bridge::pollFuel() {
    // A panel without the fuel records answers NO_SUCH_COMMAND: it simply has no fuel entities. A lost
    // answer is the status poll's business, which notices it next time.
    std::string error;
    const auto reply =
        m_panel->command(static_cast<protocol::CommandCode>(protocol::GET_FUEL), {}, panelTimeout, error);
    const auto block = reply && reply->result == 0 ? protocol::decodeFuelBlock(reply->data) : std::nullopt;
    if (!block)
        return;
    if (m_device)
        for (const auto& m :
             fuelDiscoveryMessages(*m_device, m_options.base, m_options.discoveryPrefix, m_options.language))
            publishRetained(m.topic, m.payload);
    for (const auto& m : fuelStateMessages(*block))
        publishRetained(m_options.base + "/" + m.topic, m.payload);
}

void Bridge::handle(const Command& c) {
    if (!m_panel) {
        publishResult(c, "refused", "the panel is not reachable; not sent");
        return;
    }
    // The values a command carries along with the changed one come from a status read just now.
    if (!poll()) {
        publishResult(c, "refused", "the panel did not answer; not sent");
        return;
    }
    const CommandPlan plan = planCommand(c.name, c.payload, *m_status);
    if (const auto* refusal = std::get_if<Refusal>(&plan)) {
        publishResult(c, "refused", refusal->reason);
        return;
    }
    PanelCommand command{protocol::CommandCode::SET_SCHEDULE, {}};
    if (const auto* schedule = std::get_if<ScheduleEnable>(&plan)) {
        if (schedule->enable) {
            std::string error;
            const auto reply = m_panel->command(protocol::CommandCode::GET_SCHEDULE, {}, panelTimeout, error);
            const auto block =
                reply && reply->result == 0 ? protocol::decodeScheduleBlock(reply->data) : std::nullopt;
            if (!block || !block->complete) {
                publishResult(c, "refused", "the panel did not send its schedule; not sent");
                if (!reply)
                    losePanel(error);
                return;
            }
            command.args = scheduleEnableArgs(*block, true);
        } else {
            command.args = scheduleEnableArgs({}, false);
        }
    } else {
        command = std::get<PanelCommand>(plan);
    }
    std::string error;
    const auto reply = m_panel->command(command.code, command.args, panelTimeout, error);
    if (!reply) {
        // The request may have been carried out; sending it again could do it twice.
        publishResult(c, "unknown", "no answer from the panel (" + error + "); not repeated");
        losePanel(error);
        return;
    }
    if (reply->result == 0)
        publishResult(c, "OK", "done");
    else if (reply->result == static_cast<std::uint16_t>(protocol::CommandResult::REJECTED))
        publishResult(c, "REJECTED", "the panel refused the value");
    else
        publishResult(c, client::commandResultName(reply->result), "the panel did not carry it out");
    poll();
}

int Bridge::run(const std::atomic<bool>& stop) {
    std::string error;
    if (!m_broker->start(error)) {
        log(error);
        return 1;
    }
    while (!stop) {
        if (m_rediscover.exchange(false)) {
            // Everything again, configs first: Home Assistant then reads the retained values anew.
            m_published.clear();
            if (m_panel)
                poll();
            publishAvailability();
        }
        if (m_broker->takeNewConnection()) {
            // A restarted broker may have lost every retained message: send them all again.
            m_published.clear();
            if (m_panel)
                poll();
            publishAvailability();
        }
        if (!m_panel && Clock::now() >= m_nextPanelAttempt)
            connectPanel();

        std::deque<Command> commands;
        {
            std::unique_lock lock(m_commandLock);
            if (m_commands.empty() && !m_panel)
                m_commandArrived.wait_for(lock, passWait);
            commands.swap(m_commands);
        }
        for (const auto& c : commands)
            handle(c);
        if (!commands.empty() || !m_panel)
            continue;

        if (Clock::now() >= m_nextPoll) {
            poll();
            continue;
        }
        std::string why;
        const auto event = m_panel->nextEvent(passWait, why);
        if (event)
            poll();
        else if (!m_panel->connected())
            losePanel(why);
    }
    // The panel is left as it is; only the broker hears that the bridge goes.
    m_broker->stop();
    return 0;
}

} // namespace mqttbridge
