// Playback and position functions.
#include "dusklet/call_guard.h"
#include "dusklet/connection_check.h"
#include "dusklet/dusklet.h"
#include "dusklet/text_out.h"

#include <cmath>

using namespace kelvane::dusklet;

namespace {

// The frame of the void playback calls: the player when the call may go on.
template <typename Action>
void on_player(const char* op, sp_bridge* handle, Action&& action) {
    // A bad handle or a failed control skips `action` without a message, since the void calls take
    // no error buffer.
    shielded_void(op, [&] {
        BridgeCall call(op, handle);
        std::string reason;
        if (call.found() && call.proceed(reason)) action(call.bridge().player());
    });
}

}  // namespace

extern "C" {

// Checks run in a fixed order: handle, controls, null URI, connection, then catalogue lookup. An
// album or playlist URI fails with the same message as an unknown one, because the item must be a
// track.
DUSKLET_API int32_t sp_play_track(sp_bridge* handle, const char* track_uri, char* error, uint32_t error_capacity) {
    constexpr const char* op = "sp_play_track";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        if (!call.found()) {
            err.set("invalid bridge handle");
            return -1;
        }
        std::string reason;
        if (!call.proceed(reason)) {
            err.set(reason);
            return -1;
        }
        if (track_uri == nullptr) {
            Registry::get().fault(op, "null track URI");
            err.set("no track URI given");
            return -1;
        }
        if (!require_connection(call.bridge(), reason)) {
            err.set(reason);
            return -1;
        }
        auto catalogue = Registry::get().catalogue();
        // `item` points into this catalogue, so it is used only while `catalogue` is still in
        // scope.
        const CatalogueItem* item = catalogue->find(track_uri);
        if (item == nullptr || item->kind != ItemKind::track) {
            // Unlike the credentials, the URI is quoted back in the message.
            err.set(std::string("no track with the URI ") + track_uri);
            return -1;
        }
        call.bridge().player().play(*item);
        return 0;
    });
}

DUSKLET_API void sp_pause(sp_bridge* handle) {
    on_player("sp_pause", handle, [](Player& p) { p.pause(); });
}

DUSKLET_API void sp_resume(sp_bridge* handle) {
    on_player("sp_resume", handle, [](Player& p) { p.resume(); });
}

DUSKLET_API void sp_stop(sp_bridge* handle) {
    on_player("sp_stop", handle, [](Player& p) { p.stop_track(); });
}

DUSKLET_API void sp_set_volume(sp_bridge* handle, float volume) {
    on_player("sp_set_volume", handle, [&](Player& p) {
        // Comparisons with NaN are false, so the clamp below would let NaN through unchanged. It
        // is refused here instead, and the volume stays as it was.
        if (std::isnan(volume)) {
            Registry::get().fault("sp_set_volume", "volume is not a number");
            return;
        }
        // Clamps into [0, 1]: 1.5 becomes 1.0, -0.2 becomes 0.0 and 0.4 stays. Infinities clamp to
        // the ends too.
        p.set_volume(volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume));
    });
}

DUSKLET_API void sp_seek(sp_bridge* handle, uint32_t position_ms) {
    on_player("sp_seek", handle, [&](Player& p) { p.seek(position_ms); });
}

// A bad handle or failed control also gives 0, so from the value alone a caller cannot tell it
// from a real position at the start of a track.
DUSKLET_API int32_t sp_position_ms(sp_bridge* handle) {
    constexpr const char* op = "sp_position_ms";
    return shielded(op, int32_t{0}, [&]() -> int32_t {
        BridgeCall call(op, handle);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return 0;
        return call.bridge().player().position_ms();
    });
}

// Returns -1 on any failure and leaves the block untouched; it is filled only after every check
// passes. The null-block check comes after the handle and controls, so a bad handle with a null
// block records no null-block fault.
DUSKLET_API int32_t sp_get_playback_snapshot(sp_bridge* handle, sp_playback_snapshot* snapshot) {
    constexpr const char* op = "sp_get_playback_snapshot";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        BridgeCall call(op, handle);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return -1;
        if (snapshot == nullptr) {
            Registry::get().fault(op, "null snapshot block");
            return -1;
        }
        call.bridge().player().fill_snapshot(*snapshot);
        return 0;
    });
}

}  // extern "C"
