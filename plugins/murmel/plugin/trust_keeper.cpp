/*
 * Keeps trust decisions and the peer list in step: keep runs each list through a fixed sequence
 * that refreshes the cached refused nodes, badges peers, writes changed rows, disconnects refused
 * or policy-rejected peers, asks about undecided ones and forgets peers gone from the list.
 * Decisions come from the selected-conversation commands or from prompt buttons, and go through
 * apply_decision or, for an absent refused peer, undo_refusal; both end in note_refused, so the
 * model's blocked nodes follow the store. prompts_ exists from construction on, but its answers
 * reach decide_prompt only after start.
 */
#include "murmel/plugin/trust_keeper.h"

#include <algorithm>
#include <optional>

#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "murmel/plugin/chat_commands.h"
#include "murmel/protocol/clock.h"
#include "murmel/protocol/crypto.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

// The identity kinds as the store's integer kind keys, for verified and announced rows.
constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);
constexpr int32_t kAnnounced = static_cast<int32_t>(IdentityKind::announced);

// States 1 to 3 pass through as the badge; any other state gives 0, no badge.
int32_t badge_of(int32_t trust_state) {
    return trust_state >= 1 && trust_state <= 3 ? trust_state : 0;
}

bool refused(int32_t trust_state) {
    return trust_state == static_cast<int32_t>(TrustState::blocked) ||
           trust_state == static_cast<int32_t>(TrustState::revoked);
}

// Any state but trusted reads "blocked".
const char* decision_word(TrustState state) {
    return state == TrustState::trusted ? "trusted" : "blocked";
}

// A verified peer's row. A peer nobody decided about has none (a handshake,
// which any identity can make, writes nothing) and reads as a row that is
// undecided, with chat and attachment permissions.
PeerTrustRecord verified_row(PeerTrustStore& store, const PeerInfo& peer) {
    PeerTrustRecord record = store.get(kVerified, peer.verified_fingerprint);
    if (record.identity_key.empty()) {
        record.trust_state = static_cast<int32_t>(TrustState::unknown);
        record.permissions = kPermissionsAll;
    }
    return record;
}

}  // namespace

// Prompts with an empty logger and no callback, so that prune, close_all and prompts() have an
// object to use before start.
TrustKeeper::TrustKeeper(ChatShared& shared, ChatModel& model, ChatStores& stores, TransportDriver& transport)
    : shared_(shared),
      model_(model),
      store_(stores.trust()),
      transport_(transport),
      prompts_(std::make_unique<TrustPrompts>(Logger(), nullptr)) {}

void TrustKeeper::start() {
    // Replacing the prompts drops any made before; from here each answer goes to decide_prompt.
    prompts_ = std::make_unique<TrustPrompts>(
        shared_.log, [this](const TrustQuestion& question, TrustState state) { decide_prompt(question, state); });
}

void TrustKeeper::keep(std::vector<PeerInfo>& peers) {
    // note_refused runs first so the badges read the current refused nodes; forget_departed runs
    // last so that it prunes against this same list.
    note_refused();
    update_badges(peers);
    keep_rows(peers);
    enforce(peers);
    prompt_undecided(peers);
    forget_departed(peers);
}

void TrustKeeper::prune() {
    prompts_->prune();
}

void TrustKeeper::close_all() {
    prompts_->close_all();
    prompted_peers_.clear();
}

// Three passes, each able to change the last: rows from the store, then refused nodes for peers
// still without a badge, then approvals, which win over both.
void TrustKeeper::update_badges(std::vector<PeerInfo>& peers) {
    for (PeerInfo& peer : peers) {
        if (!store_.is_open()) break;  // no rows to read: only approval badges
        if (is_verified(peer)) {
            const PeerTrustRecord record = verified_row(store_, peer);
            peer.trust_badge = badge_of(record.trust_state);
            peer.permissions = record.permissions;
            continue;
        }
        // An unverified peer that announces a fingerprint gets a badge only when an announced row
        // exists; its permissions stay as listed.
        if (peer.has_fingerprint != 0) {
            const PeerTrustRecord record = store_.get(kAnnounced, peer.fingerprint);
            if (!record.identity_key.empty()) peer.trust_badge = badge_of(record.trust_state);
        }
    }
    // A blocked peer is never connected, so never verified again: its mark
    // comes from the node id its key gives it.
    for (PeerInfo& peer : peers) {
        // Peers already badged, and this node itself, are left as they are.
        if (peer.trust_badge != 0 || peer.link_state == kLinkSelf) continue;
        auto refused = refused_nodes_.find(peer.node_id);
        if (refused != refused_nodes_.end()) peer.trust_badge = badge_of(refused->second);
    }
    for (PeerInfo& peer : peers) {
        // An approved verified identity gets badge 1, even when the store or the refused nodes
        // gave it another.
        if (is_verified(peer) && approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0)
            peer.trust_badge = 1;
    }
}

