#pragma once
// Waits in tests: a test that waits for something waits for the condition
// itself, looking again every millisecond, and gives up only after a generous
// deadline. A slow or loaded machine then makes a test slower, never red; a
// broken one still fails instead of hanging, and a wait that gives up fails
// the test rather than letting it go on to assertions about a state it never
// reached.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "tests/support/condition_wait.h"

namespace kelvane::test_support {

// As wait_until; a condition that still does not hold after `limit` fails the
// test (non-fatally: the caller returns or stops waiting), naming `what`.
template <typename Condition>
bool wait_or_fail(Condition&& condition, std::string_view what, std::chrono::milliseconds limit = kGenerousWait) {
    if (wait_until(condition, limit)) return true;
    ADD_FAILURE() << "gave up waiting: " << what;
    return false;
}

}  // namespace kelvane::test_support
