#pragma once
// Chat messages sent and not yet acknowledged, each with the one peer that may
// acknowledge it, oldest first. A connection can close with a message in it
// (a duplicate connection closed at the far end, a lost link, a restart): what
// it took with it goes again, with the same id and payload, on the peer's next
// session. The peer acknowledges an id it has seen again and delivers it once.
//
// Nothing goes again on a timer: only a new session and an acknowledgement
// move this list. A new session takes at most kResendWindow of the waiting
// messages at once, and each acknowledgement from the peer lets one more go,
// so a long backlog never piles up in one session's send buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "murmel/transport/lan_transport.h"

namespace kelvane::plugin::murmel {

class UnacknowledgedMessages {
public:
    // Messages kept across all peers; past it the oldest is forgotten here
    // (the application's store still holds it as Sent, and the next start
    // hands it back). As many as a peer remembers delivered ids: more could
    // not be told apart from new ones there anyway.
    static constexpr size_t kMaxMessages = kMaxUnacknowledgedMessages;
    // Messages that go again at once on a new session: 64 frames of at most
    // 64 KiB each are 4 MiB, well inside one session's send buffer bound.
    static constexpr size_t kResendWindow = 64;

    // Keeps a message for `peer`. `sent_now`: it just went on the peer's
    // current session (which then does not send it again); otherwise it waits
    // for the peer's next session. A known id keeps its place. The id of a
    // message forgotten to make room, or 0.
    uint64_t add(uint64_t peer, uint64_t message_id, std::string payload, bool sent_now);
    // True, and the message is forgotten, when it was waiting for this peer's
    // acknowledgement; anything else changes nothing.
    bool acknowledge(uint64_t peer, uint64_t message_id);
    // A new session with the peer: every message of the peer may go once more.
    void begin_session(uint64_t peer);
    // Offers the peer's messages that have not gone on its current session,
    // oldest first, to `send`, until `limit` went or `send` refuses one (the
    // session takes nothing more now; the rest wait). How many went.
    size_t send_waiting(uint64_t peer, size_t limit, const std::function<bool(const std::string& payload)>& send);

    size_t size() const { return by_id_.size(); }
    size_t waiting_for(uint64_t peer) const;
    void clear();

private:
    struct Entry {
        uint64_t peer = 0;
        uint64_t message_id = 0;
        std::string payload;
        uint64_t sent_in_session = 0;  // the peer's session it last went on; 0: none yet
    };

    std::map<uint64_t, Entry> by_age_;                   // by the order messages were first kept
    std::unordered_map<uint64_t, uint64_t> by_id_;       // message id -> its key in by_age_
    std::unordered_map<uint64_t, uint64_t> session_of_;  // peer -> number of its current session
    uint64_t next_age_ = 1;
};

}  // namespace kelvane::plugin::murmel
