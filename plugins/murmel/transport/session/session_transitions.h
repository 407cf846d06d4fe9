#pragma once
// Every change of a session's state, taken together with the session's next
// deadline: a session that now closes at the end of the tick is due at once,
// one whose channel opened is due for its keep-alive, one ended on purpose by
// the end of its grace. A transition asked of a session in a state it does
// not start from changes nothing and is logged as a protocol fault: the state
// it had stays. It owns no state: the session's state is the session's and
// the deadlines are the timers'.

#include <cstdint>
#include <span>
#include <string>

#include "murmel/transport/session/session.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_timers.h"

namespace kelvane::plugin::murmel {

class SessionTransitions {
public:
    SessionTransitions(const SessionShared& shared, SessionTimers& timers) : shared_(shared), timers_(timers) {}
    SessionTransitions(const SessionTransitions&) = delete;
    SessionTransitions& operator=(const SessionTransitions&) = delete;

    // Each as Session's of the same name; true when it was taken.
    bool connect_finished(Session& session) { return taken(session, session.connect_finished({}), "connect_finished"); }
    bool hello_answered(Session& session) { return taken(session, session.hello_answered({}), "hello_answered"); }
    bool open_channel(Session& session, std::span<const uint8_t, 64> keys) {
        return taken(session, session.open_channel({}, keys), "open_channel");
    }
    bool handshake_failed(Session& session) { return taken(session, session.handshake_failed({}), "handshake_failed"); }
    bool end_after_tick(Session& session) { return taken(session, session.end_after_tick({}), "end_after_tick"); }
    bool mark_for_close(Session& session, const char* reason) {
        return taken(session, session.mark_for_close({}, reason), "mark_for_close");
    }
    bool hand_over(Session& session) { return taken(session, session.hand_over({}), "hand_over"); }
    // It may wait kClosingSeconds for what it queued to go.
    bool begin_closing(Session& session, const std::string& reason) {
        return taken(session, session.begin_closing({}, reason, shared_.clock + kClosingSeconds), "begin_closing");
    }

private:
    // A transition taken lists the session's timers for its new state; one
    // refused is logged, with the state the session stays in.
    bool taken(Session& session, bool moved, const char* transition);

    const SessionShared& shared_;
    SessionTimers& timers_;
};

}  // namespace kelvane::plugin::murmel
