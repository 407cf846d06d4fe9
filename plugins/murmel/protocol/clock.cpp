/*
 * Reads the platform wall clock in milliseconds.
 */
#include "murmel/protocol/clock.h"

#include "platform/clock.h"

namespace kelvane::plugin::murmel {

int64_t now_ms() {
    return platform::wall_clock_ms();
}

}  // namespace kelvane::plugin::murmel
