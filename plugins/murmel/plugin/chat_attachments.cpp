// Files the user drops on the panel: measured, stored, previewed, shown and
// offered to the conversation's peer; and the previews of stored images.
#include <algorithm>

#include "murmel/app/message_view.h"
#include "murmel/panel/message_texts.h"
#include "murmel/plugin/chat_app.h"
#include "platform/file_system.h"

namespace kelvane::plugin::murmel {
namespace {

ContentPart attachment_part(const Attachment& attachment) {
    const std::string& mime = attachment.mime;
    if (mime == "image/gif") return GifPart{attachment};
    if (mime == "image/png" || mime == "image/jpeg" || mime == "image/bmp" || mime == "image/webp" ||
        mime == "image/svg+xml")
        return ImagePart{attachment};
    return FilePart{attachment};
}

ChatMessage attachment_message(const ChatRuntimeConfig& config, uint64_t conversation_id,
                               const Attachment& attachment) {
    ChatMessage message;
    message.id = next_message_id();
    message.conversation_id = conversation_id;
    message.sender_node_id = config.node_id;
    message.sender_name = config.username;
    message.created_at_ms = next_message_time();
    message.kind = kMessageNormal;
    message.parts.push_back(attachment_part(attachment));
    message.delivery_state = kDeliverySending;
    return message;
}

bool upload_failed(const ChatModel& model, uint64_t blob_id) {
    for (const MessageView& view : model.messages()) {
        if (view.blob_id == blob_id) return view.transfer_state == kTransferFailedState;
    }
    return false;
}

const char* why_not_offered(SendOutcome outcome) {
    switch (outcome) {
        case SendOutcome::not_connected:
            return "peer not connected";
        case SendOutcome::too_large:
            return "its message is too long";
        case SendOutcome::refused:
            return "the connection takes no more now";
        case SendOutcome::sent:
            break;
    }
    return "the upload could not begin";
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ChatApp::add_preview(MessageView& view) {
    if (!blob_store_.has_preview(view.blob_id)) return;
    const BlobRecord preview = blob_store_.preview_of(view.blob_id);
    if (preview.id == 0) return;
    view.preview_blob_id = preview.id;
    view.preview_width = preview.width;
    view.preview_height = preview.height;
    view.preview_path = preview.local_path;
    view.preview_state = kPreviewReady;
}

void ChatApp::show_transfer_state(MessageView& view) {
    if (view.attachment_kind == kAttachmentNone) return;
    const auto live = live_transfers_.find(view.blob_id);
    if (live != live_transfers_.end() && live->second.incoming == (view.role == kRolePeer)) {
        view.transfer_state = live->second.incoming ? kTransferDownloading : kTransferUploading;
        view.transfer_progress = live->second.fraction;
        return;
    }
    const BlobRecord record = blob_store_.get(view.blob_id);
    view.transfer_state = settled_transfer_state(view.role, record, blob_store_.holds_whole_file(record));
    view.transfer_progress = 0.0f;
}

std::vector<MessageView> ChatApp::views_with_previews(const std::vector<ChatMessage>& messages) {
    std::vector<MessageView> views;
    views.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        MessageView view = make_message_view(m, model_.config().node_id);
        show_transfer_state(view);
        // A card with no file behind it shows no picture of one either.
        const bool picture = view.attachment_kind == kAttachmentImage || view.attachment_kind == kAttachmentGif;
        if (picture && view.transfer_state != kTransferUnavailable) add_preview(view);
        views.push_back(std::move(view));
    }
    return views;
}

void ChatApp::attach_files(std::span<const char* const> paths) {
    if (paths.empty()) return;
    if (model_.selected_conversation_id() == 0) {
        log_.info("file drop ignored: no conversation selected");
        return;
    }
    for (const char* path : paths) {
        if (path != nullptr) attach_file(path);
    }
}

void ChatApp::attach_file(const std::string& path) {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    const std::string name = file_name_of(path);
    // A folder opens for reading and reports a huge length: only regular files
    // are measured, anything else counts as unreadable.
    const std::optional<uint64_t> measured = platform::readable_file_size(path);
    const int64_t size = measured ? static_cast<int64_t>(std::min<uint64_t>(*measured, INT64_MAX)) : 0;
    if (size > kMaxAttachmentBytes) {
        log_.info("attachment too large: " + name + " (" + std::to_string(size) + " bytes)");
        notify("File too large: " + name + " is " + grouped_digits(static_cast<uint64_t>(size)) +
                   " bytes; at most 16 MiB (" + grouped_digits(kMaxAttachmentBytes) + " bytes) can be sent",
               "warn", 3);
        return;
    }
    if (size == 0) {
        log_.info("cannot read file: " + path);
        return;
    }
    const uint64_t blob_id = blob_store_.import_file(path);
    if (blob_id == 0) {
        log_.info("blob import failed: " + path);
        return;
    }
    const BlobRecord record = blob_store_.get(blob_id);
    const Attachment attachment{blob_id, mime_from_extension(name), static_cast<uint64_t>(size), 0, 0, 0, 0, name};
    const ChatMessage message = attachment_message(model_.config(), selected, attachment);
    // Not read: an image without a preview is shown as a file line.
    if (is_image_mime(attachment.mime)) (void)preview_generator_.make_preview(blob_store_, blob_id);
    // Until the peer confirms the file, also across a restart, the upload
    // counts as not done.
    if (!blob_store_.set_status(blob_id, static_cast<int32_t>(BlobStatus::sending)))
        log_.warn("could not mark attachment " + name + " as sending");
    if (transport_) live_transfers_[blob_id] = LiveTransfer{false, 0.0f};
    note_store_write(chat_store_.insert_message(message), "message " + std::to_string(message.id));
    MessageView view = make_message_view(message, model_.config().node_id);
    show_transfer_state(view);
    add_preview(view);
    model_.append_message(std::move(view));
    ask_panel(true, true);
    note_last_message(selected, message.created_at_ms, name);
    if (!transport_) {
        log_.info("attachment not sent: " + name + " (no transport)");
        return;
    }
    offer_attachment(message, record, name);
}

void ChatApp::offer_attachment(const ChatMessage& message, const BlobRecord& record, const std::string& name) {
    // A file's message holds its name and size only: it always fits a frame,
    // and an offline peer fails the upload below as well.
    const SendOutcome outcome = transport_->send_chat_message(message);
    if (outcome == SendOutcome::too_large) log_.warn("attachment message too long to send: " + name);
    // The send may have changed the model; the conversation is looked up after it.
    if (const Conversation* c = model_.find_conversation(message.conversation_id)) {
        transport_->begin_blob_upload(record.id, c->remote_node_id, message.conversation_id, message.id, name, record);
    } else {
        // No peer to offer it to: the card must not wait for an upload that never began.
        on_transfer_failed(TransferFailed{record.id, "conversation gone"});
    }
    // An upload the transport could not begin has failed by now: the log says
    // what became of the file, not what was meant to.
    if (outcome == SendOutcome::sent && !upload_failed(model_, record.id)) log_.info("attachment offered: " + name);
    else log_.info("attachment not sent: " + name + " (" + why_not_offered(outcome) + ")");
}

}  // namespace kelvane::plugin::murmel
