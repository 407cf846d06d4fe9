#include "murmel/app/message_times.h"

namespace kelvane::plugin::murmel {

int64_t MessageTimes::next(int64_t now_ms) {
    // Measured against the clock's last reading, not the last stamp: a burst
    // counted on ahead of the clock is no step back of the clock.
    const bool set_back = now_ms < last_reading_ - kStepBackFollowedMs;
    last_reading_ = now_ms;
    last_ = set_back || now_ms > last_ ? now_ms : last_ + 1;
    return last_;
}

}  // namespace kelvane::plugin::murmel
