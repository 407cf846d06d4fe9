/*
 * Shared step behind every transition wrapper: the session makes the move itself, and only a move
 * it accepted has its deadlines recomputed.
 */
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

bool SessionTransitions::taken(Session& session, bool moved, const char* transition) {
    if (!moved) {
        shared_.log_session(
            session, std::string("protocol_fault ") + transition + " refused state=" + state_name(session.state()));
        return false;
    }
    // This runs after the move, so next_due reads the new state rather than the old one.
    timers_.reschedule(session);
    return true;
}

}  // namespace kelvane::plugin::murmel
