/*
 * Talks the panel's framed protocol over one non-blocking socket and makes it look blocking by
 * polling against a deadline. connect opens the socket, and connectThroughRelay puts a TLS session
 * on top of it; from then on sendBytes and receiveSome choose the path by whether m_tls is set.
 * Requests go out through sendFrame, and awaitFrame feeds received bytes to m_reader until the
 * wanted kind of frame appears, putting state events into m_events on the way. Replies are matched
 * by kind, so one request must be finished before the next is sent.
 */
#include "client/LanClient.h"

#include "protocol/Relay.h"
#include "tls/TlsSession.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace client {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting for ever. A passed deadline
// gives 0, which still lets poll report what is ready now.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for events on fd until the deadline; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    // A signal can interrupt poll early; the next round then waits only for the time that is left.
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        // poll also returns a positive count for an error or a hang-up, so true means only that
        // the next socket call will not have to wait, not that it will succeed.
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Assigns out only once the connection stands, so connect can tell success from failure by whether
// m_fd is valid.
bool connectOne(const addrinfo* ai, Clock::time_point deadline, platform::FileDescriptor& out,
                std::string& error) {
    platform::FileDescriptor fd(
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd.valid()) {
        error = std::strerror(errno);
        return false;
    }
    if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
        // EINPROGRESS is the normal result on a non-blocking socket: the connection is still being
        // set up.
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            return false;
        }
        if (!waitFor(fd.get(), POLLOUT, deadline)) {
            error = "timed out";
            return false;
        }
        // A writable socket means the attempt has ended, not that it worked; SO_ERROR holds the
        // outcome. If getsockopt itself fails, soError stays 0 and errno is reported instead.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            error = std::strerror(soError ? soError : errno);
            return false;
        }
    }
    // Requests are small and wait for a reply, so they should not be held back to be merged with
    // later data. The connection also works without the option, so the result is ignored.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    out = std::move(fd);
    return true;
}

} // namespace

std::optional<RelayAddress> parseRelayAddress(const std::string& text, std::uint16_t defaultPort) {
    // Starts with the whole text as host and the default port; the branches below replace only
    // what the text really contains. "[::1]:7000" gives host ::1 and port 7000, and "::1" stays as
    // it is.
    RelayAddress a{text, defaultPort};
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        // Position 1 means "[]", brackets with no address in them.
        if (close == std::string::npos || close == 1)
            return std::nullopt;
        a.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return std::nullopt;
            port = text.substr(close + 2);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        // More than one colon is a bare IPv6 address without a port.
        if (text.find(':', colon + 1) == std::string::npos) {
            a.host = text.substr(0, colon);
            port = text.substr(colon + 1);
            // A colon with nothing after it is malformed and does not fall back to the default
            // port.
            if (port.empty())
                return std::nullopt;
        }
    }
    // from_chars parses into 16 bits, so 65536 is out of range; "80x" stops before the end of the
    // text, and port 0 is refused separately.
    if (!port.empty()) {
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        if (ec != std::errc() || p != port.data() + port.size() || a.port == 0)
            return std::nullopt;
    }
    // Catches empty text as well as a port without a host, such as ":7000".
    if (a.host.empty())
        return std::nullopt;
    return a;
}

LanClient::LanClient() = default;

LanClient::~LanClient() {
    close();
}

// The order matters: the closing notice still needs the socket, and the session goes before the
// configuration it was made from. m_events is left alone, so events received before the connection
// was lost can still be fetched.
void LanClient::close() {
    if (m_tls) {
        m_tls->closeNotify();
        m_tls.reset();
    }
    m_tlsConfig.reset();
    m_fd.reset();
}

// Behind a relay the socket carries TLS records that mean nothing without the session kept here,
// so it is not handed out. Otherwise the caller must close the descriptor.
int LanClient::releaseDescriptor() {
    if (m_tls)
        return -1;
    return m_fd.release();
}

