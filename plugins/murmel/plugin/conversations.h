#pragma once
// The conversations and the one shown: choosing one (its draft left and
// taken, its newest page of messages loaded), the rows the peer list and the
// demo peer add with their titles, each row's last message, and the first
// conversation shown at start-up. The model and the chat store hold the rows.

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/composer_draft.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/panel_binding.h"

namespace kelvane::plugin::murmel {

inline constexpr int32_t kMessagePageSize = 100;

class Conversations {
public:
    Conversations(ChatShared& shared, ChatStores& stores, ComposerDraft& composer, MessageCards& cards,
                  PanelBinding& panel)
        : shared_(shared), stores_(stores), composer_(composer), cards_(cards), panel_(panel) {}
    Conversations(const Conversations&) = delete;
    Conversations& operator=(const Conversations&) = delete;

    // At start-up, once the history is open: the stored rows, the first one
    // selected with its draft; its newest messages, which are shown once the
    // attachment store is open.
    std::vector<ChatMessage> load_stored();
    void select(uint64_t id);
    // A row of the rail, by index.
    void choose_row(int32_t row);
    // A row for every peer of the list; a verified session renames its row.
    void keep_for_peers();
    void add_demo_peer();
    void clear_history();
    void note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview);

private:
    ChatShared& shared_;
    ChatStores& stores_;
    ComposerDraft& composer_;
    MessageCards& cards_;
    PanelBinding& panel_;
};

}  // namespace kelvane::plugin::murmel
