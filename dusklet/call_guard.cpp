/*
 * Builds the frames that exported calls wrap around their work: each counts its call and resolves
 * its handle through the registry. A proceed step then runs the test latch and any injected
 * failure before the real work. A bridge frame holds the bridge until it is destroyed and then
 * leaves the call, which shut_down waits for.
 */
#include "dusklet/call_guard.h"

namespace kelvane::dusklet {

bool pass_controls(const char* op, const std::atomic<bool>* cancelled, std::string& reason) {
    Registry& registry = Registry::get();
    if (!registry.pass_latch(op, cancelled)) {
        reason = "the bridge was destroyed during the call";
        return false;
    }
    if (auto failure = registry.pop_failure(op)) {
        reason = std::move(*failure);
        return false;
    }
    return true;
}

BridgeCall::BridgeCall(const char* op, const void* handle) : op_(op) {
    Registry::get().count_call(op);
    bridge_ = Registry::get().enter_bridge(op, handle);
}

BridgeCall::~BridgeCall() {
    // Leaves only when a bridge was found, pairing with the entry made while resolving it.
    if (bridge_) bridge_->leave_call(op_);
}

// Dereferences `bridge_`, so found() must be true first; every caller shown checks it before
// calling.
bool BridgeCall::proceed(std::string& reason) {
    // Passing the destroyed flag lets a latch wait end once the bridge is destroyed.
    return pass_controls(op_, bridge_->destroyed_flag(), reason);
}

SetCall::SetCall(const char* op, const void* handle, HandleKind kind) : op_(op) {
    Registry::get().count_call(op);
    set_ = Registry::get().find_set(op, handle, kind);
}

bool SetCall::proceed(std::string& reason) {
    return pass_controls(op_, nullptr, reason);
}

const ResultEntry* SetCall::entry(int32_t index) const {
    // Valid indexes run from 0 to size minus one: with 3 entries, -1 and 3 both fail.
    if (index < 0 || static_cast<size_t>(index) >= set_->entries.size()) {
        Registry::get().fault(op_, "index " + std::to_string(index) + " out of range (the set holds " +
                                       std::to_string(set_->entries.size()) + ")");
        return nullptr;
    }
    return &set_->entries[static_cast<size_t>(index)];
}

}  // namespace kelvane::dusklet
