#pragma once
// Chat messages sent and not yet acknowledged, each with the one peer that may
// acknowledge it, in the order they were written. A connection can close with
// a message in it (a duplicate connection closed at the far end, a lost link,
// a restart): what it took with it goes again, with the same id and payload,
// on the peer's next session. The peer acknowledges an id it has seen again
// and delivers it once.
//
// Nothing goes again on a timer: only a new session and an acknowledgement
// move this list. A new session takes at most kResendWindow of the waiting
// messages at once, and each acknowledgement from the peer lets one more go,
// so a long backlog never piles up in one session's send buffer.
//
// A message written while older ones to the same peer wait outside this list
// (in the application's store, not handed back yet) is held: kept, but neither
// it nor anything after it goes until it is handed back, which the
// application does only once every older one was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "murmel/transport/transport_types.h"

namespace kelvane::plugin::murmel {

class UnacknowledgedMessages {
public:
    // Messages kept across all peers; past it the peer that holds the most
    // forgets its oldest here (the application's store still holds it as
    // Sent and hands it back later). As many as a peer remembers delivered
    // ids: more could not be told apart from new ones there anyway.
    static constexpr size_t kMaxMessages = kMaxUnacknowledgedMessages;
    // Messages that go again at once on a new session: 64 frames of at most
    // 64 KiB each are 4 MiB, well inside one session's send buffer bound.
    static constexpr size_t kResendWindow = 64;

    // Keeps a message for `peer` in the order it was written: by its
    // creation time, so that a backlog handed back later still takes its
    // place, and messages of one millisecond in the order they were kept.
    // `sent_now`: it just went on the peer's current session (which then does
    // not send it again); otherwise it waits for the next send. A known id
    // keeps its place and what it went on. The id of a message forgotten to
    // make room, or 0.
    // A message handed back while it is held is no longer held.
    uint64_t add(uint64_t peer, uint64_t message_id, int64_t written_at_ms, std::string payload, bool sent_now);
    // Keeps a message like `add` that waits, held until it is added again.
    uint64_t hold(uint64_t peer, uint64_t message_id, int64_t written_at_ms, std::string payload);
    enum class Acknowledged {
        taken,       // it was waiting for this peer's acknowledgement, and is forgotten
        not_kept,    // no message with this id is kept (never, or no longer)
        other_peer,  // it is kept for another peer, which alone may confirm it
    };
    // Only `taken` changes anything.
    Acknowledged acknowledge(uint64_t peer, uint64_t message_id);
    // The kept message was written while its peer had no established
    // session (one under way, or the peer coming back after its session
    // ended to open a new one at once): it waits on that promise.
    void awaits_return(uint64_t message_id);
    // The peer did not come back: the messages that waited on it and never
    // went on any session are forgotten; their ids, oldest first.
    std::vector<uint64_t> drop_awaiting_return(uint64_t peer);
    // A new session with the peer: every message of the peer may go once
    // more, and none waits on a return any longer.
    void begin_session(uint64_t peer);
    // The peer has no session any more; its messages wait for the next one.
    void end_session(uint64_t peer);
    // Offers the peer's messages that have not gone on its current session,
    // oldest first, to `send`, until `limit` went, `send` refuses one (the
    // session takes nothing more now; the rest wait) or a held one is next.
    // How many went.
    size_t send_waiting(uint64_t peer, size_t limit, const std::function<bool(const std::string& payload)>& send);
    // Whether some of the peer's messages have not gone on its current session.
    bool has_waiting(uint64_t peer) const;
    // Whether this message is kept and has not gone on its peer's current
    // session (or the peer has none).
    bool yet_to_go(uint64_t message_id) const;

    size_t size() const { return by_id_.size(); }
    // The peer's messages kept, whether they went on its session or wait;
    // held ones aside.
    size_t waiting_for(uint64_t peer) const;
    // Peers this list holds anything for (messages or a current session):
    // none is remembered once it has neither.
    size_t peers_known() const;
    void clear();

private:
    using Order = std::pair<int64_t, uint64_t>;  // written at, then the order kept

    struct Entry {
        uint64_t peer = 0;
        uint64_t message_id = 0;
        std::string payload;
        uint64_t sent_in_session = 0;  // the session it last went on; 0: none yet
        bool held = false;
        bool awaits_return = false;
    };

    // Keeps a new entry in its place; the id of a message forgotten to make
    // room, or 0.
    uint64_t insert(int64_t written_at_ms, Entry entry);
    // The kept entry of this id; null when none is.
    Entry* find(uint64_t message_id);

    uint64_t session_of(uint64_t peer) const;
    void forget(std::map<Order, Entry>::iterator entry);
    void release(Entry& entry);
    // The oldest message of the peer that holds the most.
    std::map<Order, Entry>::iterator eviction_candidate();

    std::map<Order, Entry> by_order_;
    std::unordered_map<uint64_t, Order> by_id_;
    std::unordered_map<uint64_t, size_t> count_of_;      // peer -> messages kept; only peers with some
    std::unordered_map<uint64_t, size_t> held_of_;       // peer -> those of them held; only peers with some
    std::unordered_map<uint64_t, uint64_t> session_of_;  // peer -> its current session; only while it has one
    uint64_t last_session_ = 0;                          // sessions are numbered across all peers
    uint64_t next_kept_ = 1;
};

}  // namespace kelvane::plugin::murmel
