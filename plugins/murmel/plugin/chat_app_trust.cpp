// How peers become trusted or blocked. Nothing is trusted on first use: a
// newly verified peer stays undecided (its frames do not pass the permission
// gate) until the user decides, in the dialog that asks about it or with the
// trust and block commands for the selected conversation. Every peer list
// keeps the trust rows of verified peers, badges the peers and disconnects
// those the rows (or the policy) refuse.
#include <algorithm>

#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "murmel/plugin/chat_app.h"
#include "murmel/protocol/clock.h"

namespace kelvane::plugin::murmel {
namespace {

// Row kinds for trust store lookups. Verified peers are looked up by verified fingerprint; peers
// with only an announced fingerprint are looked up by that.
constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);
constexpr int32_t kAnnounced = static_cast<int32_t>(IdentityKind::announced);

// Trust states 1 to 3 pass through as the badge, and every other value becomes 0. For example, 2
// gives badge 2, while 0, -1 or 7 give 0.
int32_t badge_of(int32_t trust_state) {
    return trust_state >= 1 && trust_state <= 3 ? trust_state : 0;
}

// These are the only states that enforce_trust disconnects for without regard to policy. Unknown
// is handled separately, and only under the auto-disconnect policy.
bool refused(int32_t trust_state) {
    return trust_state == static_cast<int32_t>(TrustState::blocked) ||
           trust_state == static_cast<int32_t>(TrustState::revoked);
}

// Only trusted has its own word, so any other state is worded as blocked.
const char* decision_word(TrustState state) {
    return state == TrustState::trusted ? "trusted" : "blocked";
}

// A first row is undecided (unknown) with every permission, created and last seen now. A later
// decision changes only its state and how it was reached.
PeerTrustRecord new_trust_row(const PeerInfo& peer, int64_t now) {
    PeerTrustRecord record;
    record.identity_kind = kVerified;
    record.identity_key = peer.verified_fingerprint;
    record.public_key = peer.public_key_hex;
    record.display_name = peer.display_name;
    record.trust_state = static_cast<int32_t>(TrustState::unknown);
    record.permissions = kPermissionsAll;
    record.created_ms = now;
    record.last_seen_ms = now;
    return record;
}

}  // namespace

// A verified peer's own row, when present, sets both its badge and its permissions. Otherwise the
// announced row sets the badge only. After that, every approval in approved_peers_ forces badge 1,
// whatever the rows said.
void ChatApp::update_peer_badges(std::vector<PeerInfo>& peers) {
    for (PeerInfo& peer : peers) {
        // The store cannot open mid-loop, so break skips the whole row pass. The approval loop
        // below still runs.
        if (!trust_store_.is_open()) break;  // no rows to read: only approval badges
        if (is_verified(peer)) {
            const PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
            if (!record.identity_key.empty()) {
                peer.trust_badge = badge_of(record.trust_state);
                peer.permissions = record.permissions;
                continue;
            }
        }
        // Reached by unverified peers and by verified peers with no row yet. Their permissions
        // stay as the list gave them.
        if (peer.has_fingerprint != 0) {
            const PeerTrustRecord record = trust_store_.get(kAnnounced, peer.fingerprint);
            if (!record.identity_key.empty()) peer.trust_badge = badge_of(record.trust_state);
        }
    }
    // Runs even with the store closed, so approved peers still show badge 1.
    for (PeerInfo& peer : peers) {
        if (is_verified(peer) && approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0)
            peer.trust_badge = 1;
    }
}

