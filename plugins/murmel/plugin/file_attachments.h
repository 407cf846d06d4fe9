#pragma once
// Files the user drops on the panel: measured, stored, previewed, shown and
// offered to the conversation's peer; and a card's file opened with the
// program the system associates with it. The attachment store keeps the
// files, the chat store their messages.

#include <cstdint>
#include <span>
#include <string>

#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/conversations.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/outgoing_messages.h"
#include "murmel/plugin/panel_binding.h"
#include "murmel/plugin/transport_link.h"

namespace kelvane::plugin::murmel {

class FileAttachments {
public:
    FileAttachments(ChatShared& shared, ChatStores& stores, TransportLink& transport, MessageCards& cards,
                    OutgoingMessages& outgoing, Conversations& conversations, PanelBinding& panel)
        : shared_(shared),
          stores_(stores),
          transport_(transport),
          cards_(cards),
          outgoing_(outgoing),
          conversations_(conversations),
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
    // Sends an attachment's message, then offers its blob to the conversation's peer.
    // `after_older`: older messages to the peer wait in the store to be
    // handed back; `stored`: its message is in the store.
    void offer(const ChatMessage& message, const BlobRecord& record, const std::string& name, bool after_older,
               bool stored);

    ChatShared& shared_;
    ChatStores& stores_;
    TransportLink& transport_;
    MessageCards& cards_;
    OutgoingMessages& outgoing_;
    Conversations& conversations_;
    PanelBinding& panel_;
};

}  // namespace kelvane::plugin::murmel
