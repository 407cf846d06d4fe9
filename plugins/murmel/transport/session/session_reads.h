#pragma once
// The read of a tick: one poll() over every session's socket; finished
// connects send their hello, readable sockets are read with their frames
// routed, and an accepted session whose handshake finished is settled (its
// peer's other connections resolved) before its next frame is routed. It
// owns no state: what it changes belongs to the parts it is given.

#include "murmel/transport/session/duplicate_resolver.h"
#include "murmel/transport/session/frame_reader.h"
#include "murmel/transport/session/frame_router.h"
#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_opener.h"
#include "murmel/transport/session/session_sockets.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

class SessionReads {
public:
    SessionReads(SessionTable& table, SessionSockets& sockets, SessionOpener& opener, SessionCloser& closer,
                 FrameReader& reader, DuplicateResolver& resolver, FrameRouter& router)
        : table_(table),
          sockets_(sockets),
          opener_(opener),
          closer_(closer),
          reader_(reader),
          resolver_(resolver),
          router_(router) {}
    SessionReads(const SessionReads&) = delete;
    SessionReads& operator=(const SessionReads&) = delete;

    // Every socket that is ready now.
    void read_ready();

private:
    // The accepted session's peer's other connections are resolved, each
    // that loses draining what the peer wrote into it first; then it is
    // settled under its verified id, and the frames that waited are routed.
    void settle_accepted(SessionRef accepted);

    SessionTable& table_;
    SessionSockets& sockets_;
    SessionOpener& opener_;
    SessionCloser& closer_;
    FrameReader& reader_;
    DuplicateResolver& resolver_;
    FrameRouter& router_;
};

}  // namespace kelvane::plugin::murmel
