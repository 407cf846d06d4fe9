#pragma once
// What happened in a session manager, as data: every part appends to one
// ordered list while the manager works (a tick's read phase, its write phase,
// or an operation of the owner's), and the owner takes the list afterwards
// and handles each entry in turn. Nothing in the manager calls up into its
// owner, so nothing the owner does in answer can run in the middle of a read.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "murmel/transport/session/session_records.h"

namespace kelvane::plugin::murmel {

// A session's handshake succeeded: it is the peer's, under its verified node
// id, from now on. Once per session.
struct SessionEstablished {
    std::shared_ptr<const PeerProof> peer;
};

// An application frame opened on a session whose channel is open, in arrival
// order; `peer` is what that session's handshake proved.
struct SessionAppFrame {
    std::shared_ptr<const PeerProof> peer;
    uint8_t type = 0;
    uint16_t stream_id = 0;
    std::string payload;
};

// A session closed, in any state: its key, the node id it was for (0 for an
// accepted one not yet named) and why. `was_established`: it was reported
// established, and the peer has lost it.
struct SessionClosed {
    uint64_t key = 0;
    uint64_t node = 0;
    std::string reason;
    bool was_established = false;
    // The serial of the session (see SessionLogLine).
    uint64_t session = 0;
};

// A handshake failed on a signature, on signing, on the shared secret or on
// the peer's node id; `session` and `address` as a SessionLogLine's.
struct SessionAuthFailed {
    std::string sentence;
    uint64_t session = 0;
    std::string address;
};

// One line for the log, already cut to a log line's length. `session`: the
// serial of the session it is about, and `address` where that session
// connects from or to, with the port its peer listens on once known; for a
// line of no one session 0, and the address of what it is about, if any.
struct SessionLogLine {
    std::string line;
    uint64_t session = 0;
    std::string address;
};

using SessionEvent =
    std::variant<SessionEstablished, SessionAppFrame, SessionClosed, SessionAuthFailed, SessionLogLine>;

// The list the parts append to. Owned by the manager; taken by its owner.
class SessionEventList {
public:
    // Made in its place in the list: a SessionEvent moved in had GCC 12 at
    // -O2 warn that the other alternatives' members may be uninitialized.
    template <typename Event>
    void add(Event&& event) {
        pending_.emplace_back(std::forward<Event>(event));
    }
    // Hands over what happened since the last take, in order, as the
    // caller's own list: what is added while the caller goes through it, and
    // a take made meanwhile, start a new one and leave it whole.
    [[nodiscard]] std::vector<SessionEvent> take() { return std::exchange(pending_, {}); }
    bool empty() const { return pending_.empty(); }
    void clear() { pending_.clear(); }

private:
    std::vector<SessionEvent> pending_;
};

}  // namespace kelvane::plugin::murmel
