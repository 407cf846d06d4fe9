#include "murmel/transport/session/session_timers.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvane::plugin::murmel {

void SessionTimers::schedule(Session& session, double at) {
    if (!(at < session.deadline)) return;
    // The entry listed before stays in the heap and is skipped when it comes up.
    session.deadline = at;
    deadlines_.push_back({at, {session.key, session.serial}});
    std::push_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
}

void SessionTimers::rekeyed(Session& session) {
    // The entries under the old key are skipped from now on.
    session.deadline = HUGE_VAL;
    reschedule(session);
}

double SessionTimers::next_due(const Session& session) const {
    const double clock = shared_.clock;
    if (!session.close_reason.empty()) return clock;
    switch (session.state) {
        case SessionState::auth_failed:
        case SessionState::goodbye_received:
        case SessionState::closing:
            return clock;
        case SessionState::established:
        case SessionState::handing_over: {
            const double timeout = session.last_recv + shared_.limits.keepalive_timeout;
            if (session.ping_outstanding) return timeout;
            return std::min(timeout, session.last_send + shared_.limits.keepalive_interval);
        }
        case SessionState::connecting:
        case SessionState::awaiting_hello:
        case SessionState::hello_sent:
        case SessionState::response_sent:
            break;
    }
    return session.started_at + shared_.limits.handshake_timeout;
}

void SessionTimers::end_after_tick(Session& session) {
    session.state = SessionState::goodbye_received;
    schedule(session, shared_.clock);
}

void SessionTimers::mark_for_close(Session& session, const char* reason) {
    if (session.close_reason.empty()) session.close_reason = reason;
    end_after_tick(session);
}

Session* SessionTimers::take_due() {
    // Entries come up in time order; one whose session was closed, re-keyed
    // or listed for another time since is skipped.
    while (!deadlines_.empty() && deadlines_.front().at <= shared_.clock) {
        std::pop_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
        const Deadline due = deadlines_.back();
        deadlines_.pop_back();
        Session* session = table_.find_live(due.ref);
        if (session == nullptr || due.at != session->deadline) continue;
        session->deadline = HUGE_VAL;
        return session;
    }
    return nullptr;
}

}  // namespace kelvane::plugin::murmel
