#include "murmel/transport/discovery/peer_connections.h"

#include <algorithm>
#include <vector>

#include "murmel/transport/session/session_log.h"

namespace kelvane::plugin::murmel {

PeerConnections::PeerConnections(const LanDiscovery& discovery, SessionManager& sessions, TrustDecisions& trust,
                                 const TransportReports& reports)
    : discovery_(discovery), sessions_(sessions), trust_(trust), reports_(reports) {}

ConnectState& PeerConnections::state_of(uint64_t node) {
    return states_[node];
}

void PeerConnections::back_off(ConnectState& state) {
    state.state = ConnectState::backing_off;
    state.retry_at = elapsed_ + state.backoff;
    state.backoff = std::min(state.backoff * 2.0, kMaxBackoff);
}

void PeerConnections::established(uint64_t node, const std::string& name) {
    ConnectState& state = state_of(node);
    state.state = ConnectState::connected;
    state.backoff = kInitialBackoff;
    state.peer_name = name;
    coming_back_.erase(node);
}

std::string PeerConnections::lost(uint64_t node) {
    auto it = states_.find(node);
    if (it == states_.end()) return "peer";
    // Ended to open a new one at once: dialled again without a wait.
    if (coming_back(node)) {
        it->second.state = ConnectState::idle;
    } else {
        back_off(it->second);
    }
    // The name the lost session proved, not one anybody may announce now.
    return it->second.peer_name.empty() ? "peer" : it->second.peer_name;
}

void PeerConnections::closed(uint64_t node, const std::string& reason) {
    // A connection that failed or whose handshake failed waits like a lost
    // one; otherwise the peer would be dialled again on the very next tick.
    // Losses of established sessions are handled by `lost`, and the loser of
    // a duplicate pair leaves the winner in place.
    auto it = states_.find(node);
    if (it == states_.end() || reason == "duplicate_resolved") return;
    if (it->second.state == ConnectState::connected || it->second.state == ConnectState::backing_off) return;
    back_off(it->second);
    // The reconnect failed: unless another connection with the peer is under
    // way, it does not come back now.
    if (coming_back(node) && !connection_under_way(node)) not_back(node);
}

void PeerConnections::expect_back(uint64_t node) {
    coming_back_[node] = elapsed_ + kComingBackSeconds;
}

std::vector<uint64_t> PeerConnections::take_not_back() {
    std::vector<uint64_t> taken;
    taken.swap(not_back_);
    return taken;
}

bool PeerConnections::connection_under_way(uint64_t node) const {
    const DiscoveredPeer* discovered = discovery_.find(node);
    return sessions_.connection_under_way(node, discovered != nullptr ? discovered->ip : std::string());
}

void PeerConnections::not_back(uint64_t node) {
    if (coming_back_.erase(node) == 0) return;
    not_back_.push_back(node);
    // From now on it is a peer whose link was lost: it waits like one.
    auto it = states_.find(node);
    if (it != states_.end() && it->second.state != ConnectState::backing_off) back_off(it->second);
}

void PeerConnections::end_overdue_returns() {
    std::vector<uint64_t> overdue;
    for (const auto& [node, until] : coming_back_) {
        if (until <= elapsed_ && !sessions_.is_established(node) && !connection_under_way(node))
            overdue.push_back(node);
    }
    for (uint64_t node : overdue) not_back(node);
}

void PeerConnections::manage() {
    for (const auto& [node, peer] : discovery_.peers()) {
        if (sessions_.has_session(node)) {
            state_of(node).state = sessions_.is_established(node) ? ConnectState::connected : ConnectState::pending;
            continue;
        }
        ConnectState& state = state_of(node);
        const bool returning = coming_back(node);
        if (state.state == ConnectState::backing_off && state.retry_at > elapsed_ && !returning) continue;
        // One connection with a returning peer at a time: the one under way
        // (its dial, or the peer's) is the one it comes back on.
        if (returning && connection_under_way(node)) {
            state.state = ConnectState::pending;
            continue;
        }

        const std::string refusal = trust_.prefilter(node, peer.fp);
        if (!refusal.empty()) {
            if (state.prefilter_reason != refusal) {
                reports_.log("connection_prefilter peer=" + peer.name + " action=skip reason=" + refusal);
                state.prefilter_reason = refusal;
            }
            state.state = ConnectState::idle;
            continue;
        }
        state.prefilter_reason.clear();
        if (peer.tcp_port == 0) continue;
        reports_.log("connecting to " + peer.name + " at " + peer.ip + ":" + std::to_string(peer.tcp_port));
        sessions_.connect(peer.ip, peer.tcp_port, node);
        state.state = ConnectState::pending;
        // A connect that could not even start has no session to report its
        // close: it waits all the same.
        if (!sessions_.has_session(node)) {
            back_off(state);
            if (returning) not_back(node);
        }
    }
    forget_vanished();
    end_overdue_returns();
}

void PeerConnections::forget_vanished() {
    std::vector<uint64_t> orphans;
    std::vector<uint64_t> gone;
    for (const auto& [node, state] : states_) {
        if (discovery_.contains(node)) continue;
        if (!sessions_.has_session(node)) {
            gone.push_back(node);
        } else if (!sessions_.is_established(node)) {
            orphans.push_back(node);
        }
    }
    for (uint64_t node : orphans) {
        reports_.log("closing orphaned pre-auth session for node 0x" + hex_u64(node));
        sessions_.close_session(node, "orphan_preauth");
    }
    for (uint64_t node : gone) states_.erase(node);
    // Orphans closed just now have no session any more either.
    for (uint64_t node : orphans) {
        if (!sessions_.has_session(node)) states_.erase(node);
    }
}

void PeerConnections::clear() {
    states_.clear();
    coming_back_.clear();
    not_back_.clear();
    elapsed_ = 0.0;
}

}  // namespace kelvane::plugin::murmel
