/*
 * Takes files dropped on the panel and sends each as a one-part message to the selected
 * conversation. attach_files refuses a drop when no conversation is selected, and otherwise passes
 * each path to attach_file. attach_file measures the file and rejects it when it is too large or
 * unreadable. It then copies the file into the blob store, makes an image preview, marks the blob
 * as sending and shows the card as uploading. The message then goes through OutgoingMessages, and
 * offer begins the blob upload to the peer and logs what became of it. open_attachment opens a
 * stored blob's file with the system's program for it.
 */
#include "murmel/plugin/file_attachments.h"

#include <algorithm>
#include <optional>

#include "murmel/app/message_view.h"
#include "murmel/panel/message_texts.h"
#include "murmel/plugin/dropped_path.h"
#include "platform/app_paths.h"
#include "platform/file_system.h"
#include "platform/open_file.h"

namespace kelvane::plugin::murmel {
namespace {

// Exact MIME match: GIF gets its own part and the listed still-image types an image part. Anything
// else, including an empty or unknown type, becomes a plain file part.
ContentPart attachment_part(const Attachment& attachment) {
    const std::string& mime = attachment.mime;
    if (mime == "image/gif") return GifPart{attachment};
    if (mime == "image/png" || mime == "image/jpeg" || mime == "image/bmp" || mime == "image/webp" ||
        mime == "image/svg+xml")
        return ImagePart{attachment};
    return FilePart{attachment};
}

// The message is this node's own and starts as Sending. send_in_turn later sets its delivery state
// from the transport's outcome.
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

// Only the first model message carrying the blob decides. A blob not among the model's messages
// counts as not failed.
bool upload_failed(const ChatModel& model, uint64_t blob_id) {
    for (const MessageView& view : model.messages()) {
        if (view.blob_id == blob_id) return view.transfer_state == kTransferFailedState;
    }
    return false;
}

// sent falls through to the generic reason: offer passes it when the upload was marked failed even
// though the message went.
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

}  // namespace

void FileAttachments::attach_files(std::span<const char* const> paths) {
    if (paths.empty()) return;
    // A zero id means no conversation is selected. The whole drop is refused with one notice
    // rather than one per file.
    if (model_.selected_conversation_id() == 0) {
        shared_.log.info("file drop ignored: no conversation selected");
        // A null first entry is named as an empty string. With several paths only their count is
        // shown, e.g. "3 files".
        const char* first = paths.front() != nullptr ? paths.front() : "";
        const std::string what =
            paths.size() == 1 ? platform::last_component(first) : std::to_string(paths.size()) + " files";
        shared_.notices.tell(
            "Not sent: " + what +
                " (no conversation is selected). Choose a conversation in the list, then drop it again",
            NoticeLevel::warn, 5);
        return;
    }
    for (const char* path : paths) {
        // Null entries are skipped. Each other file is handled alone, so one rejection does not
        // stop the rest.
        if (path != nullptr) attach_file(path);
    }
}

void FileAttachments::attach_file(const std::string& path) {
    const uint64_t selected = model_.selected_conversation_id();
    // Checked again because attach_file is public and may be called without attach_files.
    if (selected == 0) return;
    const std::string name = platform::last_component(path);
    // A folder opens for reading and reports a huge length: only regular files
    // are measured, anything else counts as unreadable.
    const std::optional<uint64_t> measured = platform::readable_file_size(path);
    // A size above INT64_MAX is clamped so it stays positive and is caught by the limit below. A
    // path that could not be measured becomes 0.
    const int64_t size = measured ? static_cast<int64_t>(std::min<uint64_t>(*measured, INT64_MAX)) : 0;
    if (size > kMaxAttachmentBytes) {
        shared_.log.info("attachment too large: " + name + " (" + std::to_string(size) + " bytes)");
        shared_.notices.tell("File too large: " + name + " is " + grouped_digits(static_cast<uint64_t>(size)) +
                                 " bytes; at most 16 MiB (" + grouped_digits(kMaxAttachmentBytes) +
                                 " bytes) can be sent",
                             NoticeLevel::warn, 3);
        return;
    }
    // Both an empty file and an unmeasurable one land here. why_not_sendable tells which it was,
    // e.g. a folder or a missing file.
    if (size == 0) {
        std::string why = why_not_sendable(path);
        if (why.empty()) why = "it could not be read";
        shared_.log.info("cannot read file: " + path);
        shared_.notices.tell("Cannot send " + path + ": " + why, NoticeLevel::warn, 5);
        return;
    }
    BlobStore& blobs = stores_.blobs();
    // 0 means the import failed. The notice then names the store's folder when the store is open.
    const uint64_t blob_id = blobs.import_file(path);
    if (blob_id == 0) {
        shared_.log.info("blob import failed: " + path);
        const std::string where = blobs.is_open() ? blobs.directory() : std::string("murmel's attachment store");
        shared_.notices.tell("Cannot send " + name + ": it could not be copied into " + where +
                                 " (is the disk full or the folder not writable?)",
                             NoticeLevel::error, 5);
        return;
    }
    // Read before the send, because offer needs the record afterwards.
    const BlobRecord record = blobs.get(blob_id);
    const Attachment attachment{blob_id, mime_from_extension(name), static_cast<uint64_t>(size), 0, 0, 0, 0, name};
    const ChatMessage message = attachment_message(model_.config(), selected, attachment);
    // Not read: an image without a preview is shown as a file line.
    if (is_image_mime(attachment.mime)) (void)cards_.make_preview(blob_id);
    // Until the peer confirms the file, also across a restart, the upload
    // counts as not done.
    if (!blobs.set_status(blob_id, static_cast<int32_t>(BlobStatus::sending)))
        shared_.log.warn("could not mark attachment " + name + " as sending");
    // Must come before show_transfer_state, which reads this live entry to show the card as
    // uploading.
    if (transport_.get() != nullptr) cards_.upload_begins(blob_id);
    MessageView view = make_message_view(message, model_.config().node_id);
    cards_.show_transfer_state(view);
    // Runs after make_preview, so an image's fresh preview is picked up.
    cards_.add_preview(view);
    const std::optional<SendOutcome> outcome = outgoing_.send_in_turn(message, std::move(view), name);
    panel_.ask(true, true);
    // No outcome means there is no transport: the message was stored and shown, but no upload is
    // offered.
    if (!outcome) {
        shared_.log.info("attachment not sent: " + name + " (no transport)");
        return;
    }
    offer(message, record, name, *outcome);
}

void FileAttachments::offer(const ChatMessage& message, const BlobRecord& record, const std::string& name,
                            SendOutcome outcome) {
    // A file's message holds its name and size only: it always fits a frame.
    if (outcome == SendOutcome::too_large) {
        // The message was neither stored nor shown by send_in_turn, so no upload is begun for it.
        shared_.log.warn("attachment message too long to send: " + name);
        shared_.log.info("attachment not sent: " + name + " (" + why_not_offered(outcome) + ")");
        return;
    }
    // An offline peer fails the upload as well; the offer of one whose message
    // still waits to go (behind older ones, or for a connection) waits for it.
    // The conversation is looked up after the send, which may have changed the model.
    if (const Conversation* c = model_.find_conversation(message.conversation_id)) {
        // offer runs only with an outcome, which send_in_turn gives only when a transport exists,
        // so get() is not null here. The upload is begun for not_connected and refused too.
        transport_.get()->begin_blob_upload(record.id, c->remote_node_id, message.conversation_id, message.id, name,
                                            record);
    } else {
        // No peer to offer it to: the card must not wait for an upload that never began.
        cards_.on_transfer_failed(TransferFailed{record.id, "conversation gone"});
    }
    // An upload the transport could not begin has failed by now: the log says
    // what became of the file, not what was meant to.
    if (outcome == SendOutcome::sent && !upload_failed(model_, record.id)) {
        // Logged as offered only when the message went and the card was not marked failed.
        // Otherwise the reason comes from why_not_offered, e.g. "peer not connected".
        shared_.log.info("attachment offered: " + name);
    } else {
        shared_.log.info("attachment not sent: " + name + " (" + why_not_offered(outcome) + ")");
    }
}

// Three failures, each with a log line and a notice: no record (id 0), a file not whole here, or
// no program could be started.
void FileAttachments::open_attachment(uint64_t blob_id) const {
    const BlobRecord record = stores_.blobs().get(blob_id);
    if (record.id == 0) {
        shared_.log.info("click-to-open: blob not found");
        shared_.notices.tell("Cannot open the file: murmel no longer keeps it", NoticeLevel::warn, 3);
        return;
    }
    if (!blob_usable(record)) {
        shared_.log.info("click-to-open: blob not available");
        shared_.notices.tell("Cannot open " + record.filename + ": it is not whole here (it did not arrive completely)",
                             NoticeLevel::warn, 3);
        return;
    }
    // Opens the blob's own local copy, not a copy in the downloads folder.
    if (!platform::open_with_associated_program(record.local_path)) {
        shared_.log.info("click-to-open failed: " + record.local_path);
        shared_.notices.tell("Cannot open " + record.local_path + ": no program to open it could be started",
                             NoticeLevel::warn, 3);
    }
}

void FileAttachments::explain_attaching() const {
    shared_.log.info("attach_file: use drag-and-drop for now");
    shared_.notices.tell("To attach a file, drop it on the murmel panel: it goes to the conversation shown",
                         NoticeLevel::info, 3);
}

}  // namespace kelvane::plugin::murmel
