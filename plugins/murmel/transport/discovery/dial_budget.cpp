/*
 * Counts dials per address in one-minute windows opened by each address's first dial. Each node
 * keeps only its last dial, which records the window it was counted in. answered gives that count
 * back, and ended takes it again unless the session lasted steady_seconds_. forget_closed drops
 * finished windows and the dials tied to them.
 */
#include "murmel/transport/discovery/dial_budget.h"

namespace kelvane::plugin::murmel {

DialBudget::Verdict DialBudget::take(const std::string& address, uint64_t node, double now) {
    auto [it, first] = windows_.try_emplace(address, Window{now, 0, 0});
    Window& window = it->second;
    // A dial at t=10 opens the window, and one at t=70 starts a fresh one with both counts at
    // zero.
    if (!first && now - window.opened_at >= kWindowSeconds) window = Window{now, 0, 0};
    // The 21st dial in a window gets refused=1, and the next gets 2.
    if (window.counted >= kDialsPerMinute) return {false, ++window.refused};
    ++window.counted;
    // A newer dial to the same node replaces its record, so only its last dial can be given back.
    dials_[node] = Dial{address, window.opened_at, true, -1.0};
    return {true, 0};
}

DialBudget::Window* DialBudget::window_of(const Dial& dial) {
    const auto it = windows_.find(dial.address);
    // A window reopened since the dial has a different opened_at, so an old dial never changes the
    // new minute's count.
    if (it == windows_.end() || it->second.opened_at != dial.window_opened_at) return nullptr;
    return &it->second;
}

void DialBudget::answered(uint64_t node, double now) {
    const auto it = dials_.find(node);
    if (it == dials_.end() || it->second.answered_at >= 0.0) return;
    Dial& dial = it->second;
    dial.answered_at = now;
    Window* window = window_of(dial);
    if (window == nullptr || !dial.counts) return;
    dial.counts = false;
    // The check keeps the unsigned count from wrapping below zero.
    if (window->counted > 0) --window->counted;
}

void DialBudget::ended(uint64_t node, double now) {
    const auto it = dials_.find(node);
    if (it == dials_.end()) return;
    Dial dial = it->second;
    dials_.erase(it);
    // A session that lasted was a peer answering: its dial stays given back.
    if (dial.answered_at < 0.0 || now - dial.answered_at >= steady_seconds_ || dial.counts) return;
    if (Window* window = window_of(dial)) ++window->counted;
}

std::vector<DialBudget::Closed> DialBudget::forget_closed(double now) {
    std::vector<Closed> closed;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (now - it->second.opened_at < kWindowSeconds) {
            ++it;
            continue;
        }
        // Only windows that refused something are handed back for reporting.
        if (it->second.refused != 0) closed.push_back({it->first, it->second.refused});
        it = windows_.erase(it);
    }
    // A dial whose minute is over no longer counts anywhere.
    std::erase_if(dials_, [&](const auto& entry) { return window_of(entry.second) == nullptr; });
    return closed;
}

void DialBudget::clear() {
    windows_.clear();
    dials_.clear();
}

size_t DialBudget::counted(const std::string& address) const {
    const auto it = windows_.find(address);
    return it == windows_.end() ? 0 : it->second.counted;
}

}  // namespace kelvane::plugin::murmel
