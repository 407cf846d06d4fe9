#include "murmel/transport/session/keep_alive.h"

#include <vector>

#include "murmel/protocol/frame.h"

namespace kelvane::plugin::murmel {

void KeepAlive::maintain() {
    std::vector<SessionRef> at_limit;
    while (Session* session = timers_.take_due()) {
        const SessionRef ref = session->ref();
        const std::string reason = due_close(*session);
        if (!reason.empty()) {
            closer_.close(ref.key, reason);
            continue;
        }
        // A timer at its very limit fires only once the clock is past it:
        // looked at again next tick, not again in this one.
        if (timers_.next_due(*session) <= shared_.clock) {
            at_limit.push_back(ref);
        } else {
            timers_.reschedule(*session);
        }
    }
    for (const SessionRef& ref : at_limit) {
        if (Session* session = table_.find_live(ref)) timers_.reschedule(*session);
    }
}

std::string KeepAlive::due_close(Session& session) {
    const double clock = shared_.clock;
    const SessionLimits& limits = shared_.limits;
    // Ended on purpose: it goes once what it queued went, or when it may wait no longer.
    if (session.state() == SessionState::closing)
        return session.sending().bytes.empty() || clock >= session.closes_by() ? session.close_reason() : std::string();
    if (session.close_reason().empty()) {
        switch (session.state()) {
            case SessionState::auth_failed:
                return "auth_failed";
            case SessionState::closing:  // answered above
                break;
            case SessionState::goodbye_received:
                return "goodbye_received";
            case SessionState::established:
            case SessionState::handing_over:
                if (clock - session.receiving().last_recv > limits.keepalive_timeout) return "keepalive_timeout";
                // One ping at a time: a peer that does not drain its socket
                // must not make a ping pile up on every tick.
                if (clock - session.sending().last_send > limits.keepalive_interval &&
                    !session.pings().ping_outstanding) {
                    if (sender_.queue_frame(session, FrameType::ping, 0, {})) session.pings({}).ping_outstanding = true;
                }
                break;
            case SessionState::connecting:
            case SessionState::awaiting_hello:
            case SessionState::hello_sent:
            case SessionState::response_sent:
                if (clock - session.started_at() > limits.handshake_timeout) return "auth_timeout";
                break;
        }
    }
    return session.close_reason();
}

void KeepAlive::ping_arrived(Session& session) {
    // A peer that pings and never reads gets one pong until it takes it: a
    // queue of unanswered pongs would grow with every ping.
    PingState& pings = session.pings({});
    if (session.sending().bytes_sent < pings.pong_end) return;
    if (sender_.queue_frame(session, FrameType::pong, 0, {})) pings.pong_end = session.sending().bytes_queued;
}

void KeepAlive::pong_arrived(Session& session) {
    session.pings({}).ping_outstanding = false;
    timers_.reschedule(session);
}

}  // namespace kelvane::plugin::murmel
