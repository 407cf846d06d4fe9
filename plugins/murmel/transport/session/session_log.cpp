/*
 * Formats a 64-bit value as bare lower-case hex for log lines.
 */
#include "murmel/transport/session/session_log.h"

#include <cstdio>

namespace kelvane::plugin::murmel {

std::string hex_u64(uint64_t value) {
    // Sixteen digits and the terminator.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace kelvane::plugin::murmel
