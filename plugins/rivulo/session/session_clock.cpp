/*
 * Reads std::chrono::steady_clock as a count of nanoseconds since its epoch, the time base for
 * session deadlines.
 */
#include "rivulo/session/session_clock.h"

#include <chrono>

namespace kelvane::plugin::rivulo {

int64_t steady_now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kelvane::plugin::rivulo
