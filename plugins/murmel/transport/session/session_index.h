#pragma once
// A part that lists some of the table's sessions by SessionRef: the sockets
// the tick polls, the outbox, the timers, the hellos waiting to be answered.
// Each registers with the table when it is made and hears there of every
// session moved to another key, removed, or cleared with all the others; so
// a re-key, a close and a close of all stay one call of the table's, however
// many lists there are.

namespace kelvane::plugin::murmel {

class Session;

class SessionIndex {
public:
    // The session is under its new key now: what was listed under the old
    // one is stale.
    virtual void rekeyed(Session& session) = 0;
    // The session is about to be removed.
    virtual void removed(Session& session) = 0;
    // Every session was removed.
    virtual void cleared() = 0;

protected:
    ~SessionIndex() = default;
};

}  // namespace kelvane::plugin::murmel
