// Session functions: creating and destroying a bridge, its callbacks and its
// connection state.
#include "dusklet/call_guard.h"
#include "dusklet/dusklet.h"
#include "dusklet/text_out.h"

using namespace kelvane::dusklet;

extern "C" {

// Runs the test controls with no cancel flag, because no bridge exists yet to be destroyed. It
// also makes sure a catalogue is loaded, and on failure returns null with the reason. The player
// is started before the bridge is registered, so a handle is only ever handed out for a started
// bridge.
DUSKLET_API sp_bridge* sp_bridge_create(char* error, uint32_t error_capacity) {
    constexpr const char* op = "sp_bridge_create";
    return shielded(op, static_cast<sp_bridge*>(nullptr), [&]() -> sp_bridge* {
        ErrorOut err(op, error, error_capacity);
        Registry& registry = Registry::get();
        registry.count_call(op);
        std::string reason;
        if (!pass_controls(op, nullptr, reason) || !registry.ensure_catalogue(reason)) {
            err.set(reason);
            return nullptr;
        }
        auto bridge = std::make_shared<Bridge>(registry.reserve_bridge_id());
        bridge->start();
        return static_cast<sp_bridge*>(registry.add_bridge(std::move(bridge)));
    });
}

// Takes the bridge out of the registry first, so later calls on the handle no longer find it. Then
// it reports its unfreed sets and shuts it down, waiting for calls still running. An unknown
// handle returns once removal finds nothing.
DUSKLET_API void sp_bridge_destroy(sp_bridge* handle) {
    constexpr const char* op = "sp_bridge_destroy";
    shielded_void(op, [&] {
        Registry& registry = Registry::get();
        registry.count_call(op);
        std::shared_ptr<Bridge> bridge = registry.remove_bridge(op, handle);
        if (!bridge) return;
        // The fault is recorded, but the shutdown still goes on.
        if (bridge->player().on_own_thread()) {
            registry.fault(op, "called from one of the bridge's own callbacks; its thread ends once that returns");
        }
        registry.report_unfreed_sets(op, bridge->id());
        bridge->shut_down(op, true);
    });
}

DUSKLET_API void sp_set_audio_callback(sp_bridge* handle, sp_audio_callback callback, void* user) {
    constexpr const char* op = "sp_set_audio_callback";
    shielded_void(op, [&] {
        BridgeCall call(op, handle);
        std::string reason;
        if (call.found() && call.proceed(reason)) call.bridge().player().set_audio_callback(callback, user);
    });
}

DUSKLET_API void sp_set_state_callback(sp_bridge* handle, sp_state_callback callback, void* user) {
    constexpr const char* op = "sp_set_state_callback";
    shielded_void(op, [&] {
        BridgeCall call(op, handle);
        std::string reason;
        if (call.found() && call.proceed(reason)) call.bridge().player().set_state_callback(callback, user);
    });
}

// SP_CONNECTION_NONE is also the answer for a bad handle or a failed control.
DUSKLET_API int32_t sp_connection_state(sp_bridge* handle) {
    constexpr const char* op = "sp_connection_state";
    return shielded(op, int32_t{SP_CONNECTION_NONE}, [&]() -> int32_t {
        BridgeCall call(op, handle);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return SP_CONNECTION_NONE;
        return call.bridge().connection_state();
    });
}

}  // extern "C"
