#pragma once
// An accepted session whose handshake just finished, settled: moved from its
// temporary key to the key of its verified node id and reported established,
// after any other connection of the same peer is resolved. Both peers keep
// the connection the peer with the smaller node id opened. The resolver says
// which sessions lose and whether one still holds what the peer wrote into
// it; its caller, once routing returned, drains such a loser through the
// frame reader (the loser speaks for the peer meanwhile) before the resolver
// closes it. It owns no state: the rule, the re-key and the close act on the
// parts it is given.

#include <cstdint>
#include <optional>
#include <vector>

#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

class DuplicateResolver {
public:
    DuplicateResolver(const SessionShared& shared, SessionTable& table, SessionSender& sender, SessionCloser& closer)
        : shared_(shared), table_(table), sender_(sender), closer_(closer) {}
    DuplicateResolver(const DuplicateResolver&) = delete;
    DuplicateResolver& operator=(const DuplicateResolver&) = delete;

    // The other connections of the accepted session's peer, resolved by the
    // rule: those ended on purpose close now, and the ones that lose the tie
    // (the accepted session itself, maybe) are named, each for `hand_over`
    // and then `close_loser`.
    std::vector<SessionRef> losers_of(SessionRef accepted);
    // True when the loser still holds what the peer wrote into it (it was
    // established): it hands that over, to be drained before it closes.
    bool hand_over(SessionRef loser);
    // Closes a loser with "duplicate_resolved", a goodbye last when it handed over.
    void close_loser(SessionRef loser);
    // Re-keys the accepted session under its verified node id and reports it
    // established, unless it lost; where it is then, for the frames that
    // waited for that to be routed.
    std::optional<SessionRef> settle(SessionRef accepted);

private:
    const SessionShared& shared_;
    SessionTable& table_;
    SessionSender& sender_;
    SessionCloser& closer_;
};

}  // namespace kelvane::plugin::murmel
