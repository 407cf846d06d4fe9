#pragma once
// An accepted session whose handshake just finished: moved from its temporary
// key to the key of its verified node id and reported established, after any
// other connection of the same peer is resolved. Both peers keep the
// connection the peer with the smaller node id opened; an established loser
// first hands over what the peer already wrote into it. It owns no state: the
// rule, the re-key and the hand-over act on the parts it is given.

#include <cstdint>

#include "murmel/transport/session/frame_reader.h"
#include "murmel/transport/session/session_closer.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

class DuplicateResolver {
public:
    DuplicateResolver(const SessionShared& shared, SessionTable& table, SessionSender& sender, SessionCloser& closer,
                      FrameReader& reader)
        : shared_(shared), table_(table), sender_(sender), closer_(closer), reader_(reader) {}
    DuplicateResolver(const DuplicateResolver&) = delete;
    DuplicateResolver& operator=(const DuplicateResolver&) = delete;

    // The accepted session under the temporary `key` has its channel open.
    // Unless it loses the tie, `key` is then its verified node id. What a
    // losing duplicate still holds is routed through `sink`.
    void settle_inbound(uint64_t& key, FrameSink& sink);

private:
    void resolve(uint64_t node_id, FrameSink& sink);
    // Closes the loser of a duplicate pair with "duplicate_resolved", after
    // an established one handed over what it holds.
    void close_duplicate(uint64_t key, FrameSink& sink);
    void hand_over(Session& loser, FrameSink& sink);
    // Moves it to the free key `node_id`; every list that names it follows.
    Session& rekey(uint64_t& key, uint64_t node_id);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionSender& sender_;
    SessionCloser& closer_;
    FrameReader& reader_;
};

}  // namespace kelvane::plugin::murmel
