#pragma once
#include "dusklet/catalogue.h"
#include "dusklet/fault_log.h"
#include "dusklet/result_set.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::dusklet {

class Bridge;

// Process-wide settings the test controls change.
struct Settings {
    bool refuse_credentials = false;
    bool login_approve = true;
    std::string deny_message;  // empty: the default text
    int64_t login_timeout_ms = 300'000;
    bool oauth_any_port = false;
};

// Everything the bridge keeps for the whole process: the live handles, the
// faults callers caused, call counts, injected failures and latches, settings,
// the catalogue and the clocks. Callable from any thread.
//
// Handles are opaque tokens, never addresses: a number that is never reused,
// tagged with what it names, in a range no pointer can hold. A stale or foreign
// handle is therefore always recognised, and a caller that dereferences one
// traps at once.
class Registry {
public:
    static Registry& get();

    void fault(std::string_view op, std::string message);
    FaultLog& fault_log() { return faults_; }

    void count_call(std::string_view op);
    int64_t call_count(std::string_view op) const;

    // Bridges
    uint64_t reserve_bridge_id();
    void* add_bridge(std::shared_ptr<Bridge> bridge);
    // The live bridge `handle` names, marked as running `op` (the caller ends
    // that with Bridge::leave_call); null with a fault when it names none.
    std::shared_ptr<Bridge> enter_bridge(std::string_view op, const void* handle);
    // Takes the bridge out of the registry: later calls on its handle are faults.
    std::shared_ptr<Bridge> remove_bridge(std::string_view op, const void* handle);
    std::vector<std::shared_ptr<Bridge>> bridges() const;

    // Result sets
    void* add_set(std::shared_ptr<ResultSet> set);
    std::shared_ptr<const ResultSet> find_set(std::string_view op, const void* handle, HandleKind kind);
    void free_set(std::string_view op, const void* handle, HandleKind kind);
    size_t live_sets() const;
    size_t live_bridges() const;
    // "never freed" faults for the live sets of one bridge, or of all (and the
    // live bridges) with check_leaks; each set and bridge is reported once.
    int report_unfreed_sets(std::string_view op, uint64_t bridge_id);
    int check_leaks();

    // Injected failures and latches
    void push_failure(std::string op, std::string message);
    std::optional<std::string> pop_failure(std::string_view op);
    void hold(std::string_view op);
    void release(std::string_view op);
    bool wait_held(std::string_view op, int32_t count, int32_t timeout_ms);
    // Waits while `op` is held. False when `cancelled` turned true meanwhile.
    bool pass_latch(std::string_view op, const std::atomic<bool>* cancelled);
    // Lets waiting calls look at their cancel flags again.
    void wake_latches();

    Settings settings() const;
    void update_settings(const std::function<void(Settings&)>& change);

    // The catalogue in use (never null; empty until one is set or loaded).
    std::shared_ptr<const Catalogue> catalogue() const;
    void set_catalogue(std::shared_ptr<const Catalogue> catalogue);
    // Loads the file named by KELVANE_DUSKLET_CATALOGUE when no catalogue was
    // set; false with a message when that file cannot be used.
    bool ensure_catalogue(std::string& error);

    // The clock that browser-login time-outs read: the monotonic clock, or
    // while the manual clock is on, a clock that only moves when told to.
    int64_t login_clock_ms() const;
    void advance_login_clock(int64_t ms);
    bool manual_clock() const { return manual_clock_.load(); }
    void set_manual_clock(bool on);

    void reset();

private:
    struct BridgeEntry {
        std::shared_ptr<Bridge> bridge;
        bool leak_reported = false;
    };
    struct SetEntry {
        std::shared_ptr<ResultSet> set;
        bool leak_reported = false;
    };
    struct Latch {
        bool closed = false;
        int32_t waiting = 0;
    };

    // The id `handle` carries when it is a `kind` handle ever issued; a fault naming `op` otherwise.
    std::optional<uint64_t> decode(std::string_view op, const void* handle, HandleKind kind, uint64_t next_id);

    mutable std::mutex mutex_;
    std::condition_variable latch_cv_;
    FaultLog faults_;
    std::map<std::string, int64_t, std::less<>> calls_;
    uint64_t next_bridge_id_ = 1;
    std::map<uint64_t, BridgeEntry> bridges_;
    uint64_t next_set_id_ = 1;
    std::map<uint64_t, SetEntry> sets_;
    std::map<std::string, std::vector<std::string>, std::less<>> failures_;
    std::map<std::string, Latch, std::less<>> latches_;
    Settings settings_;
    std::shared_ptr<const Catalogue> catalogue_;
    bool catalogue_chosen_ = false;  // set by a control or loaded from the file
    std::atomic<int64_t> login_clock_offset_ms_{0};
    std::atomic<int64_t> manual_login_clock_ms_{0};
    std::atomic<bool> manual_clock_{false};
};

}  // namespace kelvane::dusklet
