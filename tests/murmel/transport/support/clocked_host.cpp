/*
 * Drives the host's transport in fixed ticks of its own clock and counts its notices by text.
 */
#include "murmel/transport/support/clocked_host.h"

namespace murmel_testkit {

ClockedHost::ClockedHost() : node(0x11, "host", options_on(discovery.port())) {}

// done is checked before each tick, so one that already holds returns true without ticking; false
// once the clock reaches the limit.
bool ClockedHost::tick_until(const std::function<bool()>& done, double seconds) {
    const double until = now() + seconds;
    while (!done()) {
        if (now() >= until) return false;
        tick();
    }
    return true;
}

void ClockedHost::tick_for(double seconds) {
    tick_until([] { return false; }, seconds);
}

size_t ClockedHost::notices(const std::string& fragment) const {
    size_t found = 0;
    // Adds one per notice that contains fragment, however often it appears in that notice.
    for (const auto& notice : node.record.notices) found += text_of(notice).find(fragment) != std::string::npos;
    return found;
}

}  // namespace murmel_testkit
