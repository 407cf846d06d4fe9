#include "murmel/transport/discovery/peer_connections.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/session/session_log.h"

namespace kelvane::plugin::murmel {

PeerConnections::PeerConnections(const LanDiscovery& discovery, SessionManager& sessions, TrustDecisions& trust,
                                 TransportReportList& reports)
    : discovery_(discovery), sessions_(sessions), trust_(trust), reports_(reports) {}

ConnectState& PeerConnections::state_of(uint64_t node) {
    return states_[node];
}

void PeerConnections::back_off(ConnectState& state) {
    state.state = ConnectState::backing_off;
    state.retry_at = elapsed_ + state.backoff;
    state.backoff = std::min(state.backoff * 2.0, kMaxBackoff);
}

void PeerConnections::established(const PeerProof& peer) {
    // The peer answered: its dial counts no more while the session stands.
    dial_budget_.answered(peer.node_id, elapsed_);
    ConnectState& state = state_of(peer.node_id);
    state.state = ConnectState::connected;
    // The waits start afresh only once the session proves steady (see lost).
    state.established_at = elapsed_;
    state.peer_name = peer.name;
    state.caps = peer.caps;
    coming_back_.erase(peer.node_id);
}

std::string PeerConnections::lost(uint64_t node) {
    dial_budget_.ended(node, elapsed_);
    auto it = states_.find(node);
    if (it == states_.end()) return "peer";
    // Ended to open a new one at once: dialled again without a wait, by the
    // side that dials returns (see manage).
    if (coming_back(node)) {
        it->second.state = ConnectState::idle;
    } else {
        // A session that ended soon after it was established says nothing of
        // the link: a peer that ends each one at once must not be dialled
        // every two seconds.
        if (elapsed_ - it->second.established_at >= kSteadySeconds) it->second.backoff = kInitialBackoff;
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
    // A second end while the peer comes back (the other of two connections
    // that crossed, say) neither stretches the wait nor makes another dial.
    if (coming_back(node)) return;
    coming_back_[node] = Return{elapsed_ + kComingBackSeconds, dials_on_return(node)};
}

bool PeerConnections::dials_on_return(uint64_t node) const {
    // A peer of an earlier murmel dials at once whichever side it is: a dial
    // from here too could only cross it.
    const auto it = states_.find(node);
    if (it == states_.end() || (it->second.caps & kCapsOneRedial) == 0) return false;
    // The side whose connection would stay of two that crossed (see
    // DuplicateResolver) dials; both sides work it out alike.
    return sessions_.local_node().node_id < node;
}

std::string PeerConnections::named(uint64_t node) const {
    const auto it = states_.find(node);
    const std::string name = it == states_.end() || it->second.peer_name.empty() ? "peer" : it->second.peer_name;
    return name + " (0x" + hex_u64(node) + ")";
}

void PeerConnections::say_refused(uint64_t node, size_t refused) {
    // The first refusal was said when it came.
    if (refused < 2) return;
    log_about(node, {},
              named(node) + " ended " + std::to_string(refused + 1) +
                  " sessions to make them again within a minute; it was dialled at once for the first only");
}

bool PeerConnections::grant_return(uint64_t node, ConnectState& state) {
    const QuickReturns::Verdict verdict = quick_returns_.ask(node, elapsed_);
    if (verdict.granted) {
        say_refused(node, verdict.refused);
        return true;
    }
    // Said once per window; its count follows when the window closes.
    if (verdict.refused == 1) {
        log_about(node, {},
                  named(node) +
                      " ended another session to make it again within a minute: it is dialled after a wait, as "
                      "after a lost link, longer with each such end");
    }
    const double wait = kInitialBackoff * std::pow(2.0, static_cast<double>(verdict.refused - 1));
    state.backoff = std::max(state.backoff, std::min(wait, kMaxBackoff));
    not_back(node);
    return false;
}

std::vector<uint64_t> PeerConnections::take_not_back() {
    return std::exchange(not_back_, {});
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
    // Only a session whose handshake completed ends the wait in time: one
    // still in its handshake may be anyone's who knows the peer's public key.
    std::vector<uint64_t> overdue;
    for (const auto& [node, back] : coming_back_) {
        if (back.until <= elapsed_ && !sessions_.is_established(node)) overdue.push_back(node);
    }
    for (uint64_t node : overdue) not_back(node);
}

void PeerConnections::manage() {
    // Before any dial of this tick opens a new minute for its address.
    for (const DialBudget::Closed& closed : dial_budget_.forget_closed(elapsed_)) {
        reports_.log_stranger(StrangerLine::dial, closed.address,
                              closed.address + ": " + std::to_string(closed.refused) +
                                  " more dials within the minute to node ids it announced were not made");
    }
    for (const auto& [node, peer] : discovery_.peers()) {
        if (sessions_.has_session(node)) {
            state_of(node).state = sessions_.is_established(node) ? ConnectState::connected : ConnectState::pending;
            continue;
        }
        ConnectState& state = state_of(node);
        const auto back = coming_back_.find(node);
        const bool returning = back != coming_back_.end();
        if (returning) {
            // One dial per return, from the side the rule names; the other
            // waits for it.
            if (!back->second.dials || back->second.dialled) continue;
            if (!grant_return(node, state)) continue;
            back->second.dialled = true;
        } else if (state.state == ConnectState::backing_off && state.retry_at > elapsed_) {
            continue;
        }

        const std::string refusal = trust_.prefilter(node, peer.fp);
        if (!refusal.empty()) {
            if (state.prefilter_reason != refusal) {
                log_about(node, peer.ip, "connection_prefilter peer=" + peer.name + " action=skip reason=" + refusal);
                state.prefilter_reason = refusal;
            }
            state.state = ConnectState::idle;
            continue;
        }
        state.prefilter_reason.clear();
        if (peer.tcp_port == 0) continue;
        if (!take_dial(node, peer.ip)) {
            // Asked again after a wait, as if the dial had failed.
            back_off(state);
            continue;
        }
        log_about(node, peer.ip, "connecting to " + peer.name + " at " + peer.ip + ":" + std::to_string(peer.tcp_port));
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
    for (const QuickReturns::Closed& closed : quick_returns_.forget_closed(elapsed_))
        say_refused(closed.node, closed.refused);
}

bool PeerConnections::take_dial(uint64_t node, const std::string& address) {
    // A peer the user chose is dialled as it always was.
    if (trust_.trusted_node(node)) return true;
    const DialBudget::Verdict verdict = dial_budget_.take(address, node, elapsed_);
    if (verdict.granted) return true;
    // Said once; the count follows when the minute is over.
    if (verdict.refused == 1) {
        reports_.log_stranger(StrangerLine::dial, address,
                              address + ": " + std::to_string(DialBudget::kDialsPerMinute) +
                                  " dials within a minute to node ids it announced that did not answer with a "
                                  "session that lasted; no more until the minute is over");
    }
    return false;
}

void PeerConnections::log_about(uint64_t node, const std::string& address, const std::string& line) {
    if (trust_.trusted_node(node)) {
        reports_.log(line);
    } else {
        reports_.log_stranger(StrangerLine::dial, address, line);
    }
}

void PeerConnections::forget_vanished() {
    std::vector<uint64_t> orphans;
    std::vector<uint64_t> gone;
    for (const auto& [node, state] : states_) {
        if (discovery_.contains(node)) continue;
        if (!sessions_.has_session(node)) {
            gone.push_back(node);
        } else if (!sessions_.is_established(node) && !coming_back(node)) {
            // A peer coming back may be silent for a while (a machine that
            // stalls sends no announces): the dial to it stays until the
            // return's own bound.
            orphans.push_back(node);
        }
    }
    for (uint64_t node : orphans) {
        log_about(node, {}, "closing orphaned pre-auth session for node 0x" + hex_u64(node));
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
    quick_returns_.clear();
    dial_budget_.clear();
    elapsed_ = 0.0;
}

}  // namespace kelvane::plugin::murmel
