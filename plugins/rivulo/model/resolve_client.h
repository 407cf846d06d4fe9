#pragma once
// What a finished resolve is handed to: a panel's playback session. The drain
// that hands them over (playback/resolve_drain.h) and the session that takes
// them meet here, so that neither has to know the other's layer.
#include <cstdint>
#include <functional>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

class ResolveClient {
public:
    virtual ~ResolveClient() = default;
    virtual uint64_t generation() const = 0;
    virtual void on_resolved(const ResolveResult& result) = 0;
    virtual void on_resolve_error(const ResolveError& error) = 0;
};

// Finds the client of a session id; null when the session no longer exists.
using ResolveClientLookup = std::function<ResolveClient*(uint64_t session_id)>;
// Told after a completion reached its session (the panel showing it redraws).
using ResolveApplied = std::function<void(uint64_t session_id)>;

}  // namespace kelvane::plugin::rivulo