bool LanClient::connectThroughRelay(const RelayAddress& relay, const tls::PskCredentials& key,
                                    std::uint32_t serial, Timeout timeout, std::string& error) {
    // Taken before connecting, so the time spent there is no longer available to the handshake and
    // the relay's answer.
    const auto deadline = Clock::now() + timeout;
    if (!connect(relay.host, relay.port, timeout, error))
        return false;
    m_tlsConfig = std::make_unique<tls::TlsConfig>(tls::Role::Client, key);
    if (!m_tlsConfig->ok()) {
        close();
        error = "the relay key cannot be used";
        return false;
    }
    m_tls = std::make_unique<tls::TlsSession>(*m_tlsConfig);
    m_tls->bind(m_fd.get());
    // On a non-blocking socket the handshake stops whenever it needs the network and says which
    // direction to wait for. The direction can change from round to round.
    for (;;) {
        const tls::TlsStatus s = m_tls->handshake();
        if (s == tls::TlsStatus::Ok)
            break;
        if ((s != tls::TlsStatus::WantRead && s != tls::TlsStatus::WantWrite) ||
            !waitFor(m_fd.get(), s == tls::TlsStatus::WantRead ? POLLIN : POLLOUT, deadline)) {
            // A want status at this point means the wait gave up; any other status means the
            // handshake itself failed.
            const bool timedOut = s == tls::TlsStatus::WantRead || s == tls::TlsStatus::WantWrite;
            close();
            error = timedOut ? "the relay did not finish the TLS handshake in time"
                             : "the TLS handshake with the relay failed (wrong key or identity?)";
            return false;
        }
    }
    const auto hello = protocol::encodeHello(serial);
    // A failed send has already closed the connection, so no close is needed here.
    if (!sendFrame(protocol::kind::relaySelect, hello)) {
        error = "the relay closed the connection";
        return false;
    }
    // The remaining time is cut off at zero; even then awaitFrame still takes what has already
    // arrived.
    const auto frame = awaitFrame(
        protocol::kind::relayAnswer,
        std::chrono::duration_cast<Timeout>(std::max(deadline - Clock::now(), Clock::duration{})), error);
    if (!frame) {
        // awaitFrame leaves the connection open on a time-out, but one that has not joined a panel
        // is of no use to the caller.
        close();
        return false;
    }
    const auto answer = protocol::decodeRelayAnswer(frame->payload);
    // From here on the connection behaves like a direct one, and the caller continues with login.
    if (answer == protocol::RelayAnswer::Joined)
        return true;
    close();
    error = answer == protocol::RelayAnswer::NoSuchPanel
                ? "no panel with serial " + std::to_string(serial) + " is connected to the relay"
            : answer == protocol::RelayAnswer::Full ? "relay full: it serves as many applications as it may"
                                                    : "the relay sent a malformed answer";
    return false;
}

bool LanClient::connect(const std::string& host, std::uint16_t port, Timeout timeout, std::string& error) {
    // Drops the old connection first, along with its half-read frames and queued events, which
    // must not mix with those of the new one.
    close();
    m_reader = {};
    m_events.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return false;
    }
    const auto deadline = Clock::now() + timeout;
    // Overwritten by each failed attempt, so the message names the reason of the last address
    // tried.
    std::string why = "no address";
    // Tries the addresses in the resolver's order. They share one deadline, so time lost on one is
    // missing for the next.
    for (const addrinfo* ai = list; ai; ai = ai->ai_next)
        if (connectOne(ai, deadline, m_fd, why))
            break;
    ::freeaddrinfo(list);
    if (!m_fd.valid())
        error = "cannot connect to " + host + " port " + service + ": " + why;
    return m_fd.valid();
}

// Loops because one write may take only part of the data; bytes then shrinks to the rest. A
// failure closes the connection, since the peer may have received half a frame and could not find
// the start of the next one.
bool LanClient::sendBytes(std::span<const std::uint8_t> bytes) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!bytes.empty() && m_fd.valid()) {
        if (m_tls) {
            const tls::TlsResult r = m_tls->write(bytes);
            if (r.status == tls::TlsStatus::Ok) {
                bytes = bytes.subspan(r.count);
                continue;
            }
            // TLS may have to read before it can go on writing, so either direction can be asked
            // for. The same bytes are then offered again.
            if ((r.status == tls::TlsStatus::WantWrite || r.status == tls::TlsStatus::WantRead) &&
                waitFor(m_fd.get(), r.status == tls::TlsStatus::WantRead ? POLLIN : POLLOUT, deadline))
                continue;
            close();
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which would end the process by default.
        const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd.get(), POLLOUT, deadline))
            continue;
        close();
        return false;
    }
    return m_fd.valid();
}

bool LanClient::sendFrame(protocol::MessageKind kind, std::span<const std::uint8_t> payload) {
    return sendBytes(protocol::encodeFrame(kind, payload));
}

// Returns the first frame of the wanted kind. State events are queued on the way, and frames of
// other kinds are dropped.
std::optional<protocol::FrameReader::Frame> LanClient::awaitFrame(protocol::MessageKind kind, Timeout timeout,
                                                                  std::string& error) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // One receive can bring several frames, so the buffered ones are used up before the socket
        // is read again.
        while (auto f = m_reader.next()) {
            if (f->kind == kind)
                return f;
            if (f->kind == protocol::kind::stateEvent)
                if (auto e = protocol::decodeStateEvent(f->payload))
                    m_events.push_back(*e);
        }
        if (m_reader.broken()) {
            error = "the panel sent a malformed frame";
            close();
            return std::nullopt;
        }
        if (!m_fd.valid()) {
            error = "not connected";
            return std::nullopt;
        }
        std::uint8_t buf[512];
        std::size_t got = 0;
        switch (receiveSome(buf, got, deadline)) {
        case Io::Ok:
            m_reader.feed(std::span(buf, got));
            break;
        case Io::TimedOut:
            // The connection stays open after a time-out; nextEvent depends on this when it waits
            // in short slices.
            error = "no answer from the panel";
            return std::nullopt;
        case Io::Closed:
            error = "the panel closed the connection";
            close();
            return std::nullopt;
        }
    }
}

