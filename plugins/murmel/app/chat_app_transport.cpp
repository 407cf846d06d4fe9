// The application's side of the transport's reports: received messages and
// delivery reports, typing and transfer events, and the peer list with the
// upkeep and enforcement of trust rows.
#include <algorithm>
#include <variant>

#include "murmel/app/chat_app.h"
#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "murmel/app/received_file.h"
#include "murmel/protocol/clock.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {

namespace {

// Integer forms of the identity kinds, used as the kind part of trust-store keys.
constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);
constexpr int32_t kAnnounced = static_cast<int32_t>(IdentityKind::announced);

// A peer counts as verified only when the transport gives it a non-empty verified fingerprint.
bool verified(const PeerInfo& peer) {
    return !peer.verified_fingerprint.empty();
}

// Trust states 1 to 3 pass through as badges and every other value gives 0; for example, 2 stays 2
// and 5 becomes 0.
int32_t badge_of(int32_t trust_state) {
    return trust_state >= 1 && trust_state <= 3 ? trust_state : 0;
}

}  // namespace

// Three cases. System messages are only logged. A message bearing our own node id is a delivery
// report that updates the stored and shown state without adding a row. Anything else is a peer's
// message, which is stored, previewed, and then either shown or counted as unread.
void ChatApp::on_transport_message(ChatMessage message) {
    if (message.kind == kMessageSystem) {
        log_info("transport: " + first_text_of(message));
        return;
    }
    const ChatRuntimeConfig& config = model_.config();
    if (message.sender_node_id == config.node_id) {
        chat_store_.update_delivery_state(message.id, message.delivery_state);
        model_.update_delivery_state(message.id, message.delivery_state);
        return;
    }

    // A peer's message always lands in the conversation named after the peer,
    // whatever conversation id it claims.
    const uint64_t conversation_id = message.sender_node_id;
    message.conversation_id = conversation_id;
    model_.ensure_conversation(conversation_id, conversation_id, sender_display_name(message.sender_name));
    if (Conversation* c = model_.find_conversation(conversation_id)) {
        // A created time of 0 marks a conversation that ensure_conversation has just made; its
        // times are seeded from this first message.
        if (c->created_at_ms == 0) {
            c->created_at_ms = message.created_at_ms;
            c->updated_at_ms = message.created_at_ms;
        }
        const bool ok = chat_store_.upsert_conversation(*c);
        log_info("upsert conv " + std::to_string(conversation_id) + " ok=" + (ok ? "1" : "0"));
    }
    const bool saved = chat_store_.insert_message(message);
    log_info("save_message id=" + std::to_string(message.id) + " conv=" + std::to_string(conversation_id) +
             " ok=" + (saved ? "1" : "0"));

    const std::string preview = first_text_of(message);
    if (Conversation* c = model_.find_conversation(conversation_id)) {
        c->last_message_at_ms = message.created_at_ms;
        c->last_preview = preview;
        c->updated_at_ms = message.created_at_ms;
        chat_store_.update_last_message(conversation_id, message.created_at_ms, preview);
    }

    // In the selected conversation the message is appended and a scroll to the end is requested.
    // Otherwise the unread count rises and the model's new count is stored.
    if (conversation_id == model_.selected_conversation_id()) {
        model_.append_message(make_message_view(message, config.node_id));
        scroll_to_end_requested_ = 1;
    } else {
        model_.increment_unread(conversation_id);
        if (Conversation* c = model_.find_conversation(conversation_id))
            chat_store_.set_unread(conversation_id, c->unread_count);
    }
}

