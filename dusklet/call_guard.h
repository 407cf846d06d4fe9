#pragma once
#include "dusklet/bridge.h"
#include "dusklet/registry.h"
#include "dusklet/result_set.h"

#include <exception>
#include <memory>
#include <string>

namespace kelvane::dusklet {

// The frame of one exported call on a bridge: counts it, resolves the handle
// (a fault when it names no live bridge), and keeps the bridge marked as busy
// until the call returns.
class BridgeCall {
public:
    BridgeCall(const char* op, const void* handle);
    ~BridgeCall();
    BridgeCall(const BridgeCall&) = delete;
    BridgeCall& operator=(const BridgeCall&) = delete;

    bool found() const { return bridge_ != nullptr; }
    Bridge& bridge() { return *bridge_; }
    // Waits on a test latch and takes an injected failure. False, with the
    // reason, when the call must fail instead of doing its work.
    bool proceed(std::string& reason);

private:
    const char* op_;
    std::shared_ptr<Bridge> bridge_;
};

// The frame of one call on a result set.
class SetCall {
public:
    SetCall(const char* op, const void* handle, HandleKind kind);
    bool found() const { return set_ != nullptr; }
    const ResultSet& set() const { return *set_; }
    bool proceed(std::string& reason);
    // The entry at `index`; null with a fault when out of range.
    const ResultEntry* entry(int32_t index) const;

private:
    const char* op_;
    std::shared_ptr<const ResultSet> set_;
};

// Waits on the test latch of `op` and takes an injected failure of it; false,
// with the reason, when the call must fail. `cancelled` (may be null) ends the wait.
bool pass_controls(const char* op, const std::atomic<bool>* cancelled, std::string& reason);

// Runs the body of an exported function: no exception leaves the library.
template <typename R, typename Body>
R shielded(const char* op, R fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        Registry::get().fault(op, std::string("internal error: ") + e.what());
    } catch (...) {
        Registry::get().fault(op, "internal error");
    }
    return fallback;
}

template <typename Body>
void shielded_void(const char* op, Body&& body) noexcept {
    shielded(op, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace kelvane::dusklet
