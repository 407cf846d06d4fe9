#pragma once
// Waits in tests: a test that waits for something waits for the condition
// itself, looking again every millisecond, and gives up only after a generous
// deadline. A slow or loaded machine then makes a test slower, never red; a
// broken one still fails instead of hanging.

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
