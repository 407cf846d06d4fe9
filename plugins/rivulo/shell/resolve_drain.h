#pragma once
// The per-frame hand-over of finished resolves to the playback sessions that
// asked for them, on the host thread.
#include <cstdint>
#include <functional>

#include "rivulo/playback/playback_records.h"
#include "rivulo/playback/resolver.h"

namespace kelvane::plugin::rivulo {

// What a finished resolve is handed to: a panel's playback session.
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

// Takes every finished resolve and hands each to its session when the
// session still exists and the completion's generation is the session's
// current one; any other completion is dropped with an information line
// through `log` (the resolver's logger, which adds "[resolver] ").
void drain_resolver_completions(Resolver& resolver, const ResolveClientLookup& find_session, const ServiceLogger& log,
                                const ResolveApplied& applied = {});

}  // namespace kelvane::plugin::rivulo