// The peer's own entry (kLinkSelf) and unverified peers get no row. The store must be open.
void ChatApp::keep_trust_rows(const std::vector<PeerInfo>& peers) {
    if (!trust_store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (!is_verified(peer) || peer.link_state == kLinkSelf) continue;
        const int64_t now = now_ms();
        auto seen = peers_seen_.find(peer.verified_fingerprint);
        // Only a peer that is new in the list, whose name or key changed, or
        // whose last-seen time is old is written: the list comes every frame.
        if (seen != peers_seen_.end() && seen->second.display_name == peer.display_name &&
            seen->second.public_key_hex == peer.public_key_hex && now - seen->second.touched_ms < kTrustTouchIntervalMs)
            continue;
        keep_trust_row(peer, now);
        // The cache is updated even when keep_trust_row could not save. A failed write is tried
        // again only after the interval or a change of name or key.
        peers_seen_[peer.verified_fingerprint] =
            PeerSeen{peer.display_name, peer.verified_fingerprint, peer.public_key_hex, now};
    }
}

// kept turns false if creating, touching or rewriting the row fails. Any failure ends in one
// warning.
void ChatApp::keep_trust_row(const PeerInfo& peer, int64_t now) {
    bool kept = true;
    if (!trust_store_.exists(kVerified, peer.verified_fingerprint)) {
        kept = trust_store_.upsert(new_trust_row(peer, now));
    } else {
        kept = trust_store_.touch(kVerified, peer.verified_fingerprint, now);
        PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
        if (!record.identity_key.empty() &&
            (record.display_name != peer.display_name || record.public_key != peer.public_key_hex)) {
            record.display_name = peer.display_name;
            record.public_key = peer.public_key_hex;
            record.last_seen_ms = now;
            // The upsert comes first in the && so it runs even when the touch already failed.
            kept = trust_store_.upsert(record) && kept;
        }
    }
    if (!kept) log_.warn("Trust store: the row of " + peer.display_name + " was not saved");
}

// Only connected, verified peers that already have a row are checked; a peer without a row stays
// connected. Without a transport the decision is logged but nothing is disconnected.
void ChatApp::enforce_trust(const std::vector<PeerInfo>& peers) {
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || !is_verified(peer)) continue;
        const PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
        if (record.identity_key.empty()) continue;
        if (refused(record.trust_state)) {
            log_.info("Trust enforcement: disconnecting " + peer.display_name +
                      " (state=" + std::to_string(record.trust_state) + ")");
            if (transport_) transport_->disconnect_peer(peer.node_id);
        } else if (record.trust_state == static_cast<int32_t>(TrustState::unknown) &&
                   approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) == 0 &&
                   unknown_peer_policy_ == kPolicyAutoDisconnect) {
            log_.info("Auto-disconnecting unknown peer (policy=auto_disconnect): " + peer.display_name);
            if (transport_) transport_->disconnect_peer(peer.node_id);
        }
    }
}

// Requires the prompt policy and an open store. Only connected, verified peers whose row exists
// and is still unknown are asked about, and not if they are approved or already asked.
void ChatApp::prompt_undecided(const std::vector<PeerInfo>& peers) {
    if (unknown_peer_policy_ != kPolicyPrompt || !trust_store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || !is_verified(peer)) continue;
        // forget_departed_peers drops this entry once the peer is no longer connected, so a
        // reconnect asks again.
        if (prompted_peers_.count(peer.verified_fingerprint) != 0) continue;
        if (approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0) continue;
        const PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
        if (record.identity_key.empty() || record.trust_state != static_cast<int32_t>(TrustState::unknown)) continue;
        // Asked once per connection, also when no dialog could be shown.
        prompted_peers_[peer.verified_fingerprint] = peer.node_id;
        // Not read: a host without dialogs leaves the peer undecided and connected.
        if (!trust_prompts_->asking_about(peer.verified_fingerprint)) (void)trust_prompts_->ask(trust_question(peer));
    }
}

// The two caches are pruned differently. prompted_peers_ loses every peer not connected now, while
// peers_seen_ loses only peers absent from the list. A listed but disconnected peer therefore
// keeps its write throttle.
void ChatApp::forget_departed_peers(const std::vector<PeerInfo>& peers) {
    auto connected = [&](const std::string& fingerprint) {
        return std::any_of(peers.begin(), peers.end(), [&](const PeerInfo& p) {
            return p.link_state == kLinkConnected && p.verified_fingerprint == fingerprint;
        });
    };
    std::erase_if(prompted_peers_, [&](const auto& entry) { return !connected(entry.first); });
    std::erase_if(peers_seen_, [&](const auto& entry) {
        return std::none_of(peers.begin(), peers.end(),
                            [&](const PeerInfo& p) { return p.verified_fingerprint == entry.first; });
    });
}

