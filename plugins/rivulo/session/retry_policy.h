#pragma once
// Which failures a session retries, and how long it waits before each retry.
#include <cstdint>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

struct RetrySettings {
    bool auto_refresh = true;  // refresh a live stream when its addresses near their expiry
    int32_t max_retries = 5;
    double backoff_base_s = 2.0;
    double backoff_cap_s = 60.0;
    double backoff_multiplier = 2.0;
    double check_interval_s = 5.0;  // playing time between expiry checks
};

// Whether a failure of this kind is retried, given the retries scheduled so
// far: authentication failures only once (the first time), tool-missing,
// unsupported, decode failures and cancellations never.
bool is_retried(ErrorKind kind, int32_t retry_count);

// The wait before retry number `n` (1 for the first): base × multiplier^n,
// stopping at the cap as soon as a product reaches it.
double backoff_delay_s(const RetrySettings& settings, int32_t n);

}  // namespace kelvane::plugin::rivulo
