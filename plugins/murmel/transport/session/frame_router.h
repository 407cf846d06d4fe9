#pragma once
// Where every frame a session receives goes, by the session's state: the
// handshake's messages to the handshake, and on a session whose channel is
// open, ping and pong to the keep-alive, goodbye, and the sealed application
// frames, opened and reported to the owner. An accepted session whose
// handshake just finished stops its routing there: its caller settles it
// (DuplicateResolver) before its next frame. It owns no state of its own.

#include <cstdint>
#include <string>

#include "murmel/protocol/frame.h"
#include "murmel/transport/session/frame_reader.h"
#include "murmel/transport/session/keep_alive.h"
#include "murmel/transport/session/session_handshake.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class FrameRouter final : public FrameSink {
public:
    FrameRouter(const SessionShared& shared, SessionTransitions& transitions, SessionHandshake& handshake,
                KeepAlive& keep_alive)
        : shared_(shared), transitions_(transitions), handshake_(handshake), keep_alive_(keep_alive) {}
    FrameRouter(const FrameRouter&) = delete;
    FrameRouter& operator=(const FrameRouter&) = delete;

    bool route(Session& session, const FrameHeader& header, const std::string& payload) override;

private:
    // Ping, pong, goodbye and sealed frames; application frames travel only sealed.
    void route_open(Session& session, const FrameHeader& header, const std::string& payload);

    const SessionShared& shared_;
    SessionTransitions& transitions_;
    SessionHandshake& handshake_;
    KeepAlive& keep_alive_;
};

}  // namespace kelvane::plugin::murmel
