#pragma once
// What the chat panel shows, worked out from the chat model without a host:
// the header and status texts, the conversation rows, the message area's
// input and the composer's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/panel/message_bubble_view.h"
#include "plugin_support/panel/widget_writer.h"

namespace kelvane::plugin::murmel {

inline constexpr const char* kNoConversation = "No conversation selected";

struct ChatHeaderView {
    // Room, user name, identity, unread total, and what this node cannot keep.
    std::string status_line;
    std::string title;                // of the selected conversation
    std::string conversation_status;  // its peer: typing, connected, discovered, offline
    std::string summary;              // conversation count and identity
    std::string typing_line;          // under the messages
    bool operator==(const ChatHeaderView&) const = default;
};

struct ConversationRowsView {
    // In the model's order: a selected row's index is its conversation's index.
    std::vector<PanelRow> rows;
    int32_t selected_row = -1;
};

struct ChatPanelView {
    ChatHeaderView header;
    ConversationRowsView conversations;
    MessageListInput messages;
    std::string_view draft;
};

// `storage_note` says what this node cannot keep ("" when it keeps everything);
// the view holds the model's messages and the draft without copying them.
ChatPanelView make_chat_panel_view(const ChatModel& model, std::string_view draft, std::string_view storage_note);

ChatHeaderView make_header_view(const PanelViewModel& snapshot, std::string_view storage_note);
ConversationRowsView make_conversation_rows(const PanelViewModel& snapshot);

}  // namespace kelvane::plugin::murmel