void TrustKeeper::keep_rows(const std::vector<PeerInfo>& peers) {
    if (!store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (!is_verified(peer) || peer.link_state == kLinkSelf) continue;
        // Example with kTrustTouchIntervalMs 60000: a peer written at 0 with an unchanged name and
        // key is skipped at 30000 and written again at 61000.
        const int64_t now = now_ms();
        auto seen = peers_seen_.find(peer.verified_fingerprint);
        // Only a peer that is new in the list, whose name or key changed, or
        // whose last-seen time is old is written: the list comes every frame.
        if (seen != peers_seen_.end() && seen->second.display_name == peer.display_name &&
            seen->second.public_key_hex == peer.public_key_hex && now - seen->second.touched_ms < kTrustTouchIntervalMs)
            continue;
        keep_row(peer, now);
        // Recorded even when keep_row found no row to write, so that a stranger is looked up at
        // most once per interval unless its name or key changes.
        peers_seen_[peer.verified_fingerprint] =
            PeerSeen{peer.display_name, peer.verified_fingerprint, peer.public_key_hex, now};
    }
}

void TrustKeeper::keep_row(const PeerInfo& peer, int64_t now) {
    // Only a row the person's decision wrote (or an earlier murmel's) is
    // kept up to date: a stranger that brings a new identity to each session
    // adds nothing to the disk.
    PeerTrustRecord record = store_.get(kVerified, peer.verified_fingerprint);
    if (record.identity_key.empty()) return;
    // The last-seen time is refreshed on every call; the name and key are rewritten only when they
    // differ.
    bool kept = store_.touch(kVerified, peer.verified_fingerprint, now);
    if (record.display_name != peer.display_name || record.public_key != peer.public_key_hex) {
        record.display_name = peer.display_name;
        record.public_key = peer.public_key_hex;
        record.last_seen_ms = now;
        // upsert is called before kept is read, so it runs even after a failed touch; either
        // failure turns kept false.
        kept = store_.upsert(record) && kept;
    }
    if (!kept) shared_.log.warn("Trust store: the row of " + peer.display_name + " was not saved");
}

// Runs on every list with no memory of its own, so a peer still listed as connected is
// disconnected, and logged, again.
void TrustKeeper::enforce(const std::vector<PeerInfo>& peers) {
    if (!store_.is_open()) return;  // no decision can be read
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || !is_verified(peer)) continue;
        // With no row the state reads as unknown, so under the auto-disconnect policy a peer
        // nobody decided about is dropped unless approved.
        const PeerTrustRecord record = verified_row(store_, peer);
        LanTransport* transport = transport_.get();
        if (refused(record.trust_state)) {
            shared_.log.info("Trust enforcement: disconnecting " + peer.display_name +
                             " (state=" + std::to_string(record.trust_state) + ")");
            // Without a transport the disconnect is only logged.
            if (transport != nullptr) transport->disconnect_peer(peer.node_id);
        } else if (record.trust_state == static_cast<int32_t>(TrustState::unknown) &&
                   approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) == 0 &&
                   model_.config().unknown_peer_policy == kPolicyAutoDisconnect) {
            shared_.log.info("Auto-disconnecting unknown peer (policy=auto_disconnect): " + peer.display_name);
            if (transport != nullptr) transport->disconnect_peer(peer.node_id);
        }
    }
}

void TrustKeeper::prompt_undecided(const std::vector<PeerInfo>& peers) {
    // Only the prompt policy asks, and only when rows can be read to tell whether a peer is
    // undecided.
    if (model_.config().unknown_peer_policy != kPolicyPrompt || !store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || !is_verified(peer)) continue;
        if (prompted_peers_.count(peer.verified_fingerprint) != 0) continue;
        if (approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0) continue;
        if (verified_row(store_, peer).trust_state != static_cast<int32_t>(TrustState::unknown)) continue;
        // Asked once per connection, also when no dialog could be shown.
        prompted_peers_[peer.verified_fingerprint] = peer.node_id;
        // Not read: a host without dialogs leaves the peer undecided and connected.
        if (!prompts_->asking_about(peer.verified_fingerprint)) (void)prompts_->ask(trust_question(peer));
    }
}

