// What the user does to murmel: selecting a conversation, the demo peer,
// clearing the transcript, sending the composer text or the clipboard,
// attaching dropped files, and this node's typing notices.
#include <algorithm>
#include <cstdio>
#include <random>

#include "murmel/app/chat_app.h"
#include "murmel/app/message_view.h"
#include "murmel/app/utf8_cursor.h"
#include "murmel/protocol/clock.h"
#include "platform/file_system.h"

namespace kelvane::plugin::murmel {

namespace {

// Serves as both the demo peer's node id and its conversation id.
constexpr uint64_t kDemoPeerId = 48879;

// One generator for the process, seeded once from std::random_device on first use; each message id
// is one 64-bit draw from it.
std::mt19937_64& message_id_rng() {
    static std::mt19937_64 rng(std::random_device{}());
    return rng;
}

// Every outgoing text message starts as a normal message with one text part in the sending state;
// record_outgoing() settles the state once the transport has answered.
ChatMessage make_text_message(uint64_t id, uint64_t conversation_id, uint64_t sender, const std::string& name,
                              const std::string& text, int64_t created_at_ms) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = conversation_id;
    m.sender_node_id = sender;
    m.sender_name = name;
    m.created_at_ms = created_at_ms;
    m.kind = kMessageNormal;
    m.parts.push_back(TextPart{text});
    m.delivery_state = kDeliverySending;
    return m;
}

}  // namespace

// With no conversation selected there is nowhere to keep the draft. Otherwise the model's copy and
// the stored copy get the same text and cursor.
void ChatApp::save_selected_draft() {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    model_.set_selected_draft(draft_, cursor_byte_);
    chat_store_.save_draft(selected, draft_, cursor_byte_);
}

// The old conversation's draft is saved before switching, because draft_ still holds its text.
// Reselecting the same conversation returns early, so a half-typed draft is not replaced by the
// stored one. Opening a conversation marks it read in both the model and the store, and loads up
// to kMessagePageSize messages from offset 0.
void ChatApp::select_conversation(uint64_t id) {
    const uint64_t previous = model_.selected_conversation_id();
    if (id == previous) return;
    log_info("select_conversation: " + std::to_string(id) + " (was " + std::to_string(previous) + ")");
    save_selected_draft();
    model_.select_conversation(id);
    model_.mark_read(id);
    chat_store_.set_unread(id, 0);
    std::vector<ChatMessage> page = chat_store_.load_messages(id, kMessagePageSize, 0);
    log_info("loaded " + std::to_string(page.size()) + " messages for conv " + std::to_string(id));
    model_.set_messages(views_with_previews(page));
    ConversationDraft stored = chat_store_.load_draft(id);
    draft_ = std::move(stored.text);
    // Each cursor goes through clamp_to_utf8_boundary against the text it now belongs to, because
    // a stored byte offset need not fit that text.
    cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
    // A restored draft for this conversation wins over the stored one and is used once, then
    // cleared.
    if (restored_draft_.conversation_id == id) {
        draft_ = std::move(restored_draft_.text);
        cursor_byte_ = clamp_to_utf8_boundary(draft_, restored_draft_.cursor_byte);
        restored_draft_ = RestoredDraft{};
    }
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
}

// The demo peer is shown as connected and its conversation is written to the store. It is selected
// only when nothing else is.
void ChatApp::add_demo_peer() {
    std::vector<PeerInfo> peers = model_.peers();
    PeerInfo demo;
    demo.node_id = kDemoPeerId;
    demo.display_name = "demo-peer";
    demo.address = "192.168.1.42";
    demo.link_state = kLinkConnected;
    peers.push_back(std::move(demo));
    model_.set_peers(std::move(peers));
    model_.ensure_conversation(kDemoPeerId, kDemoPeerId, "demo-peer");
    if (Conversation* c = model_.find_conversation(kDemoPeerId)) chat_store_.upsert_conversation(*c);
    if (model_.selected_conversation_id() == 0) select_conversation(kDemoPeerId);
    scroll_to_end_requested_ = 1;
}

// Only the messages on screen are cleared; the store is not touched here.
void ChatApp::clear_history() {
    model_.set_messages({});
    scroll_to_end_requested_ = 1;
}

