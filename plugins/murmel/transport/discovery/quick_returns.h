#pragma once
// The immediate redials this side grants to peers whose sessions end on
// purpose to be made again at once: one per peer per kWindowSeconds. A peer
// that ends its sessions that way again within the window, on its own
// goodbye or this side's, is not dialled at once a second time: it waits as
// after a lost link, longer with each end, so that no peer can make this side
// dial it in a loop. Owns each such peer's last grant and the ends refused
// since; what to do about a refusal, and what to say, is the caller's.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "murmel/transport/minute_tally.h"

namespace kelvane::plugin::murmel {

class QuickReturns {
public:
    static constexpr double kWindowSeconds = MinuteTally<uint64_t>::kWindowSeconds;

    struct Verdict {
        bool granted = false;
        // Granted: the ends refused in the window that just closed (said as a
        // count, once). Refused: the ends refused in this window so far, this
        // one included.
        size_t refused = 0;
    };

    // Whether the peer may be dialled at once now, on the `elapsed` clock.
    Verdict ask(uint64_t node, double now);
    // A peer whose window closed with ends refused, and how many.
    struct Closed {
        uint64_t node = 0;
        size_t refused = 0;
    };
    // Forgets the peers whose window closed before `now`, so that the list
    // stays as short as the peers that ended sessions lately; those that had
    // ends refused in it are handed back, for their count to be said once.
    std::vector<Closed> forget_closed(double now);
    void clear() { ends_.clear(); }
    size_t size() const { return ends_.size(); }

private:
    // Each peer's ends within its window, the granted one first.
    MinuteTally<uint64_t> ends_;
};

}  // namespace kelvane::plugin::murmel
