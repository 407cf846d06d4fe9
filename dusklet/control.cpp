// The test controls (dusklet_control.h).
#include "dusklet/dusklet_control.h"

#include "dusklet/bridge.h"
#include "dusklet/call_guard.h"
#include "dusklet/credentials.h"
#include "dusklet/registry.h"
#include "dusklet/text_out.h"

#include <chrono>

using namespace kelvane::dusklet;

namespace {

// One budget for all bridges together: settle_all computes a single deadline before waiting on any
// of them.
constexpr auto kSettleTimeout = std::chrono::seconds(10);

// A null C string becomes an empty string, so registry lookups and settings never receive a null
// pointer.
std::string name_or_empty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// Waits for every live bridge's thread to finish what it was asked to do.
int32_t settle_all(const char* op) {
    // Later bridges get only the time earlier ones left, and the loop stops at the first bridge
    // that misses the deadline.
    auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    for (const auto& bridge : Registry::get().bridges()) {
        if (!bridge->player().wait_settled(deadline)) {
            // The fault is recorded under the calling control's name, so tests can find it with
            // dusklet_control_has_fault.
            Registry::get().fault(op, "a bridge thread did not finish within 10 s (is a callback blocked?)");
            return -1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

DUSKLET_API void dusklet_control_reset(void) {
    shielded_void("dusklet_control_reset", [] { Registry::get().reset(); });
}

DUSKLET_API int32_t dusklet_control_set_catalogue(const char* json, char* error, uint32_t error_capacity) {
    constexpr const char* op = "dusklet_control_set_catalogue";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        ErrorOut err(op, error, error_capacity);
        std::string problem;
        // A null `json` is parsed as an empty text, so it is reported through `problem` like any
        // other invalid catalogue.
        auto catalogue = Catalogue::parse(json == nullptr ? std::string_view() : std::string_view(json), problem);
        // On failure the registry is not touched, so the previous catalogue stays in use.
        if (!catalogue) {
            err.set(problem);
            return -1;
        }
        Registry::get().set_catalogue(std::move(catalogue));
        return 0;
    });
}

DUSKLET_API int32_t dusklet_control_issue_credentials(char* out, uint32_t capacity) {
    return shielded("dusklet_control_issue_credentials", int32_t{-1}, [&]() -> int32_t {
        SecretText text;
        // The copy runs only after a successful issue; a failed issue or a failed copy_text gives
        // -1 either way.
        if (!issue_credentials(text) || !copy_text(out, capacity, text.view())) return -1;
        return 0;
    });
}

DUSKLET_API void dusklet_control_refuse_credentials(int32_t refuse) {
    // Any non-zero `refuse` turns refusal on.
    shielded_void("dusklet_control_refuse_credentials",
                  [&] { Registry::get().update_settings([&](Settings& s) { s.refuse_credentials = refuse != 0; }); });
}

DUSKLET_API void dusklet_control_set_login_outcome(int32_t approve, const char* message) {
    shielded_void("dusklet_control_set_login_outcome", [&] {
        Registry::get().update_settings([&](Settings& s) {
            s.login_approve = approve != 0;
            // A null message is stored as an empty string.
            s.deny_message = name_or_empty(message);
        });
    });
}

DUSKLET_API void dusklet_control_set_login_timeout_ms(int64_t ms) {
    // The value is stored unchecked.
    shielded_void("dusklet_control_set_login_timeout_ms",
                  [&] { Registry::get().update_settings([&](Settings& s) { s.login_timeout_ms = ms; }); });
}

DUSKLET_API void dusklet_control_advance_login_clock(int64_t ms) {
    shielded_void("dusklet_control_advance_login_clock", [&] { Registry::get().advance_login_clock(ms); });
}

DUSKLET_API void dusklet_control_set_oauth_any_port(int32_t on) {
    shielded_void("dusklet_control_set_oauth_any_port",
                  [&] { Registry::get().update_settings([&](Settings& s) { s.oauth_any_port = on != 0; }); });
}

DUSKLET_API int32_t dusklet_control_finish_login(void) {
    return shielded("dusklet_control_finish_login", int32_t{0}, [] {
        // Counts the bridges whose finish() reports a decided login; for example, three bridges
        // with two pending logins return 2.
        int32_t finished = 0;
        for (const auto& bridge : Registry::get().bridges()) finished += bridge->login().finish() ? 1 : 0;
        return finished;
    });
}

DUSKLET_API void dusklet_control_set_connection_state(int32_t state) {
    shielded_void("dusklet_control_set_connection_state", [&] {
        // The state is passed on unchecked to every bridge.
        for (const auto& bridge : Registry::get().bridges()) bridge->set_connection_state(state);
    });
}

DUSKLET_API void dusklet_control_fail_next(const char* function, const char* message) {
    shielded_void("dusklet_control_fail_next", [&] {
        std::string name = name_or_empty(function);
        // Without a message the text names the function, for example "injected failure of
        // sp_search"; a null function queues under the empty name.
        std::string text = message != nullptr ? std::string(message) : "injected failure of " + name;
        Registry::get().push_failure(std::move(name), std::move(text));
    });
}

DUSKLET_API void dusklet_control_hold(const char* function) {
    shielded_void("dusklet_control_hold", [&] { Registry::get().hold(name_or_empty(function)); });
}

DUSKLET_API void dusklet_control_release(const char* function) {
    shielded_void("dusklet_control_release", [&] { Registry::get().release(name_or_empty(function)); });
}

DUSKLET_API int32_t dusklet_control_wait_held(const char* function, int32_t count, int32_t timeout_ms) {
    return shielded("dusklet_control_wait_held", int32_t{0}, [&]() -> int32_t {
        return Registry::get().wait_held(name_or_empty(function), count, timeout_ms) ? 1 : 0;
    });
}

DUSKLET_API void dusklet_control_set_manual_clock(int32_t on) {
    shielded_void("dusklet_control_set_manual_clock", [&] { Registry::get().set_manual_clock(on != 0); });
}

DUSKLET_API int32_t dusklet_control_advance(int32_t ms) {
    constexpr const char* op = "dusklet_control_advance";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        // With the manual clock off nothing is advanced; the misuse is recorded as a fault and -1
        // is returned.
        if (!Registry::get().manual_clock()) {
            Registry::get().fault(op, "the manual clock is off");
            return -1;
        }
        // The login clock moves first, then every bridge gets its ticks, and only then does
        // settle_all wait, so the callbacks caused by these ticks are delivered before this
        // returns.
        Registry::get().advance_login_clock(ms);
        for (const auto& bridge : Registry::get().bridges()) bridge->player().add_ticks(ms);
        return settle_all(op);
    });
}

