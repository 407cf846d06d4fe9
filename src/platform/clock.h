#pragma once
#include <cstdint>

namespace kelvane::platform {

// Milliseconds since the Unix epoch (wall clock; may jump).
int64_t wall_clock_ms();

// Seconds on a clock that never goes backwards; for deadlines and ages.
double monotonic_seconds();
int64_t monotonic_ms();

void sleep_ms(int64_t ms);

}  // namespace kelvane::platform
