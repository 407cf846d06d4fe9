#pragma once
// When one playback session tries a failed resolve again, and when it looks
// at the expiry of what plays: the retry settings, the retries scheduled
// since the last success, reset or new address, the wait and deadline of the
// next one, and the playing time gathered towards the next expiry check.
// Which failures are retried and how the wait grows: retry_policy.h.
#include <cstdint>

#include "plugin_support/logger.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/session/retry_policy.h"
#include "rivulo/session/session_clock.h"

namespace kelvane::plugin::rivulo {

class RetrySchedule {
public:
    // Both are borrowed: the session's logger and its clock.
    RetrySchedule(const Logger& log, const MonotonicClock& clock) : log_(log), clock_(clock) {}

    const RetrySettings& settings() const { return settings_; }
    void set_settings(const RetrySettings& settings) { settings_ = settings; }
    // Retries scheduled so far.
    int32_t count() const { return count_; }
    // The wait before the last retry scheduled; 0 before any.
    double delay_s() const { return delay_s_; }
    int64_t deadline_ns() const { return deadline_ns_; }  // 0: none
    // A retry waits for its deadline.
    bool pending() const { return count_ > 0 && deadline_ns_ != 0; }
    // Whole seconds until the pending retry is due, rounded up and at least
    // 1 (it starts at the next frame once due); 0 when none is pending.
    int64_t seconds_left() const;

    // Back to no retries and no playing time gathered.
    void reset();
    // A resolve failed with `error`. When its kind is retried: schedules the
    // next retry (or says they are exhausted, changing nothing) and answers
    // true; false for a kind that is not retried.
    [[nodiscard]] bool schedule_for(const ResolveError& error);
    // The pending retry's deadline has passed: it is taken (no longer
    // pending), and the caller carries it out.
    bool take_due();
    // `dt_s` more of playing time: true each time a check interval is full
    // and an expiry may start a refresh (automatic refresh is on and no
    // retry was scheduled).
    bool expiry_check_due(double dt_s);

private:
    const Logger& log_;
    const MonotonicClock& clock_;
    RetrySettings settings_;
    int32_t count_ = 0;
    int64_t deadline_ns_ = 0;
    double delay_s_ = 0;
    double check_elapsed_s_ = 0;
};

}  // namespace kelvane::plugin::rivulo
