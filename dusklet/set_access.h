#pragma once
#include "dusklet/call_guard.h"
#include "dusklet/connection_check.h"

#include <optional>
#include <string>

namespace kelvane::dusklet {

// The shared frames of the result-set accessors: resolve the set (a fault when
// it is not live), check the index, read one field.

using TextField = std::optional<std::string> ResultEntry::*;
using NumberField = int32_t ResultEntry::*;

inline const char* entry_text(const char* op, const void* handle, HandleKind kind, int32_t index, TextField field) {
    return shielded(op, static_cast<const char*>(nullptr), [&]() -> const char* {
        SetCall call(op, handle, kind);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return nullptr;
        const ResultEntry* entry = call.entry(index);
        return entry ? text_of(entry->*field) : nullptr;
    });
}

inline int32_t entry_number(const char* op, const void* handle, HandleKind kind, int32_t index, NumberField field) {
    return shielded(op, int32_t{0}, [&]() -> int32_t {
        SetCall call(op, handle, kind);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return 0;
        const ResultEntry* entry = call.entry(index);
        return entry ? entry->*field : 0;
    });
}

inline int32_t set_count(const char* op, const void* handle, HandleKind kind) {
    return shielded(op, int32_t{0}, [&]() -> int32_t {
        SetCall call(op, handle, kind);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return 0;
        return static_cast<int32_t>(call.set().entries.size());
    });
}

inline void free_set(const char* op, void* handle, HandleKind kind) {
    shielded_void(op, [&] {
        Registry::get().count_call(op);
        Registry::get().free_set(op, handle, kind);
    });
}

// Frame of the functions that make a set: the bridge call, its controls and
// the connection. Returns false, with the message set, when the call fails.
inline bool open_listing(BridgeCall& call, std::string& reason) {
    if (!call.found()) {
        reason = "invalid bridge handle";
        return false;
    }
    return call.proceed(reason) && require_connection(call.bridge(), reason);
}

// Listing calls hand out at most this many entries at once.
constexpr int32_t kMaxLimit = 50;

inline bool limit_ok(const char* op, int32_t limit) {
    if (limit >= 1 && limit <= kMaxLimit) return true;
    Registry::get().fault(op, "limit " + std::to_string(limit) + " out of range 1.." + std::to_string(kMaxLimit));
    return false;
}

inline std::shared_ptr<ResultSet> new_set(HandleKind kind, const char* origin, const Bridge& bridge) {
    auto set = std::make_shared<ResultSet>();
    set->kind = kind;
    set->origin = origin;
    set->bridge_id = bridge.id();
    return set;
}

// Hands a finished set to the caller.
template <typename Handle>
Handle* hand_out(std::shared_ptr<ResultSet> set) {
    return static_cast<Handle*>(Registry::get().add_set(std::move(set)));
}

}  // namespace kelvane::dusklet
