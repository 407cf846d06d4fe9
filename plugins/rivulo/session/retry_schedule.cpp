/*
 * Keeps one session's retry count, the wait and nanosecond deadline of the next retry, and the
 * playing time gathered towards the next expiry check, reading time from the borrowed clock.
 * schedule_for sets a deadline that take_due later consumes once the clock passes it, and reset
 * clears all of it. The expiry interval is counted here so that an expiry check is held back while
 * any retry is scheduled.
 */
#include "rivulo/session/retry_schedule.h"

namespace kelvane::plugin::rivulo {

void RetrySchedule::reset() {
    count_ = 0;
    delay_s_ = 0;
    deadline_ns_ = 0;
    check_elapsed_s_ = 0;
}

bool RetrySchedule::schedule_for(const ResolveError& error) {
    if (!is_retried(error.kind, count_)) return false;
    if (count_ >= settings_.max_retries) {
        log_.infof("Retries exhausted (%d/%d), not scheduling another", count_, settings_.max_retries);
        // The kind is retried even though the limit is reached, so true is answered with count,
        // delay and deadline left as they are.
        return true;
    }
    ++count_;
    const double delay = backoff_delay_s(settings_, count_);
    delay_s_ = delay;
    const auto delay_ms = static_cast<int64_t>(delay * 1000.0);
    deadline_ns_ = clock_() + delay_ms * 1000000;
    log_.infof("Scheduling retry %d/%d in %.1fs (error: %s)", count_, settings_.max_retries, delay,
               error_kind_name(error.kind));
    return true;
}

int64_t RetrySchedule::seconds_left() const {
    if (!pending()) return 0;
    constexpr int64_t kNsPerSecond = 1000000000;
    const int64_t left = deadline_ns_ - clock_();
    // 1.5 s left is 1,500,000,000 ns, which rounds up to 2; 0.3 s left, or a deadline already
    // passed, gives 1.
    return left <= kNsPerSecond ? 1 : (left + kNsPerSecond - 1) / kNsPerSecond;
}

bool RetrySchedule::take_due() {
    if (count_ <= 0 || deadline_ns_ == 0 || clock_() < deadline_ns_) return false;
    // Clearing the deadline makes a retry due only once; the count stays, so later failures keep
    // growing the wait.
    deadline_ns_ = 0;
    return true;
}

bool RetrySchedule::expiry_check_due(double dt_s) {
    check_elapsed_s_ += dt_s;
    if (check_elapsed_s_ < settings_.check_interval_s) return false;
    // The interval restarts even when the answer is false, so the next check comes a full interval
    // later.
    check_elapsed_s_ = 0;
    return settings_.auto_refresh && count_ <= 0;
}

}  // namespace kelvane::plugin::rivulo
