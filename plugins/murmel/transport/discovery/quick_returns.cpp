#include "murmel/transport/discovery/quick_returns.h"

#include <iterator>

namespace kelvane::plugin::murmel {

QuickReturns::Verdict QuickReturns::ask(uint64_t node, double now) {
    auto [it, first] = peers_.try_emplace(node, Peer{now, 0});
    Peer& peer = it->second;
    if (first) return {true, 0};
    if (now - peer.granted_at >= kWindowSeconds) {
        const size_t refused = peer.refused;
        peer = Peer{now, 0};
        return {true, refused};
    }
    ++peer.refused;
    return {false, peer.refused};
}

std::vector<QuickReturns::Closed> QuickReturns::forget_closed(double now) {
    std::vector<Closed> counted;
    for (auto it = peers_.begin(); it != peers_.end();) {
        if (now - it->second.granted_at < kWindowSeconds) {
            ++it;
            continue;
        }
        if (it->second.refused != 0) counted.push_back({it->first, it->second.refused});
        it = peers_.erase(it);
    }
    return counted;
}

}  // namespace kelvane::plugin::murmel
