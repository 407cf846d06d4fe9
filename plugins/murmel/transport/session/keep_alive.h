#pragma once
// Pings, pongs and the end of every tick: sessions whose timers are due are
// pinged after an idle interval (one ping at a time) or closed, a silent
// established one with "keepalive_timeout", a handshake past its deadline
// with "auth_timeout", and one marked to close with its reason; a ping is
// answered with one pong at a time. It owns each session's ping state
// (PingState).

#include <string>

#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_timers.h"

namespace kelvane::plugin::murmel {

class KeepAlive {
public:
    KeepAlive(const SessionShared& shared, SessionTable& table, SessionTimers& timers, SessionSender& sender,
              SessionCloser& closer)
        : shared_(shared), table_(table), timers_(timers), sender_(sender), closer_(closer) {}
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

    void maintain();
    // A ping came: answered, unless the pong to an earlier one has not gone yet.
    void ping_arrived(Session& session);
    // A pong came: the next ping may go.
    void pong_arrived(Session& session);

private:
    // The close reason its timers or its state give now (a ping may be queued
    // on the way); empty while it lives on.
    std::string due_close(Session& session);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionTimers& timers_;
    SessionSender& sender_;
    SessionCloser& closer_;
};

}  // namespace kelvane::plugin::murmel
