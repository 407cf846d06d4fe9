/*
 * Moves every finished completion out of the resolver into a local vector, then delivers them one
 * by one in that order. A completion whose session the lookup cannot find, or whose generation
 * differs from the session's current one, is logged and skipped. Any other completion goes to the
 * session as an error or a result, and then its session id goes to the optional applied callback.
 */
#include "rivulo/playback/resolve_drain.h"

#include <string>
#include <vector>

namespace kelvane::plugin::rivulo {

void drain_resolver_completions(Resolver& resolver, const ResolveClientLookup& find_session, const ServiceLogger& log,
                                const ResolveApplied& applied) {
    std::vector<ResolveCompletion> completions;
    resolver.take_completions(completions);
    for (ResolveCompletion& c : completions) {
        // With an empty lookup every session counts as gone, so every completion is dropped.
        ResolveClient* session = find_session ? find_session(c.session_id) : nullptr;
        if (session == nullptr) {
            if (log) log(0, ("Dropping completion for destroyed session " + std::to_string(c.session_id)).c_str());
            continue;
        }
        const uint64_t current = session->generation();
        // Completion gen 3 against current gen 4 means the session began a newer resolve since, so
        // the old result is not handed to it.
        if (c.generation != current) {
            if (log) {
                const std::string line = "Dropping stale completion: session " + std::to_string(c.session_id) +
                                         " gen " + std::to_string(c.generation) + " (current " +
                                         std::to_string(current) + ")";
                log(0, line.c_str());
            }
            continue;
        }
        if (c.failed) {
            session->on_resolve_error(c.error);
        } else {
            session->on_resolved(c.result);
        }
        if (applied) applied(c.session_id);
    }
}

}  // namespace kelvane::plugin::rivulo
