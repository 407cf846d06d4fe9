#pragma once
// One clock and one unit for every benchmark, so that a path and the baseline
// it is compared with are always timed alike.

#include <chrono>

namespace kelvane::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace kelvane::bench
