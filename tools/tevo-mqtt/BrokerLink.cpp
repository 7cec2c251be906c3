#include "tevo-mqtt/BrokerLink.h"

#include <chrono>
#include <mosquitto.h>

namespace mqttbridge {
namespace {

constexpr int keepAliveSeconds = 30;
constexpr int qos = 1;

void initLibrary() {
    static const int once = mosquitto_lib_init();
    (void)once;
}

} // namespace

BrokerLink::BrokerLink(BrokerOptions options, MessageHandler onMessage, LogHandler log)
    : m_options(std::move(options)), m_onMessage(std::move(onMessage)), m_log(std::move(log)) {}

BrokerLink::~BrokerLink() {
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool BrokerLink::start(std::string& error) {
    initLibrary();
    m_mosq = mosquitto_new(m_options.clientId.c_str(), true, this);
    if (!m_mosq) {
        error = "cannot create the MQTT client";
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &BrokerLink::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &BrokerLink::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &BrokerLink::onMessage);
    mosquitto_publish_callback_set(m_mosq, &BrokerLink::onPublish);
    mosquitto_subscribe_callback_set(m_mosq, &BrokerLink::onSubscribe);
    mosquitto_reconnect_delay_set(m_mosq, 1, 30, true);
    const std::string offline = "offline";
    if (mosquitto_will_set(m_mosq, m_options.willTopic.c_str(), static_cast<int>(offline.size()),
                           offline.data(), qos, true) != MOSQ_ERR_SUCCESS) {
        error = "bad will topic " + m_options.willTopic;
        return false;
    }
    if (m_options.user && mosquitto_username_pw_set(m_mosq, m_options.user->c_str(),
                                                    m_options.password ? m_options.password->c_str()
                                                                       : nullptr) != MOSQ_ERR_SUCCESS) {
        error = "cannot set the broker credentials";
        return false;
    }
    if (m_options.caFile) {
        const int rc =
            mosquitto_tls_set(m_mosq, m_options.caFile->c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "cannot use the CA file " + *m_options.caFile + ": " + mosquitto_strerror(rc);
            return false;
        }
    }
    // A broker that is down now is tried again by the thread; only a name that cannot be resolved at all is
    // worth a line here.
    const int rc = mosquitto_connect_async(m_mosq, m_options.host.c_str(), m_options.port, keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS)
        m_log("cannot reach the broker " + m_options.host + " port " + std::to_string(m_options.port) + ": " +
              (rc == MOSQ_ERR_ERRNO ? "connection failed" : mosquitto_strerror(rc)) + "; retrying");
    if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        error = "cannot start the MQTT client's thread";
        return false;
    }
    m_started = true;
    return true;
}

void BrokerLink::stop() {
    if (!m_started)
        return;
    m_started = false;
    if (m_connected) {
        int mid = 0;
        const std::string offline = "offline";
        if (mosquitto_publish(m_mosq, &mid, m_options.willTopic.c_str(), static_cast<int>(offline.size()),
                              offline.data(), qos, true) == MOSQ_ERR_SUCCESS) {
            std::unique_lock lock(m_lock);
            m_deliveredChanged.wait_for(lock, std::chrono::seconds(1),
                                        [&] { return m_delivered.count(mid) > 0; });
        }
    }
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    m_connected = false;
}

bool BrokerLink::publish(const std::string& topic, const std::string& payload, bool retain) {
    // A command's result may go out before the last subscription is acknowledged: the command came in on it.
    if (!m_mosq || (retain && !m_connected))
        return false;
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    return rc == MOSQ_ERR_SUCCESS;
}

void BrokerLink::onConnect(mosquitto* m, void* self, int rc) {
    auto* link = static_cast<BrokerLink*>(self);
    if (rc != 0) {
        link->m_log(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
        return;
    }
    link->m_pendingSubscriptions = static_cast<int>(link->m_subscriptions.size());
    if (link->m_subscriptions.empty())
        link->becomeReady();
    for (const auto& topic : link->m_subscriptions)
        mosquitto_subscribe(m, nullptr, topic.c_str(), qos);
}

void BrokerLink::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* link = static_cast<BrokerLink*>(self);
    if (--link->m_pendingSubscriptions == 0)
        link->becomeReady();
}

void BrokerLink::becomeReady() {
    m_connected = true;
    m_newConnection = true;
    m_log(std::string(m_everConnected.exchange(true) ? "connected to the broker again"
                                                     : "connected to the broker"));
}

void BrokerLink::onDisconnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<BrokerLink*>(self);
    const bool was = link->m_connected.exchange(false);
    if (was && rc != 0)
        link->m_log("lost the broker; reconnecting");
}

void BrokerLink::onMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* link = static_cast<BrokerLink*>(self);
    if (!msg->topic)
        return;
    const std::string payload =
        msg->payload && msg->payloadlen > 0
            ? std::string(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen))
            : std::string();
    link->m_onMessage(msg->topic, payload, msg->retain);
}

void BrokerLink::onPublish(mosquitto*, void* self, int mid) {
    auto* link = static_cast<BrokerLink*>(self);
    {
        std::lock_guard lock(link->m_lock);
        // Only the last will's stand-in is waited for; keep the set from growing with every message.
        if (link->m_delivered.size() > 64)
            link->m_delivered.clear();
        link->m_delivered.insert(mid);
    }
    link->m_deliveredChanged.notify_all();
}

} // namespace mqttbridge
