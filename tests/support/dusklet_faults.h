#pragma once
// The stand-in music bridge's fault log, for tests of anything that drives it:
// every fault it recorded, oldest first, and the log emptied. Header-only, so
// only the test programs that link the bridge need it.

#include <cstdint>
#include <string>
#include <vector>

#include "dusklet/dusklet_control.h"

namespace kelvane::test_support {

inline std::vector<std::string> take_dusklet_faults() {
    std::vector<std::string> out;
    const int32_t count = dusklet_control_fault_count();
    for (int32_t i = 0; i < count; ++i) {
        char text[1024] = {};
        dusklet_control_fault_text(i, text, sizeof text);
        out.emplace_back(text);
    }
    dusklet_control_clear_faults();
    return out;
}

}  // namespace kelvane::test_support
