// What the transport's parts do when a session is established, lost or
// closed, and the application's disconnect of a peer.

#include "murmel/transport/lan_transport_impl.h"

namespace kelvane::plugin::murmel {

void LanTransportImpl::on_session_established(uint64_t node, const std::string& name) {
    connections_.established(node, name);
    // The session is begun before the notice: a message written from inside
    // it goes on this session once, and is not taken for one that waits.
    outgoing_.begin_session(node);
    reports_.system_message("Connected to " + name + ".");
    // What an earlier connection took with it unacknowledged goes again, and
    // what was written while the connection was in its handshake goes now,
    // oldest first; a message written from the notice queued behind them.
    outgoing_.send_backlog(node);
    // Answers for files received whole that the peer may never have had.
    transfers_.confirm_again(node);
}

namespace {

// The peer ended the session itself (it said goodbye, or its end of the
// socket closed or was reset as a quitting or killed program's is), rather
// than the link failing under it.
bool peer_left(const std::string& close_reason) {
    return close_reason == "goodbye_received" || close_reason == "remote_close" || close_reason == "remote_reset";
}

}  // namespace

void LanTransportImpl::on_session_lost(uint64_t node) {
    // Nothing more of a transfer with this peer can arrive or leave. The
    // session's close, reported just before, says whether the peer left or
    // the connection broke: the person can tell which from the card.
    transfers_.on_peer_lost(node, peer_left(closing_reason_) ? "peer_left" : "session_lost");
    // What it sent undecided comes again on its next session.
    undecided_.drop(node, "session ended");
    // Its unacknowledged messages wait for the next session.
    outgoing_.end_session(node);
    reports_.system_message("Lost connection to " + connections_.lost(node) + ".");
}

void LanTransportImpl::on_session_closed(uint64_t node, const std::string& reason) {
    closing_reason_ = reason;
    if (close_observer_) close_observer_(node, reason);
    // Its peer ended it only to open a new one at once.
    if (reason == kPeerComesBack) connections_.expect_back(node);
    connections_.closed(node, reason);
}

void LanTransportImpl::reconnect(uint64_t node, const std::string& reason) {
    // Coming back before the close is reported: the loss then imposes no
    // wait, and when this side is the one to dial, the same tick does.
    connections_.expect_back(node);
    sessions_.close_to_reconnect(node, reason);
}

void LanTransportImpl::disconnect_peer(uint64_t node_id) {
    if (!sessions_.has_session(node_id)) return;
    log("trust_enforcement action=disconnect peer=" + std::to_string(node_id));
    sessions_.close_session(node_id, "trust_enforcement");
}

}  // namespace kelvane::plugin::murmel
