#include "murmel/transport/session/session_timers.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kelvane::plugin::murmel {

SessionTimers::SessionTimers(const SessionShared& shared, SessionTable& table) : shared_(shared), table_(table) {
    table_.add_index(*this);
}

void SessionTimers::schedule(Session& session, double at) {
    double& deadline = session.timer({}).deadline;
    if (!(at < deadline)) return;
    // The entry listed before stays in the heap and is skipped when it comes up.
    deadline = at;
    deadlines_.push_back({at, session.ref()});
    std::push_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
}

void SessionTimers::rekeyed(Session& session) {
    // The entries under the old key are skipped from now on.
    session.timer({}).deadline = HUGE_VAL;
    reschedule(session);
}

double SessionTimers::next_due(const Session& session) const {
    const double clock = shared_.clock;
    if (!session.close_reason().empty()) return clock;
    switch (session.state()) {
        case SessionState::auth_failed:
        case SessionState::goodbye_received:
        case SessionState::closing:
            return clock;
        case SessionState::established:
        case SessionState::handing_over: {
            const double timeout = session.receiving().last_recv + shared_.limits.keepalive_timeout;
            if (session.pings().ping_outstanding) return timeout;
            return std::min(timeout, session.sending().last_send + shared_.limits.keepalive_interval);
        }
        case SessionState::connecting:
        case SessionState::awaiting_hello:
        case SessionState::hello_sent:
        case SessionState::response_sent:
            break;
    }
    return session.started_at() + shared_.limits.handshake_timeout;
}

Session* SessionTimers::take_due() {
    // Entries come up in time order; one whose session was closed, re-keyed
    // or listed for another time since is skipped.
    while (!deadlines_.empty() && deadlines_.front().at <= shared_.clock) {
        std::pop_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
        const Deadline due = deadlines_.back();
        deadlines_.pop_back();
        Session* session = table_.find_live(due.ref);
        if (session == nullptr) continue;
        double& deadline = session->timer({}).deadline;
        if (due.at != deadline) continue;
        deadline = HUGE_VAL;
        return session;
    }
    return nullptr;
}

}  // namespace kelvane::plugin::murmel
