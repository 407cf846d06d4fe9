// Outgoing connections to discovered peers, with their back-off and the trust
// prefilter, the handlers of established, lost and closed sessions, and the
// peer list handed to the application.

#include <algorithm>
#include <optional>
#include <vector>

#include "murmel/protocol/crypto.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/session_log.h"

namespace kelvane::plugin::murmel {

ConnectState& LanTransportImpl::connect_state(uint64_t node) {
    return connect_states_[node];
}

void LanTransportImpl::back_off(ConnectState& state) {
    state.state = ConnectState::backing_off;
    state.retry_at = elapsed_ + state.backoff;
    state.backoff = std::min(state.backoff * 2.0, kMaxBackoff);
}

void LanTransportImpl::on_session_established(uint64_t node, const std::string& name) {
    ConnectState& state = connect_state(node);
    state.state = ConnectState::connected;
    state.backoff = kInitialBackoff;
    state.peer_name = name;
    // The session is begun before the notice: a message written from inside
    // it goes on this session once, and is not taken for one that waits.
    unacknowledged_.begin_session(node);
    system_message("Connected to " + name + ".");
    // What an earlier connection took with it unacknowledged goes again, and
    // what was written while the connection was in its handshake goes now,
    // oldest first; a message written from the notice queued behind them.
    resend_waiting(node, UnacknowledgedMessages::kResendWindow);
}

void LanTransportImpl::on_session_lost(uint64_t node) {
    // Nothing more of a transfer with this peer can arrive or leave.
    transfers_.on_peer_lost(node, "session_lost");
    // What it sent undecided comes again on its next session.
    drop_held(node, "session ended");
    // Its unacknowledged messages wait for the next session; the peer is
    // remembered only while it has some.
    if (!sessions_.is_established(node)) unacknowledged_.end_session(node);
    auto it = connect_states_.find(node);
    std::string name = "peer";
    if (it != connect_states_.end()) {
        back_off(it->second);
        // The name the lost session proved, not one anybody may announce now.
        if (!it->second.peer_name.empty()) name = it->second.peer_name;
    }
    system_message("Lost connection to " + name + ".");
}

void LanTransportImpl::on_session_closed(uint64_t node, const std::string& reason) {
    // A connection that failed or whose handshake failed waits like a lost
    // one; otherwise the peer would be dialled again on the very next tick.
    // Losses of established sessions are handled by on_session_lost, and the
    // loser of a duplicate pair leaves the winner in place.
    if (close_observer_) close_observer_(node, reason);
    auto it = connect_states_.find(node);
    if (it == connect_states_.end() || reason == "duplicate_resolved") return;
    if (it->second.state == ConnectState::connected || it->second.state == ConnectState::backing_off) return;
    back_off(it->second);
}

std::string LanTransportImpl::refusal_of(const std::string& fingerprint) const {
    // A blocked peer stays away in both directions: it is not dialled (the
    // prefilter) and its own connections end in the handshake, before the
    // application sees it connected again and again.
    if (trust_store_ == nullptr || !trust_store_->is_open() || fingerprint.empty()) return {};
    // The announced form is the first eight bytes of the same colon-separated text.
    const std::pair<IdentityKind, std::string> keys[] = {{IdentityKind::verified, fingerprint},
                                                         {IdentityKind::announced, fingerprint.substr(0, 23)}};
    for (const auto& key : keys) {
        const PeerTrustRecord row = trust_store_->get(static_cast<int32_t>(key.first), key.second);
        if (row.identity_key.empty()) continue;
        if (row.trust_state == static_cast<int32_t>(TrustState::blocked)) return "blocked";
        if (row.trust_state == static_cast<int32_t>(TrustState::revoked)) return "revoked";
    }
    return {};
}

std::string LanTransportImpl::refusal_of_node(uint64_t node) {
    if (trust_store_ == nullptr || !trust_store_->is_open()) return {};
    if (refused_nodes_source_ != trust_store_ || refused_nodes_revision_ != trust_store_->revision()) {
        refused_nodes_.clear();
        for (const PeerTrustRecord& row : trust_store_->refused_rows()) {
            const std::optional<uint64_t> id = node_id_from_fingerprint_text(row.identity_key);
            if (!id) continue;
            const bool blocked = row.trust_state == static_cast<int32_t>(TrustState::blocked);
            std::string& reason = refused_nodes_[*id];
            if (reason.empty() || blocked) reason = blocked ? "blocked" : "revoked";
        }
        refused_nodes_source_ = trust_store_;
        refused_nodes_revision_ = trust_store_->revision();
    }
    auto it = refused_nodes_.find(node);
    return it == refused_nodes_.end() ? std::string() : it->second;
}

std::string LanTransportImpl::prefilter(uint64_t node, const DiscoveredPeer& peer) {
    if (trust_store_ == nullptr || !trust_store_->is_open()) return {};
    if (!peer.fp.empty()) {
        const PeerTrustRecord row = trust_store_->get(static_cast<int32_t>(IdentityKind::announced), peer.fp);
        if (!row.identity_key.empty()) {
            if (row.trust_state == static_cast<int32_t>(TrustState::blocked)) return "blocked";
            if (row.trust_state == static_cast<int32_t>(TrustState::revoked)) return "revoked";
        }
    }
    // An announce proves nothing: a blocked peer that announces no fingerprint
    // or another one is still known by the node id its key gives it.
    return refusal_of_node(node);
}

void LanTransportImpl::manage_connections() {
    for (const auto& [node, peer] : discovery_.peers()) {
        if (sessions_.has_session(node)) {
            connect_state(node).state =
                sessions_.is_established(node) ? ConnectState::connected : ConnectState::pending;
            continue;
        }
        ConnectState& state = connect_state(node);
        if (state.state == ConnectState::backing_off && state.retry_at > elapsed_) continue;

        const std::string refusal = prefilter(node, peer);
        if (!refusal.empty()) {
            if (state.prefilter_reason != refusal) {
                log("connection_prefilter peer=" + peer.name + " action=skip reason=" + refusal);
                state.prefilter_reason = refusal;
            }
            state.state = ConnectState::idle;
            continue;
        }
        state.prefilter_reason.clear();
        if (peer.tcp_port == 0) continue;
        log("connecting to " + peer.name + " at " + peer.ip + ":" + std::to_string(peer.tcp_port));
        sessions_.connect(peer.ip, peer.tcp_port, node);
        state.state = ConnectState::pending;
        // A connect that could not even start has no session to report its
        // close: it waits all the same.
        if (!sessions_.has_session(node)) back_off(state);
    }

    std::vector<uint64_t> orphans;
    std::vector<uint64_t> gone;
    for (const auto& [node, state] : connect_states_) {
        if (discovery_.contains(node)) continue;
        if (!sessions_.has_session(node)) {
            gone.push_back(node);
        } else if (!sessions_.is_established(node)) {
            orphans.push_back(node);
        }
    }
    for (uint64_t node : orphans) {
        log("closing orphaned pre-auth session for node 0x" + hex_u64(node));
        sessions_.close_session(node, "orphan_preauth");
    }
    for (uint64_t node : gone) connect_states_.erase(node);
    // Orphans closed just now have no session any more either.
    for (uint64_t node : orphans) {
        if (!sessions_.has_session(node)) connect_states_.erase(node);
    }
}

void LanTransportImpl::refresh_peers() {
    if (!callbacks_.on_peers) return;
    std::vector<PeerInfo> list = discovery_.snapshot();
    for (PeerInfo& info : list) {
        if (sessions_.is_established(info.node_id)) {
            info.link_state = kLinkConnected;
            // Anybody may announce this node id with any name; the session's
            // name is the one its handshake proved.
            info.display_name = sessions_.peer_name(info.node_id);
            const std::string announced = sessions_.announced_fingerprint(info.node_id);
            if (!announced.empty()) {
                info.fingerprint = announced;
                info.has_fingerprint = 1;
            }
            info.identity_state = 3;
            info.verified_fingerprint = sessions_.verified_fingerprint(info.node_id);
            info.public_key_hex = sessions_.peer_public_key_hex(info.node_id);
        } else if (sessions_.has_session(info.node_id)) {
            info.link_state = kLinkConnecting;
            info.identity_state = 1;
        } else {
            info.link_state = kLinkDiscovered;
        }
    }
    PeerInfo self;
    self.node_id = config_.node_id;
    self.display_name = config_.username;
    self.address = "local";
    self.link_state = kLinkSelf;
    self.caps = 0;
    self.trust_badge = 1;
    self.identity_state = config_.fingerprint.empty() ? 0 : 3;
    self.fingerprint = config_.fingerprint;
    self.has_fingerprint = config_.fingerprint.empty() ? 0 : 1;
    list.insert(list.begin(), std::move(self));
    callbacks_.on_peers(list);
}

}  // namespace kelvane::plugin::murmel
