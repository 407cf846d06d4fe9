// The application's side of the transport's reports: received messages and
// delivery reports, typing and transfer events, and the peer list (whose
// trust upkeep is in chat_app_trust.cpp) with the conversations it names.
#include <algorithm>
#include <variant>

#include "murmel/app/message_view.h"
#include "murmel/app/received_file.h"
#include "murmel/plugin/chat_app.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

// The peers connected in `now` that were not in `before`.
std::vector<uint64_t> newly_connected(const std::vector<PeerInfo>& before, const std::vector<PeerInfo>& now) {
    std::vector<uint64_t> connected;
    for (const PeerInfo& peer : now) {
        if (peer.link_state != kLinkConnected) continue;
        const bool was = std::any_of(before.begin(), before.end(), [&](const PeerInfo& p) {
            return p.node_id == peer.node_id && p.link_state == kLinkConnected;
        });
        if (!was) connected.push_back(peer.node_id);
    }
    return connected;
}

}  // namespace

void ChatApp::on_transport_message(ChatMessage message) {
    if (message.kind == kMessageSystem) {
        log_.info("transport: " + first_text_of(message));
        return;
    }
    const ChatRuntimeConfig& config = model_.config();
    if (message.sender_node_id == config.node_id) return on_delivery_report(message);

    // A peer sends a message again when our acknowledgement did not reach it
    // (its connection closed, or either side restarted): it is shown once.
    if (chat_store_.has_message(message.id)) {
        log_.info("message id=" + std::to_string(message.id) + " arrived again; already stored");
        return;
    }

    // A peer's message always lands in the conversation named after the peer,
    // whatever conversation id it claims.
    const uint64_t conversation_id = message.sender_node_id;
    message.conversation_id = conversation_id;
    model_.ensure_conversation(conversation_id, conversation_id, sender_display_name(message.sender_name));
    if (Conversation* c = model_.find_conversation(conversation_id)) {
        if (c->created_at_ms == 0) {
            c->created_at_ms = message.created_at_ms;
            c->updated_at_ms = message.created_at_ms;
        }
        const bool ok = chat_store_.upsert_conversation(*c);
        log_.info("upsert conv " + std::to_string(conversation_id) + " ok=" + (ok ? "1" : "0"));
    }
    const bool saved = chat_store_.insert_message(message);
    log_.info("save_message id=" + std::to_string(message.id) + " conv=" + std::to_string(conversation_id) +
              " ok=" + (saved ? "1" : "0"));

    note_last_message(conversation_id, message.created_at_ms, first_text_of(message));

    if (conversation_id == model_.selected_conversation_id()) {
        MessageView view = make_message_view(message, config.node_id);
        show_transfer_state(view);
        model_.append_message(std::move(view));
        ask_panel(false, true);
    } else {
        model_.increment_unread(conversation_id);
        if (Conversation* c = model_.find_conversation(conversation_id))
            note_store_write(chat_store_.set_unread(conversation_id, c->unread_count),
                             "the unread count of conv " + std::to_string(conversation_id));
    }
}

void ChatApp::on_transport_event(const TransportEvent& event) {
    if (const auto* started = std::get_if<TypingStarted>(&event)) {
        model_.set_typing(started->node_id, true, started->display_name, clock_ + kTypingNoticeSeconds);
    } else if (const auto* stopped = std::get_if<TypingStopped>(&event)) {
        model_.set_typing(stopped->node_id, false, std::string(), 0.0);
    } else if (const auto* progress = std::get_if<TransferProgress>(&event)) {
        on_transfer_progress(*progress);
    } else if (const auto* completed = std::get_if<TransferCompleted>(&event)) {
        on_transfer_completed(completed->blob_id);
    } else if (const auto* failed = std::get_if<TransferFailed>(&event)) {
        on_transfer_failed(*failed);
    }
}

void ChatApp::on_transfer_progress(const TransferProgress& progress) {
    const float fraction = progress.bytes_total == 0
                               ? 0.0f
                               : static_cast<float>(progress.bytes_done) / static_cast<float>(progress.bytes_total);
    auto live = live_transfers_.find(progress.blob_id);
    if (live == live_transfers_.end()) {
        const bool incoming = blob_store_.get(progress.blob_id).status == static_cast<int32_t>(BlobStatus::receiving);
        live = live_transfers_.emplace(progress.blob_id, LiveTransfer{incoming, 0.0f}).first;
    }
    live->second.fraction = fraction;
    model_.set_attachment_state(progress.blob_id, live->second.incoming ? kTransferDownloading : kTransferUploading);
    model_.set_attachment_progress(progress.blob_id, fraction);
}

void ChatApp::on_transfer_failed(const TransferFailed& failed) {
    live_transfers_.erase(failed.blob_id);
    // An upload's blob stays marked sending: after a restart its card still
    // says the transfer failed. A received one was removed by the transport.
    model_.set_attachment_state(failed.blob_id, kTransferFailedState);
    log_.info("transfer failed: " + failed.reason);
}

void ChatApp::on_transfer_completed(uint64_t blob_id) {
    live_transfers_.erase(blob_id);
    if (blob_store_.get(blob_id).status == static_cast<int32_t>(BlobStatus::sending) &&
        !blob_store_.set_status(blob_id, static_cast<int32_t>(BlobStatus::local)))
        log_.warn("could not mark attachment " + std::to_string(blob_id) + " as sent");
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
    const std::string folder = downloads_dir();
    const std::string target = make_downloads_dir(folder) ? copy_received_file(record, folder) : std::string();
    if (target.empty()) {
        // The file arrived but is nowhere the user can open it: they are told so.
        const std::string name = bare_file_name(record.filename);
        log_.warn("could not save received file: " + name + " to " + folder);
        notify("Received: " + name + "\nNot saved: cannot write to " + folder, "error", 5);
        return;
    }
    notify("Received: " + bare_file_name(record.filename) + "\n" + target, "info", 5);
}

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
            const bool proven = peer.link_state == kLinkConnected && is_verified(peer);
            if (!known || (proven && c->title != name)) {
                c->title = name;
                note_store_write(chat_store_.upsert_conversation(*c), "conv " + std::to_string(c->id));
            }
        }
        if (model_.selected_conversation_id() == 0 && !model_.conversations().empty())
            select_conversation(model_.conversations().front().id);
    }
}

void ChatApp::on_peer_list(std::vector<PeerInfo> peers) {
    update_peer_badges(peers);
    keep_trust_rows(peers);
    enforce_trust(peers);
    prompt_undecided(peers);
    forget_departed_peers(peers);
    const std::vector<uint64_t> connected = newly_connected(model_.peers(), peers);
    model_.set_peers(std::move(peers));
    keep_conversations();
    // A peer that connects may be owed more than the transport still keeps.
    for (uint64_t peer : connected) hand_back_more(peer);
}

}  // namespace kelvane::plugin::murmel
