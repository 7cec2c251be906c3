#pragma once

#include "net/CommandExecutor.h"
#include "net/Connection.h"
#include "runtime/AppContext.h"

#include <cstdint>

namespace net {

// What the owner of the connections adds to the login rules.
class SessionPolicy {
public:
    virtual ~SessionPolicy() = default;
    // Asked before every command; false answers it NOT_LOGGED_IN (access was switched off since the login).
    virtual bool commandsAllowed(const Connection&) { return true; }
    // Asked before a login is checked; false refuses it unchecked (too many wrong logins from that peer).
    virtual bool mayTryLogin(const Connection&) { return true; }
    virtual void loginTried(const Connection&, bool /*accepted*/) {}
};

// Decides what each inbound frame means: logins, commands (only for a logged-in peer), keep-alives; any other
// kind of frame ends the connection.
class Dispatcher final : public FrameHandler {
public:
    // ctx, executor: not owned; outlive the dispatcher.
    Dispatcher(runtime::AppContext& ctx, CommandExecutor& executor);

    Verdict dispatchFrame(Connection& conn, const FrameBuffer& frame) override;

    // Ends every login made so far (the password or the access switches changed): such peers are answered
    // NOT_LOGGED_IN until they log in again.
    void endLogins() { ++m_generation; }
    bool loggedIn(const Connection& conn) const {
        return conn.loggedIn && conn.loginGeneration == m_generation;
    }

    // policy: not owned; null for no limits beyond the login itself.
    void setPolicy(SessionPolicy* policy) { m_policy = policy; }

private:
    Verdict command(Connection& conn, const FrameBuffer& frame, bool wantReply);
    Verdict login(Connection& conn, const FrameBuffer& frame);

    runtime::AppContext& m_ctx;
    CommandExecutor& m_executor;
    std::uint64_t m_generation = 1;
    SessionPolicy* m_policy = nullptr;
};

} // namespace net
