#include "murmel/transport/session/frame_router.h"

#include <span>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

bool FrameRouter::route(Session& session, const FrameHeader& header, const std::string& payload) {
    switch (session.state()) {
        case SessionState::awaiting_hello:
            if (header.type == FrameType::auth_hello) handshake_.hello_arrived(session, payload);
            break;
        case SessionState::hello_sent:
            if (header.type == FrameType::auth_response) handshake_.on_auth_response(session, payload);
            break;
        case SessionState::response_sent:
            // Frames that came in the same read as auth_complete must find
            // the session under its verified id: they wait until it is settled.
            if (header.type == FrameType::auth_complete && handshake_.on_auth_complete(session, payload)) return false;
            break;
        case SessionState::established:
        case SessionState::handing_over:
            route_open(session, header, payload);
            break;
        case SessionState::connecting:
        case SessionState::auth_failed:
        case SessionState::goodbye_received:
        case SessionState::closing:
            break;
    }
    return true;
}

void FrameRouter::route_open(Session& session, const FrameHeader& header, const std::string& payload) {
    switch (header.type) {
        case FrameType::ping:
            return keep_alive_.ping_arrived(session);
        case FrameType::pong:
            return keep_alive_.pong_arrived(session);
        case FrameType::goodbye:
            // A peer that says it comes back at once is no lost link: its
            // owner keeps what is written to it meanwhile and dials again.
            if (goodbye_says_reconnect(payload)) {
                transitions_.mark_for_close(session, kPeerComesBack);
            } else {
                transitions_.end_after_tick(session);
            }
            return;
        case FrameType::sealed: {
            const std::span<const uint8_t> envelope(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
            OpenedAppFrame opened;
            if (!session.open(envelope, opened)) {
                shared_.log_session(session, "protocol_violation bad_envelope");
                transitions_.end_after_tick(session);
                return;
            }
            // No transfer starts or goes on over a connection that closes as
            // a duplicate (see DuplicateResolver).
            if (session.state() == SessionState::handing_over && is_transfer_frame_type(opened.type)) return;
            shared_.events.add(SessionAppFrame{session.proof(), opened.type, opened.stream_id,
                                               std::string(opened.payload.begin(), opened.payload.end())});
            return;
        }
        default:
            if (is_app_frame_type(header.type)) {
                shared_.log_session(session, "protocol_violation clear_app_frame");
                transitions_.end_after_tick(session);
            }
            return;
    }
}

}  // namespace kelvane::plugin::murmel
