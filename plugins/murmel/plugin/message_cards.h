#pragma once
// How messages are shown as cards: their views, with the preview of a stored
// image where the attachment store has one and the state of an attachment's
// transfer, and the transfer events that move an attachment's card on
// (progress, completion with its preview and, for a file from a peer, its
// copy in the downloads folder; failure). Owns the preview generator and the
// transfers under way, and is the one part that changes the attachment states
// the model shows.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/app/attachment_card.h"
#include "murmel/app/message_view.h"
#include "murmel/app/preview_generator.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

class MessageCards {
public:
    MessageCards(ChatShared& shared, ChatModel& model, ChatStores& stores)
        : shared_(shared), model_(model), stores_(stores) {}
    MessageCards(const MessageCards&) = delete;
    MessageCards& operator=(const MessageCards&) = delete;

    // Previews are made under `blob_dir`; without it, none (the log says why).
    void set_preview_dir(const std::string& blob_dir);
    // Makes the preview of an image attachment; false when none was made.
    [[nodiscard]] bool make_preview(uint64_t blob_id);

    std::vector<MessageView> views_with_previews(const std::vector<ChatMessage>& messages);
    // The view takes its attachment's stored preview, when there is one.
    void add_preview(MessageView& view);
    // The card's transfer state and progress: the transfer under way, else
    // what the store holds of its file.
    void show_transfer_state(MessageView& view);
    // An upload of the blob is under way from now.
    void upload_begins(uint64_t blob_id);

    void on_transfer_progress(const TransferProgress& progress);
    void on_transfer_completed(uint64_t blob_id);
    void on_transfer_failed(const TransferFailed& failed);
    // A peer's late answer that a blob is whole on its side: when the blob is
    // this node's upload to that peer not yet confirmed, it turns sent; the
    // id of the message that carries it, else 0.
    uint64_t on_upload_confirmed(const UploadConfirmed& confirmed);

private:
    ChatShared& shared_;
    ChatModel& model_;
    ChatStores& stores_;
    PreviewGenerator preview_generator_;
    // Transfers under way, by blob id: from the offer or the first progress
    // report to the completion or failure the transport always reports.
    std::unordered_map<uint64_t, LiveTransfer> live_transfers_;
    // Files from peers that failed in this run, by blob id: why, and what to do.
    std::unordered_map<uint64_t, std::string> failed_incoming_;
};

}  // namespace kelvane::plugin::murmel