DUSKLET_API int32_t dusklet_control_sync(void) {
    return shielded("dusklet_control_sync", int32_t{-1}, [] { return settle_all("dusklet_control_sync"); });
}

DUSKLET_API void dusklet_control_end_track(void) {
    shielded_void("dusklet_control_end_track", [] {
        for (const auto& bridge : Registry::get().bridges()) bridge->player().end_track();
    });
}

DUSKLET_API void dusklet_control_emit_state(int32_t null_strings) {
    shielded_void("dusklet_control_emit_state", [&] {
        // Any non-zero `null_strings` asks for a state with all string pointers null.
        for (const auto& bridge : Registry::get().bridges()) bridge->player().emit_state(null_strings != 0);
    });
}

DUSKLET_API int32_t dusklet_control_fault_count(void) {
    return shielded("dusklet_control_fault_count", int32_t{0},
                    [] { return static_cast<int32_t>(Registry::get().fault_log().count()); });
}

DUSKLET_API int32_t dusklet_control_fault_text(int32_t index, char* out, uint32_t capacity) {
    return shielded("dusklet_control_fault_text", int32_t{-1}, [&]() -> int32_t {
        // The index is checked against this copy of the log, so faults added meanwhile do not move
        // it out of range; with three faults, index 3 gives -1.
        auto faults = Registry::get().fault_log().all();
        if (index < 0 || static_cast<size_t>(index) >= faults.size()) return -1;
        const Fault& f = faults[static_cast<size_t>(index)];
        std::string text = f.op + ": " + f.message;
        // The full length is returned whatever copy_text wrote, so a caller can compare it with
        // `capacity` to detect a cut text.
        copy_text(out, capacity, text);
        return static_cast<int32_t>(text.size());
    });
}

DUSKLET_API int32_t dusklet_control_has_fault(const char* function, const char* text) {
    return shielded("dusklet_control_has_fault", int32_t{0}, [&]() -> int32_t {
        return Registry::get().fault_log().contains(name_or_empty(function), name_or_empty(text)) ? 1 : 0;
    });
}

DUSKLET_API void dusklet_control_clear_faults(void) {
    shielded_void("dusklet_control_clear_faults", [] { Registry::get().fault_log().clear(); });
}

DUSKLET_API void dusklet_control_set_fault_echo(int32_t on) {
    shielded_void("dusklet_control_set_fault_echo", [&] { Registry::get().fault_log().set_echo(on != 0); });
}

DUSKLET_API int32_t dusklet_control_check_leaks(void) {
    // check_leaks records the leak faults itself; this only passes on its count.
    return shielded("dusklet_control_check_leaks", int32_t{0}, [] { return Registry::get().check_leaks(); });
}

DUSKLET_API int64_t dusklet_control_call_count(const char* function) {
    // A null name is counted as the empty name.
    return shielded("dusklet_control_call_count", int64_t{0},
                    [&] { return Registry::get().call_count(name_or_empty(function)); });
}

DUSKLET_API int32_t dusklet_control_live_bridges(void) {
    return shielded("dusklet_control_live_bridges", int32_t{0},
                    [] { return static_cast<int32_t>(Registry::get().live_bridges()); });
}

DUSKLET_API int32_t dusklet_control_live_sets(void) {
    return shielded("dusklet_control_live_sets", int32_t{0},
                    [] { return static_cast<int32_t>(Registry::get().live_sets()); });
}

}  // extern "C"
