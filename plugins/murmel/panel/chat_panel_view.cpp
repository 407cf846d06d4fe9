/*
 * Turns a chat model into the plain values the panel writes. A snapshot of the model gives the
 * header texts and one rail row per conversation, while the message area gets the model's messages
 * and the selection state. Nothing here touches the host, so each result can be built and compared
 * on its own; make_chat_panel_view calls the other two builders.
 */
#include "murmel/panel/chat_panel_view.h"

#include "murmel/panel/message_texts.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr const char* kBlockedMark = "Blocked";

// A linear search. It returns null when no item has the selected id, and the callers then show
// kNoConversation or no selection.
const ConversationItem* selected_item(const PanelViewModel& snapshot) {
    for (const ConversationItem& item : snapshot.items) {
        if (item.id == snapshot.selected_conversation_id) return &item;
    }
    return nullptr;
}

// Pieces are joined by kTextSeparator and empty ones are left out: room "r1", user "u1", no
// identity, 3 unread and no note give "Room: r1", separator, "u1", separator, "3 unread".
std::string status_line(const PanelViewModel& snapshot, std::string_view storage_note) {
    std::string line = "Room: " + snapshot.room;
    if (!snapshot.username.empty()) line += kTextSeparator + snapshot.username;
    if (snapshot.identity_available != 0 && !snapshot.identity_text.empty())
        line += kTextSeparator + snapshot.identity_text;
    if (snapshot.total_unread > 0) line += kTextSeparator + std::to_string(snapshot.total_unread) + " unread";
    if (!storage_note.empty()) line += kTextSeparator + std::string(storage_note);
    return line;
}

// The first match wins: typing, then connected, then known, else offline. Blocked and the unread
// count are appended after it, so a connected, blocked peer with 2 unread reads Connected,
// Blocked, 2 unread.
std::string peer_status(const ConversationItem& item) {
    std::string status = item.typing != 0           ? "Typing..."
                         : item.peer_connected != 0 ? "Connected"
                         : item.peer_known != 0     ? "Discovered"
                                                    : "Offline";
    if (item.peer_blocked != 0) status += kTextSeparator + std::string(kBlockedMark);
    if (item.unread_count != 0) status += kTextSeparator + std::to_string(item.unread_count) + " unread";
    return status;
}

std::string row_meta(const ConversationItem& item) {
    // A blocked peer's row says so before anything else: nothing from it arrives.
    if (item.peer_blocked != 0)
        return item.last_preview.empty() ? std::string(kBlockedMark)
                                         : std::string(kBlockedMark) + kTextSeparator + item.last_preview;
    // Typing outranks the last preview, which outranks the connection state.
    if (item.typing != 0) return "Typing...";
    if (!item.last_preview.empty()) return item.last_preview;
    return item.peer_connected != 0 ? "Connected" : "No messages yet";
}

}  // namespace

ChatHeaderView make_header_view(const PanelViewModel& snapshot, std::string_view storage_note) {
    ChatHeaderView header;
    header.status_line = status_line(snapshot, storage_note);
    const ConversationItem* selected = selected_item(snapshot);
    header.title = selected != nullptr ? selected->title : kNoConversation;
    header.conversation_status = selected != nullptr ? peer_status(*selected) : kNoConversation;
    const size_t count = snapshot.items.size();
    // Singular only for exactly one: 0 gives "0 conversations".
    header.summary = std::to_string(count) + (count == 1 ? " conversation" : " conversations");
    if (!snapshot.identity_text.empty()) header.summary += kTextSeparator + snapshot.identity_text;
    header.typing_line = snapshot.typing_text;
    return header;
}

ConversationRowsView make_conversation_rows(const PanelViewModel& snapshot) {
    ConversationRowsView view;
    view.rows.reserve(snapshot.items.size());
    for (const ConversationItem& item : snapshot.items) {
        // The index is taken before the push, so it equals the item's index; it stays -1 when no
        // item has the selected id.
        if (item.id == snapshot.selected_conversation_id) view.selected_row = static_cast<int32_t>(view.rows.size());
        std::optional<std::string> badge;
        if (item.unread_count != 0) badge = std::to_string(item.unread_count);
        // The row's key is the conversation id in decimal.
        view.rows.push_back(PanelRow{std::to_string(item.id), item.title, row_meta(item), std::move(badge), 0, 1});
    }
    return view;
}

ChatPanelView make_chat_panel_view(const ChatModel& model, std::string_view draft, std::string_view storage_note) {
    // The snapshot is a local value: the header texts are copied out of it and outlive this call,
    // unlike the messages and the draft.
    const PanelViewModel snapshot = model.snapshot();
    ChatPanelView view;
    view.header = make_header_view(snapshot, storage_note);
    view.conversations = make_conversation_rows(snapshot);
    const uint64_t selected = model.selected_conversation_id();
    // A nonzero id is not enough: it must also name an item of the snapshot, or the message area
    // shows the choose-a-conversation notice.
    view.messages.conversation_selected = selected != 0 && selected_item(snapshot) != nullptr;
    view.messages.conversation_id = selected;
    view.messages.messages = model.messages();
    view.messages.cleared = model.view_cleared();
    view.draft = draft;
    return view;
}

}  // namespace kelvane::plugin::murmel
