/*
 * Adds a running offset to each item's time so that one stream's times stay continuous across
 * clock jumps.
 */
#include "rivulo/player/stream_timeline.h"

#include <algorithm>

namespace kelvane::plugin::rivulo {

void StreamTimeline::reset(bool forward_jumps) {
    *this = StreamTimeline(forward_jumps);
}

double StreamTimeline::map(double time_s, double duration_s) {
    double t = time_s + offset_s_;
    if (started_) {
        double gap = t - next_s_;
        if (gap < -kBackwardJumpS || (forward_jumps_ && gap > kForwardJumpS)) {
            // With the next item expected at 10 s, an item at 2 s gives a gap of −8 s, so the
            // offset grows by 8 and the item is placed at 10 s.
            offset_s_ += next_s_ - t;
            t = next_s_;
            ++jumps_;
        }
    }
    double end = t + std::max(duration_s, 0.0);
    next_s_ = started_ ? std::max(next_s_, end) : end;
    started_ = true;
    return t;
}

}  // namespace kelvane::plugin::rivulo
