#pragma once
// The conversations and the one shown: choosing one (its draft left and
// taken, its newest page of messages loaded), the rows the peer list and the
// demo peer add with their titles, the row a peer's message lands in, each
// row's last message and unread count, the messages shown and where the list
// stands, and the first conversation shown at start-up. The one part that
// changes the model's conversations, selection, shown messages and peer list;
// the chat store keeps the rows.
//
// A peer's row is kept in the store once the person decided about the peer
// (trusted or blocked it), once a message to or from it is stored, or once a
// draft is left in it; a peer known only from its announces, or from a
// handshake anyone can make, has its row in memory only, for as long as it
// is on the peer list, so that nobody on the network can make this node
// write to its disk.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/composer_draft.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/panel_binding.h"

namespace kelvane::plugin::murmel {

inline constexpr int32_t kMessagePageSize = 100;

class Conversations {
public:
    Conversations(ChatShared& shared, ChatModel& model, ChatStores& stores, ComposerDraft& composer,
                  MessageCards& cards, PanelBinding& panel)
        : shared_(shared), model_(model), stores_(stores), composer_(composer), cards_(cards), panel_(panel) {}
    Conversations(const Conversations&) = delete;
    Conversations& operator=(const Conversations&) = delete;

    // At start-up, once the history is open: the stored rows, the first one
    // selected with its draft; its newest messages, which are shown once the
    // attachment store is open.
    std::vector<ChatMessage> load_stored();
    // The messages the selected conversation shows, with their previews.
    void show_page(const std::vector<ChatMessage>& page);
    void select(uint64_t id);
    // A row of the rail, by index.
    void choose_row(int32_t row);
    // The transport's peer list: a row for every peer of it; a verified
    // session renames its row.
    void take_peers(std::vector<PeerInfo> peers);
    void add_demo_peer();
    void clear_history();

    // A peer's message, before it is stored: the row named after the peer is
    // there, dated by its first message, and stored.
    void open_for_sender(const ChatMessage& message);
    // A peer's message in its row: the row's last message; shown when its
    // conversation is, else counted unread.
    void add_incoming(const ChatMessage& message);
    // Before this node's message to the peer of this conversation is
    // stored: the row is kept.
    void keep_for_message(uint64_t conversation_id);
    // This node's message, written in the selected conversation: shown, and
    // its row's last message with `preview`.
    void show_written(uint64_t conversation_id, MessageView view, const std::string& preview);
    // Before the composer's draft is saved into the selected conversation:
    // a row with a draft is kept.
    void keep_for_draft();

    // The open panel shows the selected conversation: it counts as read.
    void read_selected();
    // The list goes to its newest message again.
    void scroll_to_end();
    // Where the list stood, as saved state says.
    void restore_scroll(int32_t offset);

private:
    void keep_for_peers();
    // The row goes into the store, unless it is there already.
    void keep(uint64_t id);
    // Forgets the rows in memory only whose peer left the list.
    void forget_departed();
    // Rows with no preview whose conversation holds messages take the newest one's.
    void mend_previews();
    void note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview);

    ChatShared& shared_;
    ChatModel& model_;
    ChatStores& stores_;
    ComposerDraft& composer_;
    MessageCards& cards_;
    PanelBinding& panel_;
    // The rows kept in the store (or meant to be, when it could not write).
    std::unordered_set<uint64_t> kept_;
};

}  // namespace kelvane::plugin::murmel
