#include "murmel/transport/session_closer.h"

namespace kelvane::plugin::murmel {

void SessionCloser::close(uint64_t key, const std::string& reason_in) {
    Session* session = table_.find(key);
    if (session == nullptr) return;
    const std::string reason = reason_in;  // may refer into the session itself
    shared_.log_session(*session, "session_closed reason=" + reason);
    const uint64_t peer = session->node_id;
    const bool was_reported = session->reported_established;
    sockets_.unwatch(*session);
    sender_.release(*session);
    table_.erase(key);
    const SessionCallbacks& callbacks = shared_.callbacks;
    if (callbacks.on_closed) callbacks.on_closed(key, peer, reason);
    // Lost pairs with established: every session reported established is
    // reported lost once, whatever state it was closed in.
    if (was_reported && callbacks.on_lost) callbacks.on_lost(peer);
}

}  // namespace kelvane::plugin::murmel
