#pragma once
// The creation times of this node's own messages.

#include <cstdint>

namespace kelvane::plugin::murmel {

// Stamps each message strictly later than the one before, so that messages
// written within one millisecond keep the order they were written in wherever
// they are sorted by time (the conversation, the messages sent again after a
// restart, the peer's panel). A clock that steps back a little (a jitter, a
// slewing correction) is waited out by counting on from the last stamp; one
// set back further (a time-zone or network time fix) is followed at once, so
// that the stamps and the times shown do not stand still until it catches up.
class MessageTimes {
public:
    // How far the clock may step back from its last reading and still be
    // counted on from the last stamp rather than followed.
    static constexpr int64_t kStepBackFollowedMs = 1000;

    // The stamp of a message written when the clock reads `now_ms`.
    int64_t next(int64_t now_ms);

private:
    int64_t last_ = 0;
    int64_t last_reading_ = 0;
};

}  // namespace kelvane::plugin::murmel