void TrustKeeper::forget_departed(const std::vector<PeerInfo>& peers) {
    auto connected = [&](const std::string& fingerprint) {
        return std::any_of(peers.begin(), peers.end(), [&](const PeerInfo& p) {
            return p.link_state == kLinkConnected && p.verified_fingerprint == fingerprint;
        });
    };
    // A prompted peer no longer connected is forgotten, so a reconnect asks again.
    std::erase_if(prompted_peers_, [&](const auto& entry) { return !connected(entry.first); });
    // peers_seen_ keeps any listed fingerprint, connected or not; a peer that leaves the list is
    // written afresh when it returns.
    std::erase_if(peers_seen_, [&](const auto& entry) {
        return std::none_of(peers.begin(), peers.end(),
                            [&](const PeerInfo& p) { return p.verified_fingerprint == entry.first; });
    });
}

void TrustKeeper::note_refused() {
    if (!store_.is_open()) {
        // A closed store with nothing cached changes nothing, not even the model.
        if (refused_nodes_.empty()) return;
        refused_nodes_.clear();
    } else {
        // The refused rows are read again only when the store's revision moved; refused_revision_
        // starts at UINT64_MAX so that the first read with an open store rebuilds.
        if (store_.revision() == refused_revision_) return;
        refused_revision_ = store_.revision();
        refused_nodes_.clear();
        for (const PeerTrustRecord& row : store_.refused_rows()) {
            const std::optional<uint64_t> node = node_id_from_fingerprint_text(row.identity_key);
            // Rows whose key yields no node id are skipped.
            if (!node) continue;
            int32_t& kept = refused_nodes_[*node];
            // Blocked wins when several rows map to one node: revoked then blocked, or blocked
            // then revoked, both keep blocked.
            if (kept != static_cast<int32_t>(TrustState::blocked)) kept = row.trust_state;
        }
    }
    std::vector<uint64_t> nodes;
    nodes.reserve(refused_nodes_.size());
    for (const auto& entry : refused_nodes_) nodes.push_back(entry.first);
    // The model gets only the node ids, and gets them on every call that passes the early returns.
    model_.set_blocked_nodes(std::move(nodes));
}

bool TrustKeeper::undo_refusal(uint64_t node_id) {
    bool found = false;
    bool written = true;
    for (const PeerTrustRecord& row : store_.refused_rows()) {
        const std::optional<uint64_t> node = node_id_from_fingerprint_text(row.identity_key);
        if (!node || *node != node_id) continue;
        found = true;
        // The write comes before the && so that every matching row is tried even after one fails.
        written = store_.set_trust_state(row.identity_kind, row.identity_key, TrustState::trusted) && written;
    }
    // Rebuilds the refused nodes and the model's marks from the store whether or not the writes
    // succeeded.
    note_refused();
    if (found && written) shared_.log.info("Trust decision: block of node " + std::to_string(node_id) + " undone");
    return found && written;
}

bool TrustKeeper::apply_decision(const TrustQuestion& peer, TrustState state) {
    // The state is written first; the row's details follow only once it is stored.
    if (!store_.set_trust_state(kVerified, peer.verified_fingerprint, state)) {
        shared_.log.warn("Trust decision: " + peer.display_name + " " + decision_word(state) + " could not be saved");
        return false;
    }
    PeerTrustRecord record = store_.get(kVerified, peer.verified_fingerprint);
    // The state write reported success but no row reads back: treated as not saved.
    if (record.identity_key.empty()) return false;
    // Name and key fill only empty fields, so a row's existing details are kept.
    if (record.display_name.empty()) record.display_name = peer.display_name;
    if (record.public_key.empty()) record.public_key = peer.public_key_hex;
    if (state == TrustState::trusted) {
        record.verification = "manual";
        record.verified_ms = now_ms();
    }
    // The decision itself is stored; a failure here loses only how it was made.
    if (!store_.upsert(record))
        shared_.log.warn("Trust decision: the details for " + peer.display_name + " were not saved");
    shared_.log.info("Trust decision: " + peer.display_name + " " + decision_word(state));
    // A block marks the node in the model now, not at the next list.
    note_refused();
    return true;
}