// Does nothing if the host table lacks a clipboard entry; an empty clipboard gives a two-second
// warning. Unlike the composer, text made only of whitespace is sent, and the draft is left alone.
void ChatApp::send_clipboard_text(HostApi host) {
    if (!host.offers(&KelvaneHostTable::get_clipboard_text)) return;
    std::optional<std::string> text = host.get_clipboard_text();
    if (!text || text->empty()) {
        host.show_notification("Murmel", "Clipboard is empty", "warn", 2, 0);
        return;
    }
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(message_id_rng()(), selected, config.node_id, config.username, *text, now_ms());
    if (!record_outgoing(std::move(message), *text)) return;
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
}

// The transport sees the message first, so a frame that is too large is refused before anything is
// stored or shown. Otherwise a sent message is marked sent and any other outcome failed. Either
// way it is stored, appended to the view and becomes the conversation's preview. With no transport
// the message stays in the sending state.
bool ChatApp::record_outgoing(ChatMessage message, const std::string& preview_text) {
    // Handed over first: the transport measures the message as it encodes it,
    // and one too large for a frame is then neither stored nor shown.
    if (transport_) {
        const SendOutcome outcome = transport_->send_chat_message(message);
        if (outcome == SendOutcome::too_large) {
            // A peer drops a frame this large: refuse it here instead of losing it.
            log_warn("message too long to send: " + std::to_string(preview_text.size()) + " bytes");
            notify("Message too long to send", "warn", 3);
            return false;
        }
        message.delivery_state = outcome == SendOutcome::sent ? kDeliverySent : kDeliveryFailed;
    }
    const uint64_t selected = message.conversation_id;
    chat_store_.insert_message(message);
    model_.append_message(make_message_view(message, model_.config().node_id));
    if (Conversation* c = model_.find_conversation(selected)) {
        c->last_message_at_ms = message.created_at_ms;
        c->updated_at_ms = message.created_at_ms;
        c->last_preview = preview_text;
        chat_store_.update_last_message(selected, message.created_at_ms, preview_text);
    }
    return true;
}

// Drafts made only of whitespace are not sent. When record_outgoing() refuses the message, the
// draft stays in the composer so the text can be shortened rather than lost.
void ChatApp::send_composed_message(HostApi host) {
    if (draft_.find_first_not_of(" \t\n\r") == std::string::npos) return;
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(message_id_rng()(), selected, config.node_id, config.username, draft_, now_ms());
    if (!record_outgoing(std::move(message), draft_)) return;

    draft_.clear();
    composer_mirror_.clear();
    cursor_byte_ = 0;
    // The mirror and the draft now agree, so the refresh would never write
    // the composer: empty the widget here.
    if (composer_ != 0) host.set_text(composer_, "");
    model_.set_selected_draft("", 0);
    chat_store_.save_draft(selected, "", 0);
    model_.set_scroll_offset(0);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    // Sending ends any typing notice under way, so the peer stops showing this node as typing.
    if (typing_active_ != 0) {
        typing_active_ = 0;
        send_typing_stop();
    }
}

// Host callback: `user` is the ChatApp. Every non-null path is attached to the selected
// conversation in drop order, each through attach_file() and its own checks.
void ChatApp::on_file_drop(KelvaneHost*, int32_t, const DropInfo* drop, void* user) {
    auto* app = static_cast<ChatApp*>(user);
    if (app == nullptr || drop == nullptr || drop->count < 1 || drop->paths == nullptr) return;
    if (app->model_.selected_conversation_id() == 0) {
        app->log_info("file drop ignored: no conversation selected");
        return;
    }
    for (int32_t i = 0; i < drop->count; ++i) {
        if (drop->paths[i] != nullptr) app->attach_file(app->host_, drop->paths[i]);
    }
}

