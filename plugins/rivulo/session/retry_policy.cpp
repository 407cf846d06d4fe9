/*
 * Decides from its error kind whether a failed resolve is retried, and computes the wait before
 * each retry, growing by the multiplier up to the cap.
 */
#include "rivulo/session/retry_policy.h"

namespace kelvane::plugin::rivulo {

bool is_retried(ErrorKind kind, int32_t retry_count) {
    switch (kind) {
        case ErrorKind::resolve_failed:
        case ErrorKind::rate_limited:
        case ErrorKind::network:
        case ErrorKind::expired_stream:
        case ErrorKind::playback_open_failed:
            return true;
        case ErrorKind::authentication_required:
            // retry_count 0 means no retry has been scheduled yet, so an authentication failure is
            // retried just once.
            return retry_count == 0;
        default:
            return false;
    }
}

double backoff_delay_s(const RetrySettings& settings, int32_t n) {
    double delay = settings.backoff_base_s;
    // With base 2, multiplier 2 and cap 60: n=3 gives 16 s, and n=5 reaches 64 at the fifth
    // product, which returns 60.
    for (int32_t i = 0; i < n; ++i) {
        delay *= settings.backoff_multiplier;
        if (delay >= settings.backoff_cap_s) return settings.backoff_cap_s;
    }
    // With n of 0 or less the loop does not run and the base itself is answered, still held to the
    // cap.
    return delay < settings.backoff_cap_s ? delay : settings.backoff_cap_s;
}

}  // namespace kelvane::plugin::rivulo