void TrustKeeper::decide_selected_peer(TrustState state) {
    const std::string verb = state == TrustState::trusted ? "trust" : "block";
    const Conversation* selected = model_.selected_conversation();
    if (selected == nullptr) {
        shared_.notices.tell("Select a conversation to " + verb + " its peer", NoticeLevel::warn, 3);
        return;
    }
    const std::vector<PeerInfo>& peers = model_.peers();
    // Looks for a verified peer with the conversation's node id in the model's peer list; none
    // found sends the decision to decide_absent_peer, which checks the store itself.
    auto peer = std::find_if(peers.begin(), peers.end(), [&](const PeerInfo& p) {
        return p.node_id == selected->remote_node_id && is_verified(p);
    });
    if (peer == peers.end()) {
        decide_absent_peer(*selected, state);
        return;
    }
    if (!store_.is_open()) {
        shared_.notices.tell("Cannot " + verb + " " + selected->title + ": the trust store is unavailable",
                             NoticeLevel::error, 3);
        return;
    }
    const TrustQuestion chosen = trust_question(*peer);
    if (!apply_decision(chosen, state)) {
        shared_.notices.tell("Cannot " + verb + " " + selected->title + ": the decision could not be saved",
                             NoticeLevel::error, 3);
        return;
    }
    // Any open prompt about this peer is closed, so no dialog still asks about a decided peer.
    prompts_->close_about(chosen.verified_fingerprint);
    const std::string name = sender_display_name(chosen.display_name);
    shared_.notices.tell(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, NoticeLevel::info, 3);
}

void TrustKeeper::decide_absent_peer(const Conversation& selected, TrustState state) {
    const std::string verb = state == TrustState::trusted ? "trust" : "block";
    const std::string& title = selected.title;
    // A blocked peer never connects again, so the decision is undone by its
    // node id rather than waiting for it to be verified.
    if (store_.is_open() && refused_nodes_.count(selected.remote_node_id) != 0) {
        // Blocking an already refused peer writes nothing and points to the command instead.
        if (state == TrustState::blocked) {
            shared_.notices.tell(title + " is blocked already. To undo the block, run \"" + kTrustCommandTitle +
                                     "\" (" + kTrustCommandId + ")",
                                 NoticeLevel::info, 5);
        } else if (undo_refusal(selected.remote_node_id)) {
            shared_.notices.tell(
                "Unblocked " + title + ": trusted now, and connected when " + title + " is next on the network",
                NoticeLevel::info, 5);
        } else {
            shared_.notices.tell("Cannot " + verb + " " + title + ": the decision could not be saved",
                                 NoticeLevel::error, 3);
        }
        return;
    }
    // Right after an unblock, or on a later start, the peer may be trusted
    // and simply away: asking again is no failure.
    if (state == TrustState::trusted && store_.is_open() && has_trusted_row(selected.remote_node_id)) {
        shared_.notices.tell(title + " is trusted already: connected when " + title + " is next on the network",
                             NoticeLevel::info, 5);
        return;
    }
    shared_.notices.tell("Cannot " + verb + " " + title + ": the peer is not connected and verified", NoticeLevel::warn,
                         3);
}

bool TrustKeeper::has_trusted_row(uint64_t node_id) {
    // Every trusted row is scanned, each key mapped to its node id; keys that yield none never
    // match.
    const std::vector<PeerTrustRecord> rows = store_.trusted_rows();
    return std::any_of(rows.begin(), rows.end(), [&](const PeerTrustRecord& row) {
        const std::optional<uint64_t> node = node_id_from_fingerprint_text(row.identity_key);
        return node && *node == node_id;
    });
}

void TrustKeeper::decide_prompt(const TrustQuestion& question, TrustState state) {
    // Copied: closing the prompt below must not pull the question away.
    const TrustQuestion peer = question;
    // A closed store writes nothing; the prompt is closed all the same below.
    const std::string name = sender_display_name(peer.display_name);
    if (!store_.is_open()) {
        shared_.notices.tell("Cannot decide about " + name + ": the trust store is unavailable", NoticeLevel::error, 3);
    } else if (apply_decision(peer, state)) {
        shared_.notices.tell(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, NoticeLevel::info,
                             3);
    } else {
        shared_.notices.tell("Cannot decide about " + name + ": the decision could not be saved", NoticeLevel::error,
                             3);
    }
    // The dialog goes now; the prompt (which its buttons reach) at the next frame.
    prompts_->close_about(peer.verified_fingerprint);
}

}  // namespace kelvane::plugin::murmel