void ChatApp::on_transport_event(TransportEvent event) {
    if (const auto* started = std::get_if<TypingStarted>(&event)) {
        // A typing notice expires 5 seconds after the last start signal unless a stop or a new
        // start arrives first.
        model_.set_typing(started->node_id, true, started->display_name, clock_ + kTypingNoticeSeconds);
    } else if (const auto* stopped = std::get_if<TypingStopped>(&event)) {
        model_.set_typing(stopped->node_id, false, std::string(), 0.0);
    } else if (const auto* progress = std::get_if<TransferProgress>(&event)) {
        // For example, 512 of 2048 bytes gives 0.25; a total of 0 gives 0 and avoids dividing by
        // zero.
        const float fraction = progress->bytes_total == 0 ? 0.0f
                                                          : static_cast<float>(progress->bytes_done) /
                                                                static_cast<float>(progress->bytes_total);
        model_.set_attachment_progress(progress->blob_id, fraction);
    } else if (const auto* completed = std::get_if<TransferCompleted>(&event)) {
        on_transfer_completed(completed->blob_id);
    } else if (const auto* failed = std::get_if<TransferFailed>(&event)) {
        model_.set_attachment_state(failed->blob_id, kTransferFailedState);
        log_info("transfer failed: " + failed->reason);
    }
}

// Clears the transfer state, then makes a preview for any completed image blob, our own uploads
// included. Only after that does it decide whether the blob is a received file to save.
void ChatApp::on_transfer_completed(uint64_t blob_id) {
    model_.set_attachment_state(blob_id, kTransferNone);
    const BlobRecord source = blob_store_.get(blob_id);
    if (source.id != 0 && is_image_mime(source.mime_type)) {
        const PreviewResult preview = preview_generator_.make_preview(blob_store_, blob_id);
        if (preview.ok) {
            const BlobRecord stored = blob_store_.preview_of(blob_id);
            model_.set_attachment_preview(blob_id, preview.preview_blob_id, preview.width, preview.height,
                                          stored.local_path);
        }
    }
    const BlobRecord record = blob_store_.get(blob_id);
    // The transport reports our own uploads completing too; only a blob that
    // arrived from a peer is saved to the downloads folder and announced.
    if (record.id == 0 || record.status != static_cast<int32_t>(BlobStatus::received)) return;
    if (record.filename.empty()) return;
    // An empty target means the copy failed; this is logged, and no notice is shown.
    const std::string target = copy_received_file(record, downloads_dir());
    if (target.empty()) {
        log_info("could not save received file: " + record.filename);
        return;
    }
    notify("Received: " + bare_file_name(record.filename) + "\n" + target, "info", 5);
}

// The verified-fingerprint row is tried first; it sets both the badge and the permissions, and
// continue skips the fallback. Otherwise an announced-fingerprint row can set the badge only.
// After that, peers in approved_peers_ get badge 1 even when the trust store is closed.
void ChatApp::update_peer_badges(std::vector<PeerInfo>& peers) {
    if (trust_store_.is_open()) {
        for (PeerInfo& peer : peers) {
            if (verified(peer)) {
                PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
                if (!record.identity_key.empty()) {
                    peer.trust_badge = badge_of(record.trust_state);
                    peer.permissions = record.permissions;
                    continue;
                }
            }
            if (peer.has_fingerprint != 0) {
                PeerTrustRecord record = trust_store_.get(kAnnounced, peer.fingerprint);
                if (!record.identity_key.empty()) peer.trust_badge = badge_of(record.trust_state);
            }
        }
    }
    for (PeerInfo& peer : peers) {
        if (verified(peer) && approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0)
            peer.trust_badge = 1;
    }
}

