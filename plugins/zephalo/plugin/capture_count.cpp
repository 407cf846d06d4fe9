/*
 * Turns a host's reported sample count into a count the analyser may read, which is zero when
 * nothing was reported and never more than the buffer holds.
 */
#include "zephalo/plugin/capture_count.h"

#include <algorithm>
#include <limits>

namespace kelvane::plugin::zephalo {

int32_t usable_capture_count(int64_t reported, size_t capacity) {
    if (reported <= 0) return 0;
    // The cap is also held to INT32_MAX so the int32 result cannot overflow; for example, reported
    // 5000 with capacity 4096 gives 4096.
    const auto limit =
        static_cast<uint64_t>(std::min<size_t>(capacity, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    return static_cast<int32_t>(std::min(static_cast<uint64_t>(reported), limit));
}

}  // namespace kelvane::plugin::zephalo
