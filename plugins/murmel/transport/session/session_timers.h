#pragma once
// When each session's timers are next looked at: its handshake deadline, its
// keep-alive ping or time-out, or a close that is due now. It owns the
// deadline heap, earliest first, and each session's listed time
// (TimerEntry); an entry made stale by a later listing, a close or a new key
// is skipped when it comes up. As an index of the table it lists a re-keyed
// session again under its new key.

#include <vector>

#include "murmel/transport/session/session_index.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

class SessionTimers final : public SessionIndex {
public:
    SessionTimers(const SessionShared& shared, SessionTable& table);
    SessionTimers(const SessionTimers&) = delete;
    SessionTimers& operator=(const SessionTimers&) = delete;

    // Lists the session's timers for `at` when that is earlier than what is listed.
    void schedule(Session& session, double at);
    // Its timers again, after its state or times changed.
    void reschedule(Session& session) { schedule(session, next_due(session)); }
    double next_due(const Session& session) const;

    // The next session whose listed time has come, taken off the heap (it is
    // listed again only by schedule); null when none is due.
    Session* take_due();

    // Listed again under its new key.
    void rekeyed(Session& session) override;
    // Its entries are skipped when they come up.
    void removed(Session&) override {}
    void cleared() override { deadlines_.clear(); }

private:
    struct Deadline {
        double at;
        SessionRef ref;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    const SessionShared& shared_;
    SessionTable& table_;
    std::vector<Deadline> deadlines_;
};

}  // namespace kelvane::plugin::murmel
