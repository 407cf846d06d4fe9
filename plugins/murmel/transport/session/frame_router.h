#pragma once
// Where every frame a session receives goes, by the session's state: the
// handshake's messages to the handshake (and a finished accepted session on
// to its re-key), and on a session whose channel is open, ping and pong to
// the keep-alive, goodbye, and the sealed application frames, opened and
// handed to the owner. It owns no state of its own.

#include <cstdint>
#include <string>

#include "murmel/protocol/frame.h"
#include "murmel/transport/session/duplicate_resolver.h"
#include "murmel/transport/session/frame_reader.h"
#include "murmel/transport/session/keep_alive.h"
#include "murmel/transport/session/session_handshake.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_timers.h"

namespace kelvane::plugin::murmel {

class FrameRouter final : public FrameSink {
public:
    FrameRouter(const SessionShared& shared, SessionTimers& timers, SessionHandshake& handshake, KeepAlive& keep_alive,
                DuplicateResolver& resolver)
        : shared_(shared), timers_(timers), handshake_(handshake), keep_alive_(keep_alive), resolver_(resolver) {}
    FrameRouter(const FrameRouter&) = delete;
    FrameRouter& operator=(const FrameRouter&) = delete;

    void route(Session& session, uint64_t& key, const FrameHeader& header, const std::string& payload) override;

private:
    // Ping, pong, goodbye and sealed frames; application frames travel only sealed.
    void route_open(Session& session, const FrameHeader& header, const std::string& payload);

    const SessionShared& shared_;
    SessionTimers& timers_;
    SessionHandshake& handshake_;
    KeepAlive& keep_alive_;
    DuplicateResolver& resolver_;
};

}  // namespace kelvane::plugin::murmel
