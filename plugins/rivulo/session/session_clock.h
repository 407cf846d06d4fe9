#pragma once
// The clock a playback session reads its expiry and retry deadlines from:
// nanoseconds on the steady clock, the same clock the resolver stamps its
// results with. Tests hand the session a clock they move themselves.
#include <cstdint>
#include <functional>

namespace kelvane::plugin::rivulo {

using MonotonicClock = std::function<int64_t()>;

// std::chrono::steady_clock now, in nanoseconds.
int64_t steady_now_ns();

}  // namespace kelvane::plugin::rivulo
