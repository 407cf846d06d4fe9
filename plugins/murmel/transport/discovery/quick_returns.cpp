#include "murmel/transport/discovery/quick_returns.h"

namespace kelvane::plugin::murmel {

QuickReturns::Verdict QuickReturns::ask(uint64_t node, double now) {
    // Each ask is an end of a session to make it again; the first of a window
    // is granted, the others are refused.
    const MinuteTally<uint64_t>::Counted counted = ends_.add(node, now);
    if (counted.opened) return {true, counted.closed == 0 ? 0 : counted.closed - 1};
    return {false, counted.count - 1};
}

std::vector<QuickReturns::Closed> QuickReturns::forget_closed(double now) {
    std::vector<Closed> counted;
    for (const auto& closed : ends_.forget_closed(now)) {
        if (closed.count > 1) counted.push_back({closed.key, closed.count - 1});
    }
    return counted;
}

}  // namespace kelvane::plugin::murmel
