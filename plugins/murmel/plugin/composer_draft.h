#pragma once
// The composer's text of the selected conversation with its cursor (a byte
// offset kept on a character boundary): what the user types and pastes,
// stored per conversation as it is left and loaded as it is chosen, and a
// draft restored from saved state that waits for its own conversation.
// Typing in it sends this node's typing notice. The one part that changes the
// drafts the model keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/panel_binding.h"
#include "murmel/plugin/typing_notices.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// A draft restored from saved state for a conversation that is not the one
// selected: it waits for that conversation instead of landing in another.
struct RestoredDraft {
    uint64_t conversation_id = 0;
    std::string text;
    int32_t cursor_byte = 0;
};

class ComposerDraft {
public:
    ComposerDraft(ChatShared& shared, ChatModel& model, ChatStores& stores, TypingNotices& typing, PanelBinding& panel)
        : shared_(shared), model_(model), stores_(stores), typing_(typing), panel_(panel) {}
    ComposerDraft(const ComposerDraft&) = delete;
    ComposerDraft& operator=(const ComposerDraft&) = delete;

    // The composer's widget changed: its text, the cursor at its end.
    void take_text(std::string_view text);
    // The clipboard's text goes in at the cursor.
    void paste_clipboard();

    // The draft goes to the selected conversation, in the model and the store.
    void save_selected();
    // The draft the store keeps for conversation `id`.
    void load_stored(uint64_t id);
    // The restored draft, when it waits for conversation `id`.
    void take_restored(uint64_t id);
    // A draft from saved state, of conversation `owner` (0: of none): shown
    // now unless it belongs to another than the one selected.
    void restore(std::string text, int32_t cursor, uint64_t owner);

    // The message the composer holds for the selected conversation; none when
    // its text is blank or nothing is selected.
    std::optional<ChatMessage> message() const;
    // The message went to the selected conversation `selected`: the draft
    // empties, in the store too, the panel shows the list's end and the
    // typing notice stops.
    void clear_sent(uint64_t selected);

    const std::string& text() const { return draft_; }
    int32_t cursor_byte() const { return cursor_byte_; }
    void set(std::string text, int32_t cursor) {
        draft_ = std::move(text);
        cursor_byte_ = cursor;
    }

private:
    ChatShared& shared_;
    ChatModel& model_;
    ChatStores& stores_;
    TypingNotices& typing_;
    PanelBinding& panel_;
    std::string draft_;
    int32_t cursor_byte_ = 0;
    RestoredDraft restored_;
};

}  // namespace kelvane::plugin::murmel
