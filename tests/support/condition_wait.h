#pragma once
// Waiting for a condition itself, looking again every millisecond, up to a
// generous deadline: a slow or loaded machine makes a wait longer, never
// wrong. Free of GoogleTest, so benchmarks wait the same way tests do.

#include <chrono>
#include <thread>

namespace kelvane::test_support {

// Far beyond what any condition in the suite needs on a loaded two-core
// machine under the sanitizers, and well inside CTest's time-out.
inline constexpr std::chrono::seconds kGenerousWait{60};

// True as soon as `condition()` holds; false when it still does not after `limit`.
template <typename Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = kGenerousWait) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kelvane::test_support
