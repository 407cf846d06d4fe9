/*
 * Moves the host clock one frame forward, clamping bad steps to zero; one thread advances, any
 * thread reads.
 */
#include "devhost/base/host_clock.h"

#include <cmath>

namespace kelvane::devhost {

void HostClock::advance(double seconds) {
    double step = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    seconds_.store(seconds_.load(std::memory_order_relaxed) + step, std::memory_order_release);
    frames_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace kelvane::devhost
