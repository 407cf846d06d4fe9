#pragma once
// The per-frame hand-over of finished resolves to the playback sessions that
// asked for them, on the host thread.
#include "rivulo/model/resolve_client.h"
#include "rivulo/model/service_logger.h"
#include "rivulo/playback/resolver.h"

namespace kelvane::plugin::rivulo {

// Takes every finished resolve and hands each to its session when the
// session still exists and the completion's generation is the session's
// current one; any other completion is dropped with an information line
// through `log` (the resolver's logger, which adds "[resolver] ").
void drain_resolver_completions(Resolver& resolver, const ResolveClientLookup& find_session, const ServiceLogger& log,
                                const ResolveApplied& applied = {});

}  // namespace kelvane::plugin::rivulo
