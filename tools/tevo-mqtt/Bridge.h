#pragma once

#include "tevo-mqtt/BrokerLink.h"
#include "tevo-mqtt/MqttMapping.h"
#include "tevo-mqtt/PanelSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mqttbridge {

struct BridgeOptions {
    PanelAddress panel;
    BrokerOptions broker;
    std::string base;
    std::string discoveryPrefix = "homeassistant";
    Language language = Language::Ru;
    // Home Assistant says "online" here when it starts: every config is published again then.
    std::string birthTopic = "homeassistant/status";
    std::chrono::milliseconds pollInterval{10000};
};

// Keeps the panel and the broker in step: reads the status every poll interval and at once after each state
// event, publishes what changed, and passes command messages to the panel one at a time. Either side may go
// away; the bridge reconnects with a growing delay and says so on the availability topic.
class Bridge {
public:
    // log: one line per connection change and per refused command, from any thread (it is serialised here).
    Bridge(BridgeOptions options, std::ostream& log);
    ~Bridge();

    // Runs until stop is set; 0, or 1 when the MQTT client could not be set up.
    int run(const std::atomic<bool>& stop);

    // At most this many command messages wait for the panel; more are refused on the result topic.
    static constexpr std::size_t commandQueueLimit = 32;
    // Longer command payloads are refused: no command needs more, and the queue stays small.
    static constexpr std::size_t commandPayloadLimit = 256;

private:
    struct Command {
        std::string name;
        std::string payload;
    };

    void log(const std::string& line);
    void onMessage(const std::string& topic, const std::string& payload, bool retained);
    void connectPanel();
    void losePanel(const std::string& why);
    bool poll();
    void pollFuel();
    void handle(const Command& c);
    void publishResult(const Command& c, std::string_view result, std::string_view text);
    // Publishes a retained message unless the broker already has this payload from us.
    void publishRetained(const std::string& topic, const std::string& payload);
    void publishAvailability();

    BridgeOptions m_options;
    std::ostream& m_logStream;
    std::mutex m_logLock;
    std::unique_ptr<BrokerLink> m_broker;

    std::mutex m_commandLock; // guards m_commands
    std::condition_variable m_commandArrived;
    std::deque<Command> m_commands;
    std::atomic<bool> m_rediscover{false}; // set by the MQTT thread on Home Assistant's birth message

    // Used by the bridge's own thread only.
    std::unique_ptr<client::LanClient> m_panel;
    std::optional<DeviceInfo> m_device;
    std::optional<protocol::StatusReport> m_status;
    std::map<std::string, std::string> m_published;
    std::chrono::steady_clock::time_point m_nextPanelAttempt{};
    std::chrono::seconds m_panelDelay{1};
    std::chrono::steady_clock::time_point m_nextPoll{};
};

} // namespace mqttbridge
