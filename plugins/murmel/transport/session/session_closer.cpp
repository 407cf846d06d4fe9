#include "murmel/transport/session/session_closer.h"

#include <utility>

#include "murmel/transport/net/tcp_socket.h"

namespace kelvane::plugin::murmel {
namespace {

// More than a socket's receive buffer holds: what the peer wrote before it
// learnt of the close.
constexpr size_t kDiscardedAtClose = size_t{8} << 20;

}  // namespace

void SessionCloser::close(uint64_t key, const std::string& reason) {
    Session* session = table_.find(key);
    if (session == nullptr) return;
    shared_.log_session(*session, "session_closed reason=" + reason);
    SessionClosed closed{key, session->peer().node_id, reason, session->reported_established(), session->serial()};
    // Ended on purpose: what it sent last reaches the peer, not a reset that
    // unread bytes would make of the close.
    if (session->state() == SessionState::closing) net::discard_received(session->socket(), kDiscardedAtClose);
    table_.erase(key);
    // Every session reported established is reported lost once, with its
    // close, whatever state it was closed in.
    shared_.events.add(std::move(closed));
}

void SessionCloser::close_after_sending(uint64_t key, const std::string& reason) {
    Session* session = table_.find(key);
    if (session == nullptr) return;
    transitions_.begin_closing(*session, reason);
}

}  // namespace kelvane::plugin::murmel