void ChatApp::attach_file(HostApi host, const std::string& path) {
    (void)host;
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    // The name is what follows the last slash or backslash: C:\docs\a.png gives a.png, and a path
    // with neither is its own name.
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A folder opens for reading and reports a huge length: only regular files
    // are measured, anything else counts as unreadable.
    const std::optional<uint64_t> measured = platform::readable_file_size(path);
    // The size is capped at INT64_MAX so the cast cannot go negative; a file that cannot be
    // measured counts as size 0.
    const int64_t size = measured ? static_cast<int64_t>(std::min<uint64_t>(*measured, INT64_MAX)) : 0;
    // A file that is too large warns the user, while size 0 (empty or unreadable) is only logged.
    if (size > kMaxAttachmentBytes) {
        log_info("attachment too large: " + name + " (" + std::to_string(size) + " bytes)");
        notify("File too large: " + name, "warn", 3);
        return;
    }
    if (size == 0) {
        log_info("cannot read file: " + path);
        return;
    }
    const uint64_t blob_id = blob_store_.import_file(path);
    if (blob_id == 0) {
        log_info("blob import failed: " + path);
        return;
    }
    const BlobRecord record = blob_store_.get(blob_id);
    const std::string mime = mime_from_extension(name);
    Attachment attachment;
    attachment.blob_id = blob_id;
    attachment.mime = mime;
    attachment.size = static_cast<uint64_t>(size);
    attachment.text = name;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message;
    message.id = message_id_rng()();
    message.conversation_id = selected;
    message.sender_node_id = config.node_id;
    message.sender_name = config.username;
    message.created_at_ms = now_ms();
    message.kind = kMessageNormal;
    // GIFs, the other listed image types and everything else become different parts; a preview is
    // made only for image types.
    if (mime == "image/gif") message.parts.push_back(GifPart{attachment});
    else if (mime == "image/png" || mime == "image/jpeg" || mime == "image/bmp" || mime == "image/webp" ||
             mime == "image/svg+xml")
        message.parts.push_back(ImagePart{attachment});
    else message.parts.push_back(FilePart{attachment});
    message.delivery_state = kDeliverySending;
    if (is_image_mime(mime)) preview_generator_.make_preview(blob_store_, blob_id);
    chat_store_.insert_message(message);

    // The view shows an upload under way. When the store already has a preview with a non-zero id,
    // the view also gets its size and path.
    MessageView view = make_message_view(message, config.node_id);
    view.transfer_state = kTransferUploading;
    if (blob_store_.has_preview(blob_id)) {
        const BlobRecord preview = blob_store_.preview_of(blob_id);
        if (preview.id != 0) {
            view.preview_blob_id = preview.id;
            view.preview_width = preview.width;
            view.preview_height = preview.height;
            view.preview_path = preview.local_path;
            view.preview_state = kPreviewReady;
        }
    }
    model_.append_message(std::move(view));
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    // The conversation's list entry shows the file name as its last message.
    Conversation* conversation = model_.find_conversation(selected);
    if (conversation != nullptr) {
        conversation->last_message_at_ms = message.created_at_ms;
        conversation->updated_at_ms = message.created_at_ms;
        conversation->last_preview = name;
        chat_store_.update_last_message(selected, message.created_at_ms, name);
    }
    // Without a transport the message is only stored and shown. The upload starts only if the
    // conversation exists both before and after the send, and it goes to that conversation's
    // remote node.
    if (transport_) {
        // A file's message holds its name and size only: it always fits a
        // frame, and an offline peer fails the upload below as well.
        if (transport_->send_chat_message(message) == SendOutcome::too_large)
            log_warn("attachment message too long to send: " + name);
        if (conversation != nullptr) {
            // The send may have changed the model; look the conversation up again.
            if (Conversation* c = model_.find_conversation(selected))
                transport_->begin_blob_upload(blob_id, c->remote_node_id, selected, message.id, name, record);
        }
    }
    log_info("attachment sent: " + name);
}

// Only the first activity while no typing notice is active sends a start notice; later keystrokes
// just move last_activity_ forward.
void ChatApp::on_composer_activity() {
    last_activity_ = clock_;
    if (typing_active_ == 0) {
        typing_active_ = 1;
        send_typing_start();
        last_typing_sent_ = clock_;
    }
}

// Typing notices are sent only with a transport and a selected conversation, and they name that
// conversation.
void ChatApp::send_typing_start() {
    const uint64_t selected = model_.selected_conversation_id();
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStarted{model_.config().node_id, selected, model_.config().username});
}

void ChatApp::send_typing_stop() {
    const uint64_t selected = model_.selected_conversation_id();
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStopped{model_.config().node_id, selected});
}

}  // namespace kelvane::plugin::murmel
