#include "dusklet/bridge.h"

#include "dusklet/registry.h"

#include <algorithm>

namespace kelvane::dusklet {

void Bridge::enter_call(std::string_view op) {
    std::lock_guard lock(calls_mutex_);
    running_.emplace_back(op);
}

void Bridge::leave_call(std::string_view op) {
    std::lock_guard lock(calls_mutex_);
    auto it = std::find(running_.begin(), running_.end(), op);
    if (it != running_.end()) running_.erase(it);
    calls_done_.notify_all();
}

void Bridge::shut_down(std::string_view op, bool report) {
    if (report) {
        std::lock_guard lock(calls_mutex_);
        if (!running_.empty()) {
            std::string names;
            for (const std::string& name : running_) names += (names.empty() ? "" : ", ") + name;
            Registry::get().fault(
                op, "destroyed while " + std::to_string(running_.size()) + " call(s) still ran on it: " + names);
        }
    }
    destroyed_ = true;
    Registry::get().wake_latches();  // held calls of this bridge give up
    login_.stop();
    player_.stop(shared_from_this());
    // Calls that were already inside finish on their own; none of them blocks
    // now that the latches let them go.
    std::unique_lock lock(calls_mutex_);
    calls_done_.wait(lock, [&] { return running_.empty(); });
}

}  // namespace kelvane::dusklet
