#pragma once
// The one way a session ends, whatever ends it: its log line, its removal
// from the table (every part that lists it lets go of it there; its
// destructor wipes its keys and closes its socket), then the report of its
// close, which says whether it was reported established (and so is the
// peer's loss). A session ended on purpose first sends what it queued, in a
// write phase. It owns no state: what it changes belongs to the parts it is
// given.

#include <cstdint>
#include <string>

#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class SessionCloser {
public:
    SessionCloser(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions)
        : shared_(shared), table_(table), transitions_(transitions) {}
    SessionCloser(const SessionCloser&) = delete;
    SessionCloser& operator=(const SessionCloser&) = delete;

    // Nothing when no session has the key.
    void close(uint64_t key, const std::string& reason);
    // Closes it once what it queued (answers to what it handled, a goodbye)
    // went to its socket: in the write phase that sends the last of it,
    // kClosingSeconds later at the latest. Nothing more is read, routed or
    // queued on it meanwhile, so nothing is answered that could not go.
    // Nothing when no session has the key.
    void close_after_sending(uint64_t key, const std::string& reason);

private:
    const SessionShared& shared_;
    SessionTable& table_;
    SessionTransitions& transitions_;
};

}  // namespace kelvane::plugin::murmel
