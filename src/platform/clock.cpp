/*
 * Wall-clock and monotonic time in milliseconds or seconds, plus a sleep. The monotonic values
 * count from steady_clock's unspecified epoch, so only their differences mean anything.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace kelvane::platform {

int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int64_t ms) {
    // Zero or negative returns at once.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kelvane::platform
