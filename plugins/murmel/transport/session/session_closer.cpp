#include "murmel/transport/session/session_closer.h"

#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {
namespace {

// More than a socket's receive buffer holds: what the peer wrote before it
// learnt of the close.
constexpr size_t kDiscardedAtClose = size_t{8} << 20;

}  // namespace

void SessionCloser::close(uint64_t key, const std::string& reason_in) {
    Session* session = table_.find(key);
    if (session == nullptr) return;
    const std::string reason = reason_in;  // may refer into the session itself
    shared_.log_session(*session, "session_closed reason=" + reason);
    const uint64_t peer = session->peer().node_id;
    const bool was_reported = session->reported_established();
    // Ended on purpose: what it sent last reaches the peer, not a reset that
    // unread bytes would make of the close.
    if (session->state() == SessionState::closing) net::discard_received(session->socket(), kDiscardedAtClose);
    table_.erase(key);
    const SessionCallbacks& callbacks = shared_.callbacks;
    if (callbacks.on_closed) callbacks.on_closed(key, peer, reason);
    // Lost pairs with established: every session reported established is
    // reported lost once, whatever state it was closed in.
    if (was_reported && callbacks.on_lost) callbacks.on_lost(peer);
}

void SessionCloser::close_after_sending(uint64_t key, const std::string& reason) {
    Session* session = table_.find(key);
    if (session == nullptr) return;
    session->begin_closing(reason, shared_.clock + kClosingSeconds);
    if (!sender_.send_queued(*session) || session->sending().bytes.empty()) return close(key, reason);
    timers_.reschedule(*session);
}

}  // namespace kelvane::plugin::murmel
