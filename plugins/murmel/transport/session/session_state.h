#pragma once
// The states of a session, from its first connect or accept to its close.
// They change only through the session's own transitions (Session), each
// taken only from the states it names, and always with the session's next
// deadline (SessionTransitions).

#include <cstdint>

namespace kelvane::plugin::murmel {

enum class SessionState : int32_t {
    connecting = 0,        // outbound, TCP connect in progress
    awaiting_hello = 1,    // accepted, waiting for the peer's auth_hello
    hello_sent = 2,        // outbound, hello queued, waiting for auth_response
    response_sent = 3,     // accepted, response queued, waiting for auth_complete
    established = 4,       // handshake complete, channel keys in place
    auth_failed = 5,       // closed at the end of the tick
    goodbye_received = 6,  // goodbye or protocol violation; closed at the end of the tick
    // Established, and lost the tie to another connection of the same peer:
    // what the peer already wrote into it is handled (transfer frames aside),
    // then it closes, within the same step.
    handing_over = 7,
    // Ended on purpose while bytes it queued were still waiting for its
    // socket: nothing more is read, routed or queued on it; it closes once
    // they went (or, at the latest, kClosingSeconds later).
    closing = 8,
};

// The longest a session ended on purpose waits for what it queued to go.
inline constexpr double kClosingSeconds = 2.0;

// The close reason of a session whose peer said in its goodbye that it comes
// back at once (build_goodbye_reconnect).
inline constexpr const char* kPeerComesBack = "goodbye_reconnect";

// The state's name, for log lines.
constexpr const char* state_name(SessionState state) {
    switch (state) {
        case SessionState::connecting:
            return "connecting";
        case SessionState::awaiting_hello:
            return "awaiting_hello";
        case SessionState::hello_sent:
            return "hello_sent";
        case SessionState::response_sent:
            return "response_sent";
        case SessionState::established:
            return "established";
        case SessionState::auth_failed:
            return "auth_failed";
        case SessionState::goodbye_received:
            return "goodbye_received";
        case SessionState::handing_over:
            return "handing_over";
        case SessionState::closing:
            return "closing";
    }
    return "unknown";
}

// Its channel is open: it takes application frames and sends them.
inline bool carries_app_frames(SessionState state) {
    return state == SessionState::established || state == SessionState::handing_over;
}

}  // namespace kelvane::plugin::murmel
