#include "tevo-mqtt/BrokerLink.h"

#include "platform/StartThread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mosquitto.h>

namespace mqttbridge {
namespace {

constexpr int keepAliveSeconds = 30;
constexpr int qos = 1;
constexpr std::chrono::milliseconds firstRetryDelay{1000};
constexpr std::chrono::milliseconds lastRetryDelay{30000};
// The network loop's longest sleep: a publish or stop() wakes it at once anyway.
constexpr int loopWaitMs = 1000;

std::string describeFailure(int rc, int error) {
    switch (rc) {
    case MOSQ_ERR_EAI:
        return "its name does not resolve";
    case MOSQ_ERR_ERRNO:
        return error ? std::strerror(error) : "connection failed";
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return "the connection was closed";
    case MOSQ_ERR_KEEPALIVE:
        return "no answer within " + std::to_string(keepAliveSeconds) + " s";
    case MOSQ_ERR_TLS:
        return "the TLS handshake failed (is the broker's certificate signed by the CA file?)";
    default:
        return mosquitto_strerror(rc);
    }
}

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
    // The network loop runs on this object's thread, not on one libmosquitto starts: publishing from the
    // bridge's thread must leave the socket to it.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &BrokerLink::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &BrokerLink::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &BrokerLink::onMessage);
    mosquitto_publish_callback_set(m_mosq, &BrokerLink::onPublish);
    mosquitto_subscribe_callback_set(m_mosq, &BrokerLink::onSubscribe);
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
    if (!platform::startThread(m_thread, [this] { keepConnected(); })) {
        error = "cannot start the MQTT client's thread";
        return false;
    }
    return true;
}

void BrokerLink::stop() {
    if (!m_thread.joinable())
        return;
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
    {
        std::lock_guard lock(m_threadLock);
        m_stopping = true;
        // Wakes the network loop at once; outside it the thread sees m_stopping itself.
        if (m_pumping)
            mosquitto_disconnect(m_mosq);
    }
    m_stopRequested.notify_all();
    m_thread.join();
    m_connected = false;
}

bool BrokerLink::stopping() {
    std::lock_guard lock(m_threadLock);
    return m_stopping;
}

bool BrokerLink::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_threadLock);
    return !m_stopRequested.wait_for(lock, delay, [this] { return m_stopping; });
}

void BrokerLink::keepConnected() {
    const std::string where = "the broker " + m_options.host + " port " + std::to_string(m_options.port);
    auto delay = firstRetryDelay;
    std::string lastLine;
    bool first = true;
    while (!stopping()) {
        m_readyThisConnection = false;
        const std::string why = runConnection(first);
        first = false;
        if (stopping())
            break;
        if (m_readyThisConnection)
            delay = firstRetryDelay;
        const std::string line = m_readyThisConnection ? "lost " + where + ": " + why
                                 : m_refusal.empty()   ? "cannot reach " + where + ": " + why
                                                       : "the broker refused the connection: " + m_refusal;
        m_refusal.clear();
        // While the delay still grows every failure is told; after that only a new reason, so that a broker
        // that stays away for days does not fill the log.
        if (line != lastLine || delay < lastRetryDelay)
            m_log(line + "; trying again in " + std::to_string(delay.count() / 1000) + " s");
        lastLine = line;
        if (!pause(delay))
            break;
        delay = std::min(delay * 2, lastRetryDelay);
    }
}

std::string BrokerLink::runConnection(bool first) {
    // The first attempt also records the address; later ones reuse it, and leave alone the socket pair
    // through which a publish from the bridge's thread wakes the loop.
    int rc = first ? mosquitto_connect_async(m_mosq, m_options.host.c_str(), m_options.port, keepAliveSeconds)
                   : mosquitto_reconnect_async(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS)
        return describeFailure(rc, errno);
    {
        std::lock_guard lock(m_threadLock);
        if (m_stopping)
            return {};
        m_pumping = true;
    }
    int savedErrno = 0;
    while (!stopping()) {
        rc = mosquitto_loop(m_mosq, loopWaitMs, 1);
        savedErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS)
            break;
    }
    if (stopping()) {
        // stop() asked for the disconnection; let the loop send it, briefly.
        for (int i = 0; i < 10 && mosquitto_socket(m_mosq) >= 0; ++i)
            mosquitto_loop(m_mosq, 100, 1);
    }
    {
        std::lock_guard lock(m_threadLock);
        m_pumping = false;
    }
    m_connected = false;
    return describeFailure(rc, savedErrno);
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
        // Told by the thread with the delay before the next attempt.
        link->m_refusal = mosquitto_connack_string(rc);
        while (!link->m_refusal.empty() && link->m_refusal.back() == '.')
            link->m_refusal.pop_back();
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
    m_readyThisConnection = true;
    m_newConnection = true;
    m_log(std::string(m_everConnected.exchange(true) ? "connected to the broker again"
                                                     : "connected to the broker"));
}

void BrokerLink::onDisconnect(mosquitto*, void* self, int) {
    // Why, and the next attempt, are told by the thread.
    static_cast<BrokerLink*>(self)->m_connected = false;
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
