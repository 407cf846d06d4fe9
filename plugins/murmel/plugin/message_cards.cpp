#include "murmel/plugin/message_cards.h"

#include "murmel/app/received_file.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {

void MessageCards::set_preview_dir(const std::string& blob_dir) {
    // Attachments still work without previews; the log says why none appear.
    if (std::string why; !preview_generator_.set_temp_dir(blob_dir + "/tmp", &why))
        shared_.log.warn("Image previews cannot be made: " + why);
}

bool MessageCards::make_preview(uint64_t blob_id) {
    return preview_generator_.make_preview(stores_.blobs(), blob_id).ok;
}

void MessageCards::add_preview(MessageView& view) {
    BlobStore& blobs = stores_.blobs();
    if (!blobs.has_preview(view.blob_id)) return;
    const BlobRecord preview = blobs.preview_of(view.blob_id);
    if (preview.id == 0) return;
    view.preview_blob_id = preview.id;
    view.preview_width = preview.width;
    view.preview_height = preview.height;
    view.preview_path = preview.local_path;
    view.preview_state = kPreviewReady;
}

void MessageCards::show_transfer_state(MessageView& view) {
    if (view.attachment_kind == kAttachmentNone) return;
    const auto live = live_transfers_.find(view.blob_id);
    if (live != live_transfers_.end() && live->second.incoming == (view.role == kRolePeer)) {
        view.transfer_state = live->second.incoming ? kTransferDownloading : kTransferUploading;
        view.transfer_progress = live->second.fraction;
        return;
    }
    if (view.role == kRolePeer) {
        if (const auto failed = failed_incoming_.find(view.blob_id); failed != failed_incoming_.end()) {
            view.transfer_state = kTransferFailedState;
            view.transfer_note = failed->second;
            view.transfer_progress = 0.0f;
            return;
        }
    }
    BlobStore& blobs = stores_.blobs();
    const BlobRecord record = blobs.get(view.blob_id);
    view.transfer_state = settled_transfer_state(view.role, record, blobs.holds_whole_file(record));
    view.transfer_progress = 0.0f;
}

void MessageCards::upload_begins(uint64_t blob_id) {
    live_transfers_[blob_id] = LiveTransfer{false, 0.0f};
}

std::vector<MessageView> MessageCards::views_with_previews(const std::vector<ChatMessage>& messages) {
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

void MessageCards::on_transfer_progress(const TransferProgress& progress) {
    const float fraction = progress.bytes_total == 0
                               ? 0.0f
                               : static_cast<float>(progress.bytes_done) / static_cast<float>(progress.bytes_total);
    auto live = live_transfers_.find(progress.blob_id);
    if (live == live_transfers_.end()) {
        const bool incoming =
            stores_.blobs().get(progress.blob_id).status == static_cast<int32_t>(BlobStatus::receiving);
        live = live_transfers_.emplace(progress.blob_id, LiveTransfer{incoming, 0.0f}).first;
    }
    live->second.fraction = fraction;
    model_.set_attachment_state(progress.blob_id, live->second.incoming ? kTransferDownloading : kTransferUploading);
    model_.set_attachment_progress(progress.blob_id, fraction);
}

void MessageCards::on_transfer_failed(const TransferFailed& failed) {
    const auto live = live_transfers_.find(failed.blob_id);
    const bool incoming = live != live_transfers_.end()
                              ? live->second.incoming
                              : stores_.blobs().get(failed.blob_id).status != static_cast<int32_t>(BlobStatus::sending);
    if (live != live_transfers_.end()) live_transfers_.erase(live);
    shared_.log.info("transfer failed: " + failed.reason);
    // An upload's blob stays marked sending: after a restart its card still
    // says the transfer failed. A received one was removed by the transport.
    if (!incoming) {
        model_.set_attachment_state(failed.blob_id, kTransferFailedState);
        return;
    }
    // The person who waited for the file learns why it did not come and that
    // only its sender can send it again; said again whenever the card shows
    // in this run.
    const MessageView* view = model_.attachment_view(failed.blob_id);
    std::string note = incoming_failure_note(failed.reason, view != nullptr ? view->sender_name : std::string());
    failed_incoming_[failed.blob_id] = note;
    model_.set_attachment_failed(failed.blob_id, std::move(note));
}

uint64_t MessageCards::on_upload_confirmed(const UploadConfirmed& confirmed) {
    BlobStore& blobs = stores_.blobs();
    const BlobRecord record = blobs.get(confirmed.blob_id);
    // Every upload the peer confirmed in time is no longer sending, and
    // answers repeated for those are the rule, not news.
    if (record.id == 0 || record.status != static_cast<int32_t>(BlobStatus::sending)) return 0;
    // Only the peer the file went to can say it arrived.
    const uint64_t message_id =
        stores_.chat().message_with_blob(model_.config().node_id, confirmed.peer_node_id, confirmed.blob_id);
    if (message_id == 0) return 0;
    shared_.log.info("upload confirmed after all: " + bare_file_name(record.filename));
    on_transfer_completed(confirmed.blob_id);
    return message_id;
}

void MessageCards::on_transfer_completed(uint64_t blob_id) {
    BlobStore& blobs = stores_.blobs();
    live_transfers_.erase(blob_id);
    if (blobs.get(blob_id).status == static_cast<int32_t>(BlobStatus::sending) &&
        !blobs.set_status(blob_id, static_cast<int32_t>(BlobStatus::local)))
        shared_.log.warn("could not mark attachment " + std::to_string(blob_id) + " as sent");
    model_.set_attachment_state(blob_id, kTransferNone);
    const BlobRecord source = blobs.get(blob_id);
    if (source.id != 0 && is_image_mime(source.mime_type)) {
        const PreviewResult preview = preview_generator_.make_preview(blobs, blob_id);
        if (preview.ok) {
            const BlobRecord stored = blobs.preview_of(blob_id);
            model_.set_attachment_preview(blob_id, preview.preview_blob_id, preview.width, preview.height,
                                          stored.local_path);
        }
    }
    const BlobRecord record = blobs.get(blob_id);
    // The transport reports our own uploads completing too; only a blob that
    // arrived from a peer is saved to the downloads folder and announced.
    if (record.id == 0 || record.status != static_cast<int32_t>(BlobStatus::received)) return;
    if (record.filename.empty()) return;
    const std::string folder = downloads_dir();
    const std::string target = make_downloads_dir(folder) ? copy_received_file(record, folder) : std::string();
    if (target.empty()) {
        // The file arrived but is nowhere the user can open it: they are told so.
        const std::string name = bare_file_name(record.filename);
        shared_.log.warn("could not save received file: " + name + " to " + folder);
        shared_.notices.tell("Received: " + name + "\nNot saved: cannot write to " + folder, NoticeLevel::error, 5);
        return;
    }
    shared_.notices.tell("Received: " + bare_file_name(record.filename) + "\n" + target, NoticeLevel::info, 5);
}

}  // namespace kelvane::plugin::murmel
