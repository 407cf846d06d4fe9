#pragma once
// Files the user drops on the panel: measured, stored and previewed, their
// messages sent in turn like every other, and their uploads begun; and a
// card's file opened with the program the system associates with it. The
// attachment store keeps the files, the chat store their messages. Reads the
// model only.

#include <cstdint>
#include <span>
#include <string>

#include "murmel/app/chat_model.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/outgoing_messages.h"
#include "murmel/plugin/panel_binding.h"
#include "murmel/plugin/transport_driver.h"

namespace kelvane::plugin::murmel {

class FileAttachments {
public:
    FileAttachments(ChatShared& shared, const ChatModel& model, ChatStores& stores, TransportDriver& transport,
                    MessageCards& cards, OutgoingMessages& outgoing, PanelBinding& panel)
        : shared_(shared),
          model_(model),
          stores_(stores),
          transport_(transport),
          cards_(cards),
          outgoing_(outgoing),
          panel_(panel) {}
    FileAttachments(const FileAttachments&) = delete;
    FileAttachments& operator=(const FileAttachments&) = delete;

    void attach_files(std::span<const char* const> paths);
    void attach_file(const std::string& path);
    void open_attachment(uint64_t blob_id) const;
    // Files are attached by dropping them on the panel: the Attach button and
    // command only say so.
    void explain_attaching() const;

private:
    // Offers the blob to the conversation's peer once its message was handed
    // to the transport with `outcome`.
    void offer(const ChatMessage& message, const BlobRecord& record, const std::string& name, SendOutcome outcome);

    ChatShared& shared_;
    const ChatModel& model_;
    ChatStores& stores_;
    TransportDriver& transport_;
    MessageCards& cards_;
    OutgoingMessages& outgoing_;
    PanelBinding& panel_;
};

}  // namespace kelvane::plugin::murmel
