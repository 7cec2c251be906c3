/*
 * Sorts complete inbound frames by kind and acts on them. An accepted login stamps the connection
 * with the current login generation, and commands reach the executor only while that stamp matches
 * and the policy agrees. The executor writes its data straight into the frame that goes back. The
 * verdict tells the connection whether to stay open; requests too short to decode and failed sends
 * end it.
 */
#include "net/Dispatcher.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"

namespace net {

using protocol::MessageKind;

Dispatcher::Dispatcher(runtime::AppContext& ctx, CommandExecutor& executor)
    : m_ctx(ctx), m_executor(executor) {}

Verdict Dispatcher::dispatchFrame(Connection& conn, const FrameBuffer& frame) {
    const MessageKind k = frame.header().kind;
    if (k == protocol::kind::commandRequest)
        return command(conn, frame, true);
    if (k == protocol::kind::commandNoReply)
        return command(conn, frame, false);
    if (k == protocol::kind::loginRequest)
        return login(conn, frame);
    if (k == protocol::kind::commandKeepAlive || k == protocol::kind::keepAlive)
        return Verdict::Keep;
    return Verdict::Drop;
}

Verdict Dispatcher::command(Connection& conn, const FrameBuffer& frame, bool wantReply) {
    const auto payload = frame.payload();
    if (payload.size() < 2)
        return Verdict::Drop;
    const std::uint16_t code = protocol::getU16(payload, 0);
    const auto args = payload.subspan(2);
    const bool allowed = loggedIn(conn) && (!m_policy || m_policy->commandsAllowed(conn));
    if (!wantReply) {
        // A refused command without a reply is dropped silently, and the connection stays.
        if (allowed)
            (void)m_executor.execute(code, args, nullptr);
        return Verdict::Keep;
    }
    // The reply is built straight into a pooled frame: steady traffic allocates nothing.
    FrameBufferPtr out = conn.takeBuffer();
    // Without a buffer the command is not run at all, so no change is made whose result could not
    // be reported.
    if (!out)
        return Verdict::Keep;
    // The 4 bytes skipped after the header hold the command code and the result. The header itself
    // is written last, because its length depends on what the executor produced.
    ReplyBuffer reply{std::span(out->bytes).subspan(protocol::headerSize + 4, protocol::maxReplyData)};
    const protocol::CommandResult result =
        allowed ? m_executor.execute(code, args, &reply) : protocol::CommandResult::NOT_LOGGED_IN;
    // Data counts only on OK: 10 bytes of it give a payload length of 14, any other result gives
    // 4.
    const std::size_t dataLength = result == protocol::CommandResult::OK ? reply.length : 0;
    protocol::encodeHeader({protocol::kind::commandReply, static_cast<std::uint16_t>(4 + dataLength)},
                           out->bytes);
    protocol::putU16(out->bytes, protocol::headerSize, code);
    protocol::putU16(out->bytes, protocol::headerSize + 2, static_cast<std::uint16_t>(result));
    return conn.send(std::move(out)) == SendResult::Failed ? Verdict::Drop : Verdict::Keep;
}

Verdict Dispatcher::login(Connection& conn, const FrameBuffer& frame) {
    const auto request = protocol::decodeLoginRequest(frame.payload());
    if (!request)
        return Verdict::Drop;
    bool accepted = false;
    if (!m_policy || m_policy->mayTryLogin(conn)) {
        std::uint32_t serial = 0;
        std::uint32_t password = 0;
        {
            // The lock covers only the copying, so neither the policy nor the send runs under it.
            runtime::PlantLockGuard lock(m_ctx);
            serial = static_cast<std::uint32_t>(m_ctx.settings.service.SERIAL);
            password = static_cast<std::uint32_t>(m_ctx.settings.user.LAN_PWD);
        }
        // Without a password set nobody may log in, whatever the peer sends.
        accepted = request->tag == 0 && request->deviceType == protocol::deviceTypeCode &&
                   request->serial == serial && password != 0 && request->password == password;
        if (m_policy)
            m_policy->loginTried(conn, accepted);
    }
    // A refused attempt does not clear an earlier login on the same connection, and the peer may
    // try again.
    if (accepted) {
        conn.loggedIn = true;
        conn.loginGeneration = m_generation;
    }
    const auto reply = protocol::encodeLoginReply(
        {request->tag, accepted ? protocol::LoginResult::Accepted : protocol::LoginResult::Refused});
    return conn.sendFrame(protocol::kind::loginReply, reply) == SendResult::Failed ? Verdict::Drop
                                                                                   : Verdict::Keep;
}

} // namespace net
