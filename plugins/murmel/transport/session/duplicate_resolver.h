#pragma once
// An accepted session whose handshake just finished, settled: moved from its
// temporary key to the key of its verified node id and reported established,
// after any other connection of the same peer is resolved. Both peers keep
// the connection the peer with the smaller node id opened. The resolver says
// which sessions lose and whether one still holds what the peer wrote into
// it; its caller, once routing returned, drains such a loser through the
// frame reader before the resolver lets it go. A loser that sits on the
// peer's key (the kept connection takes that key) closes at once, a goodbye
// last. The accepted session itself, when it loses, stays until the write
// phase: it speaks for the peer while the kept connection is still in its
// handshake, so that what answering its frames queues goes on it, and its
// goodbye goes last. The resolver owns those losers until then; the rule,
// the re-key and the close act on the parts it is given.

#include <cstdint>
#include <optional>
#include <vector>

#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_index.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class DuplicateResolver final : public SessionIndex {
public:
    DuplicateResolver(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions,
                      SessionSender& sender, SessionCloser& closer);
    DuplicateResolver(const DuplicateResolver&) = delete;
    DuplicateResolver& operator=(const DuplicateResolver&) = delete;

    // The other connections of the accepted session's peer, resolved by the
    // rule: those ended on purpose close now, those handing over already are
    // left to their write phase, and the ones that lose the tie (the
    // accepted session itself, maybe) are named, each for `hand_over` and
    // then `let_go`.
    std::vector<SessionRef> losers_of(SessionRef accepted);
    // True when the loser still holds what the peer wrote into it (it was
    // established): it hands that over, to be drained before it goes.
    bool hand_over(SessionRef loser);
    // A loser on the peer's key closes now with "duplicate_resolved", a
    // goodbye last when it handed over; one handing over on a temporary key
    // waits for the write phase (`close_handed_over`).
    void let_go(SessionRef loser);
    // Re-keys the accepted session under its verified node id and reports it
    // established, unless it lost; where it is then, for the frames that
    // waited for that to be routed.
    std::optional<SessionRef> settle(SessionRef accepted);
    // The write phase: each loser that handed over sends what answering its
    // frames queued (held or not), a goodbye last, and closes with
    // "duplicate_resolved".
    void close_handed_over();

    // A loser keeps its temporary key; one gone is skipped.
    void rekeyed(Session&) override {}
    void removed(Session&) override {}
    void cleared() override { handed_over_.clear(); }

private:
    // Queues the goodbye, sends what it can, held or not, and closes the loser.
    void close_loser(Session& session);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionTransitions& transitions_;
    SessionSender& sender_;
    SessionCloser& closer_;
    std::vector<SessionRef> handed_over_;
};

}  // namespace kelvane::plugin::murmel
