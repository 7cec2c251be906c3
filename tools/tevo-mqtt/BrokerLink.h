#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace mqttbridge {

struct BrokerOptions {
    std::string host;
    std::uint16_t port = 1883;
    std::string clientId;
    std::optional<std::string> user;
    std::optional<std::string> password; // kept in memory only; never written anywhere
    std::optional<std::string> caFile;   // TLS to the broker, checked against this CA
    std::string willTopic;               // gets "offline" (retained) when the bridge vanishes
};

// The bridge's connection to an MQTT broker, kept on a network thread of its own. Whatever happens to the
// broker - not up yet, its name not resolving yet, gone, restarted - the thread tries again with a growing
// delay (1 s up to 30 s), from the first attempt on. Callbacks run on that thread.
class BrokerLink {
public:
    // retained: the broker kept the message and hands it over on subscribing, not because someone sent it
    // now.
    using MessageHandler =
        std::function<void(const std::string& topic, const std::string& payload, bool retained)>;
    using LogHandler = std::function<void(const std::string& line)>;

    BrokerLink(BrokerOptions options, MessageHandler onMessage, LogHandler log);
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    // Topics subscribed after every connection; set before start.
    void setSubscriptions(std::vector<std::string> topics) { m_subscriptions = std::move(topics); }

    // Sets the client up and starts its thread; false (error says why) only when the set-up itself fails
    // (for example an unreadable CA file). An unreachable broker, or one whose name does not resolve yet, is
    // retried, not an error.
    bool start(std::string& error);
    // Publishes "offline" on the will topic, waits up to a second for the broker to take it, disconnects and
    // ends the thread.
    void stop();

    // QoS 1. A retained message is refused (false) while not connected: nothing is kept for a later
    // connection, since everything retained is published again after each one. False also when the message
    // could not be queued.
    bool publish(const std::string& topic, const std::string& payload, bool retain);

    bool connected() const { return m_connected; }
    // True once after every new connection: everything retained is then published again, since a broker that
    // restarted may have forgotten it.
    bool takeNewConnection() { return m_newConnection.exchange(false); }

private:
    static void onConnect(mosquitto* m, void* self, int rc);
    static void onDisconnect(mosquitto* m, void* self, int rc);
    static void onMessage(mosquitto* m, void* self, const mosquitto_message* msg);
    static void onPublish(mosquitto* m, void* self, int mid);
    static void onSubscribe(mosquitto* m, void* self, int mid, int count, const int* granted);
    void becomeReady();
    // The thread: connects, runs the network loop until the connection ends, waits, again, until stop().
    void keepConnected();
    // One connection attempt and, if it gets anywhere, its network loop; why it ended.
    std::string runConnection(bool first);
    bool stopping();
    // Waits up to delay or until stop(); false when stopping.
    bool pause(std::chrono::milliseconds delay);

    BrokerOptions m_options;
    MessageHandler m_onMessage;
    LogHandler m_log;
    std::vector<std::string> m_subscriptions;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::mutex m_threadLock; // guards m_stopping and m_pumping
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    // The thread is in the network loop of a connection (attempt): only then may another thread disconnect.
    bool m_pumping = false;
    // Set by every connection that got as far as ready: the next failure starts the delays from 1 s again.
    std::atomic<bool> m_readyThisConnection{false};
    std::string m_refusal; // the broker's reason for refusing the last attempt; network thread only
    // Connected and every subscription acknowledged: only then is anything published, so that whoever sees
    // the bridge's messages can be sure it hears the command topics.
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_pendingSubscriptions{0};
    std::atomic<bool> m_newConnection{false};
    std::atomic<bool> m_everConnected{false};
    std::mutex m_lock; // guards m_delivered
    std::condition_variable m_deliveredChanged;
    std::set<int> m_delivered;
};

} // namespace mqttbridge