// Returns after the first bytes that arrive, which may be part of a frame or several frames;
// m_reader puts them together.
LanClient::Io LanClient::receiveSome(std::span<std::uint8_t> into, std::size_t& got,
                                     Clock::time_point deadline) {
    for (;;) {
        if (m_tls) {
            // Bytes already decrypted do not make the socket readable.
            const tls::TlsResult r = m_tls->read(into);
            if (r.status == tls::TlsStatus::Ok) {
                got = r.count;
                return Io::Ok;
            }
            if (r.status != tls::TlsStatus::WantRead && r.status != tls::TlsStatus::WantWrite)
                return Io::Closed;
            if (!waitFor(m_fd.get(), r.status == tls::TlsStatus::WantRead ? POLLIN : POLLOUT, deadline))
                return Io::TimedOut;
            continue;
        }
        if (!waitFor(m_fd.get(), POLLIN, deadline))
            return Io::TimedOut;
        const ssize_t n = ::recv(m_fd.get(), into.data(), into.size(), 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Io::Ok;
        }
        // A count of 0 is the peer's orderly end. An interrupted call, or a socket that turns out
        // to have no data after all, only leads to another wait.
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return Io::Closed;
    }
}

// A refused login is still an answer and comes back as a result; empty means that no usable reply
// was received.
std::optional<protocol::LoginResult> LanClient::login(std::uint32_t serial, std::uint32_t password,
                                                      Timeout timeout, std::string& error) {
    const auto request = protocol::encodeLoginRequest({0, protocol::deviceTypeCode, serial, password});
    if (!sendFrame(protocol::kind::loginRequest, request)) {
        error = "the panel closed the connection";
        return std::nullopt;
    }
    const auto frame = awaitFrame(protocol::kind::loginReply, timeout, error);
    if (!frame)
        return std::nullopt;
    const auto reply = protocol::decodeLoginReply(frame->payload);
    if (!reply) {
        error = "the panel sent a malformed login reply";
        return std::nullopt;
    }
    return reply->result;
}

std::optional<protocol::CommandReply> LanClient::command(protocol::CommandCode code,
                                                         std::span<const std::uint8_t> args, Timeout timeout,
                                                         std::string& error) {
    if (!sendFrame(protocol::kind::commandRequest,
                   protocol::encodeCommandRequest(static_cast<std::uint16_t>(code), args))) {
        error = "the panel closed the connection";
        return std::nullopt;
    }
    const auto frame = awaitFrame(protocol::kind::commandReply, timeout, error);
    if (!frame)
        return std::nullopt;
    auto reply = protocol::decodeCommandReply(frame->payload);
    // Frames are matched by kind alone, so the code inside tells whether the reply belongs to this
    // command. The panel's result code is passed on unchecked, and callers such as readHistory
    // must look at it.
    if (!reply || reply->code != static_cast<std::uint16_t>(code)) {
        error = "the panel sent a reply that does not belong to the command";
        return std::nullopt;
    }
    return reply;
}

// A queued event is returned at once, without touching the socket, even if the connection has
// since been lost.
std::optional<protocol::StateEvent> LanClient::nextEvent(Timeout timeout, std::string& error) {
    if (m_events.empty()) {
        // No frame of kind (0, 0xFFFF) ever arrives, so this only collects events until one is there.
        const auto deadline = Clock::now() + timeout;
        // awaitFrame does not return early for an event, so it runs in slices of at most 100 ms
        // and the queue is checked after each one. With a time-out of 250 ms the slices are about
        // 100, 100 and 50 ms.
        while (m_events.empty()) {
            std::string why;
            awaitFrame({0xFFFF, 0xFFFF}, std::chrono::milliseconds(std::min(remainingMs(deadline), 100)),
                       why);
            if (!m_fd.valid()) {
                error = why;
                return std::nullopt;
            }
            // Checked after a slice, so even a time-out of 0 looks once for data that is already
            // there.
            if (m_events.empty() && remainingMs(deadline) == 0) {
                error = "no event";
                return std::nullopt;
            }
        }
    }
    // Events come out in the order in which they arrived.
    const auto e = m_events.front();
    m_events.pop_front();
    return e;
}

} // namespace client