// Returns true once the state itself is stored, even if saving the details fails. Returns false
// when set_trust_state fails or the row cannot be read back. Blank name or key are filled from the
// question. Trusting records manual verification and its time, and blocking leaves those fields as
// they were.
bool ChatApp::apply_trust_decision(const TrustQuestion& peer, TrustState state) {
    if (!trust_store_.set_trust_state(kVerified, peer.verified_fingerprint, state)) {
        log_.warn("Trust decision: " + peer.display_name + " " + decision_word(state) + " could not be saved");
        return false;
    }
    PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
    // A row that cannot be read back after the state was set counts as not saved. No log line is
    // written for it.
    if (record.identity_key.empty()) return false;
    if (record.display_name.empty()) record.display_name = peer.display_name;
    if (record.public_key.empty()) record.public_key = peer.public_key_hex;
    if (state == TrustState::trusted) {
        record.verification = "manual";
        record.verified_ms = now_ms();
    }
    // The decision itself is stored; a failure here loses only how it was made.
    if (!trust_store_.upsert(record))
        log_.warn("Trust decision: the details for " + peer.display_name + " were not saved");
    log_.info("Trust decision: " + peer.display_name + " " + decision_word(state));
    return true;
}

// Checks run in order: a selected conversation, a listed verified peer with that node id, an open
// store, then the save. Each failure only notifies and returns. Any dialog about the peer is
// closed only after a successful save.
void ChatApp::decide_selected_peer(TrustState state) {
    const std::string verb = state == TrustState::trusted ? "trust" : "block";
    const Conversation* selected = model_.selected_conversation();
    if (selected == nullptr) {
        notify("Select a conversation to " + verb + " its peer", "warn", 3);
        return;
    }
    const std::vector<PeerInfo>& peers = model_.peers();
    auto peer = std::find_if(peers.begin(), peers.end(), [&](const PeerInfo& p) {
        return p.node_id == selected->remote_node_id && is_verified(p);
    });
    if (peer == peers.end()) {
        notify("Cannot " + verb + " " + selected->title + ": the peer is not connected and verified", "warn", 3);
        return;
    }
    if (!trust_store_.is_open()) {
        notify("Cannot " + verb + " " + selected->title + ": the trust store is unavailable", "error", 3);
        return;
    }
    const TrustQuestion chosen = trust_question(*peer);
    if (!apply_trust_decision(chosen, state)) {
        notify("Cannot " + verb + " " + selected->title + ": the decision could not be saved", "error", 3);
        return;
    }
    // A dialog still asking about this peer would offer a decision already made.
    trust_prompts_->close_about(chosen.verified_fingerprint);
    const std::string name = sender_display_name(chosen.display_name);
    notify(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, "info", 3);
}

// The dialog is closed in every outcome, failures included. A failed decision leaves the peer
// undecided, and since prompted_peers_ still holds it, prompt_undecided does not ask again during
// this connection.
void ChatApp::decide_prompt(const TrustQuestion& question, TrustState state) {
    // Copied: closing the prompt below must not pull the question away.
    const TrustQuestion peer = question;
    const std::string name = sender_display_name(peer.display_name);
    if (!trust_store_.is_open()) {
        notify("Cannot decide about " + name + ": the trust store is unavailable", "error", 3);
    } else if (apply_trust_decision(peer, state)) {
        notify(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, "info", 3);
    } else {
        notify("Cannot decide about " + name + ": the decision could not be saved", "error", 3);
    }
    // The dialog goes now; the prompt (which its buttons reach) at the next frame.
    trust_prompts_->close_about(peer.verified_fingerprint);
}

}  // namespace kelvane::plugin::murmel