// The peer list arrives every frame, so an unchanged peer is rewritten at most once every 60000
// ms. An existing row is touched and, if the name or key changed, updated. A new row starts as
// unknown with all permissions. Our own entry is skipped.
void ChatApp::keep_trust_rows(const std::vector<PeerInfo>& peers) {
    if (!trust_store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (!verified(peer) || peer.link_state == kLinkSelf) continue;
        const int64_t now = now_ms();
        auto seen = peers_seen_.find(peer.verified_fingerprint);
        // Only a peer that is new in the list, whose name or key changed, or
        // whose last-seen time is old is written: the list comes every frame.
        if (seen != peers_seen_.end() && seen->second.display_name == peer.display_name &&
            seen->second.public_key_hex == peer.public_key_hex && now - seen->second.touched_ms < kTrustTouchIntervalMs)
            continue;
        if (trust_store_.exists(kVerified, peer.verified_fingerprint)) {
            trust_store_.touch(kVerified, peer.verified_fingerprint, now);
            PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
            if (!record.identity_key.empty() &&
                (record.display_name != peer.display_name || record.public_key != peer.public_key_hex)) {
                record.display_name = peer.display_name;
                record.public_key = peer.public_key_hex;
                record.last_seen_ms = now;
                trust_store_.upsert(record);
            }
        } else {
            PeerTrustRecord record;
            record.identity_kind = kVerified;
            record.identity_key = peer.verified_fingerprint;
            record.public_key = peer.public_key_hex;
            record.display_name = peer.display_name;
            record.trust_state = static_cast<int32_t>(TrustState::unknown);
            record.permissions = kPermissionsAll;
            record.created_ms = now;
            record.last_seen_ms = now;
            trust_store_.upsert(record);
        }
        // Recording now as touched_ms starts the 60000 ms interval before this peer is written
        // again.
        peers_seen_[peer.verified_fingerprint] =
            PeerSeen{peer.display_name, peer.verified_fingerprint, peer.public_key_hex, now};
    }
}

// Checks only connected, verified peers that have a trust row. Blocked or revoked peers are
// disconnected on every list. Unknown peers are disconnected only under the auto-disconnect
// policy, and only when they are not in approved_peers_.
void ChatApp::enforce_trust(const std::vector<PeerInfo>& peers) {
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || !verified(peer)) continue;
        PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
        if (record.identity_key.empty()) continue;
        if (record.trust_state == static_cast<int32_t>(TrustState::blocked) ||
            record.trust_state == static_cast<int32_t>(TrustState::revoked)) {
            log_info("Trust enforcement: disconnecting " + peer.display_name +
                     " (state=" + std::to_string(record.trust_state) + ")");
            if (transport_) transport_->disconnect_peer(peer.node_id);
        } else if (record.trust_state == static_cast<int32_t>(TrustState::unknown) &&
                   approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) == 0 &&
                   unknown_peer_policy_ == kPolicyAutoDisconnect) {
            log_info("Auto-disconnecting unknown peer (policy=auto_disconnect): " + peer.display_name);
            if (transport_) transport_->disconnect_peer(peer.node_id);
        }
    }
}

// Keeps one conversation per peer other than ourselves, and the conversation id is the peer's node
// id.
void ChatApp::keep_conversations() {
    for (const PeerInfo& peer : model_.peers()) {
        if (peer.link_state == kLinkSelf) continue;
        const std::string name = sender_display_name(peer.display_name);
        const bool known = model_.find_conversation(peer.node_id) != nullptr;
        model_.ensure_conversation(peer.node_id, peer.node_id, name);
        if (Conversation* c = model_.find_conversation(peer.node_id)) {
            // Written only when the conversation is new or its title changed.
            // Only a verified session renames a conversation: anybody may
            // announce this node id under another name.
            const bool proven = peer.link_state == kLinkConnected && verified(peer);
            // A new conversation is always written. An existing title changes only when a
            // connected, verified peer reports a different name.
            if (!known || (proven && c->title != name)) {
                c->title = name;
                chat_store_.upsert_conversation(*c);
            }
        }
        // Once the first conversation exists and none is selected, the front of the list becomes
        // the selection.
        if (model_.selected_conversation_id() == 0 && !model_.conversations().empty())
            select_conversation(model_.conversations().front().id);
    }
}

// The order matters. Trust rows are written before enforce_trust and prompt_undecided read them,
// so a newly seen peer already has its unknown row in the same call. keep_conversations reads
// model_.peers(), so it must come after set_peers.
void ChatApp::on_peer_list(std::vector<PeerInfo> peers) {
    update_peer_badges(peers);
    keep_trust_rows(peers);
    enforce_trust(peers);
    prompt_undecided(peers);
    forget_departed_peers(peers);
    model_.set_peers(std::move(peers));
    keep_conversations();
}

}  // namespace kelvane::plugin::murmel
