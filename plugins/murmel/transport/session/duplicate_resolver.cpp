#include "murmel/transport/session/duplicate_resolver.h"

#include <string>
#include <utility>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/session/session_log.h"

namespace kelvane::plugin::murmel {

DuplicateResolver::DuplicateResolver(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions,
                                     SessionSender& sender, SessionCloser& closer)
    : shared_(shared), table_(table), transitions_(transitions), sender_(sender), closer_(closer) {
    table_.add_index(*this);
}

std::vector<SessionRef> DuplicateResolver::losers_of(SessionRef accepted) {
    std::vector<SessionRef> losers;
    const Session* self = table_.find_live(accepted);
    if (self == nullptr) return losers;
    const uint64_t node_id = self->peer().node_id;
    // It is one of the peer's sessions itself: more than one is a duplicate.
    if (table_.keys_of_peer(node_id).size() < 2) return losers;

    // Every session of that peer, and whatever holds its key: after this at
    // most one of them is left on the peer's key, so the re-key never
    // overwrites a session.
    std::vector<uint64_t> collected;
    for (uint64_t key : table_.keys_of_peer(node_id)) {
        const Session* session = table_.find(key);
        if (session == nullptr) continue;
        // One that this side ended on purpose and that is still sending its
        // last bytes never stays: the new connection is the one it was ended for.
        if (session->state() == SessionState::closing) {
            closer_.close(key, std::string(session->close_reason()));
        } else if (session->state() != SessionState::handing_over) {
            // One handing over lost a tie already, and goes in this tick's write phase.
            collected.push_back(key);
        }
    }
    if (collected.size() < 2) return losers;

    // Both peers apply the same rule and keep the connection that the peer
    // with the smaller node id opened.
    const bool initiator_wins = shared_.local.node_id < node_id;
    const char* rule = initiator_wins ? "initiator_wins" : "responder_wins";
    for (uint64_t drop : collected) {
        if ((drop != node_id) != initiator_wins) continue;
        const Session* session = table_.find(drop);
        if (session == nullptr) continue;
        uint64_t keep = 0;
        for (uint64_t key : collected) {
            if (key != drop) {
                keep = key;
                break;
            }
        }
        shared_.log_session(*session, "duplicate_resolved keep=0x" + hex_u64(keep) + " drop=0x" + hex_u64(drop) +
                                          " reason=" + rule +
                                          " victim_state=" + std::to_string(static_cast<int32_t>(session->state())));
        losers.push_back(session->ref());
    }
    return losers;
}

// The loser of a duplicate pair may already hold what the peer wrote into it
// before it learnt of the tie: frames that came in the same read as its last
// handshake step, or that its socket holds now. They are handled under the
// peer's verified id before it closes, and what answering them queues leaves
// before its goodbye, so no chat message, acknowledgement or typing notice
// goes down with the connection. Transfer frames are not handled: a transfer
// cannot go on over a connection that is closing, and its sender fails it
// when it sees the close.
bool DuplicateResolver::hand_over(SessionRef loser) {
    Session* session = table_.find_live(loser);
    // One still in its handshake holds nothing of the peer's yet.
    if (session == nullptr || session->state() != SessionState::established) return false;
    return transitions_.hand_over(*session);
}

void DuplicateResolver::let_go(SessionRef loser) {
    Session* session = table_.find_live(loser);
    if (session == nullptr) return;
    // Only the accepted session can lose on a temporary key: the connection
    // kept holds the peer's key, and this one speaks for the peer until the
    // write phase.
    if (session->state() == SessionState::handing_over && session->temporary_key()) {
        handed_over_.push_back(loser);
        return;
    }
    close_loser(*session);
}

// A goodbye goes last: the peer may have taken this connection for its only
// one, and the one that stays may not have reached it yet; told that this
// side comes back, it keeps what its user writes meanwhile instead of failing
// it.
void DuplicateResolver::close_loser(Session& session) {
    if (session.state() == SessionState::handing_over) {
        static_cast<void>(sender_.queue_frame(session, FrameType::goodbye, 0, build_goodbye_reconnect()));
        // The peer learns at once that this connection is not the one kept:
        // the answers it holds go now, before the goodbye, whatever waited
        // for the application.
        sender_.let_go(session);
        // A write error changes nothing: the session closes right after.
        static_cast<void>(sender_.send_queued(session));
    }
    closer_.close(session.key(), "duplicate_resolved");
}

void DuplicateResolver::close_handed_over() {
    // The losers are this call's own from here: one that loses while they
    // close waits for the next write phase.
    for (const SessionRef& ref : std::exchange(handed_over_, {})) {
        if (Session* session = table_.find_live(ref)) close_loser(*session);
    }
}

std::optional<SessionRef> DuplicateResolver::settle(SessionRef accepted) {
    const Session* session = table_.find_live(accepted);
    // It lost the tie: it hands over, or is gone.
    if (session == nullptr || session->state() != SessionState::established) return std::nullopt;
    const uint64_t node_id = session->peer().node_id;
    // The resolution left the peer's key free: nothing else runs between it
    // and this re-key.
    if (table_.contains(node_id)) {
        shared_.log_session(*session, "protocol_fault rekey_onto_live_key");
        closer_.close(accepted.key, "duplicate_resolved");
        return std::nullopt;
    }
    Session& moved = table_.rekey(accepted.key, node_id);
    shared_.log_session(moved, "rekey old=0x" + hex_u64(accepted.key) + " new=0x" + hex_u64(node_id));
    const SessionRef settled = moved.ref();
    shared_.report_established(moved);
    return settled;
}

}  // namespace kelvane::plugin::murmel
