#include "murmel/plugin/composer_draft.h"

#include "murmel/app/message_view.h"
#include "murmel/app/utf8_cursor.h"

namespace kelvane::plugin::murmel {

void ComposerDraft::take_text(std::string_view text) {
    draft_ = std::string(text);
    cursor_byte_ = static_cast<int32_t>(draft_.size());
    typing_.on_activity();
}

void ComposerDraft::paste_clipboard() {
    std::optional<std::string> text = shared_.host.get_clipboard_text();
    if (text && !text->empty()) {
        // Restored or stored cursors are clamped where they are set; clamp
        // again here so that no cursor can ever split a character or run past the end.
        const int32_t at = clamp_to_utf8_boundary(draft_, cursor_byte_);
        draft_.insert(static_cast<size_t>(at), *text);
        cursor_byte_ = at + static_cast<int32_t>(text->size());
        typing_.on_activity();
        panel_.ask(true, false);
    } else {
        shared_.notices.tell("Clipboard is empty: copy some text first, then Paste", NoticeLevel::warn, 2);
    }
    panel_.refresh();
}

void ComposerDraft::save_selected() {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    model_.set_selected_draft(draft_, cursor_byte_);
    if (!stores_.chat().save_draft(selected, draft_, cursor_byte_))
        stores_.note_unsaved("the draft of conv " + std::to_string(selected));
}

void ComposerDraft::load_stored(uint64_t id) {
    ConversationDraft stored = stores_.chat().load_draft(id);
    draft_ = std::move(stored.text);
    // The stored cursor is clamped too: whatever inserts at it must not land
    // past the text or inside a character.
    cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
}

void ComposerDraft::take_restored(uint64_t id) {
    if (restored_.conversation_id != id) return;
    draft_ = std::move(restored_.text);
    cursor_byte_ = clamp_to_utf8_boundary(draft_, restored_.cursor_byte);
    restored_ = RestoredDraft{};
}

void ComposerDraft::restore(std::string text, int32_t cursor, uint64_t owner) {
    if (owner != 0 && owner != model_.selected_conversation_id()) {
        // Kept for its own conversation rather than overwriting the one shown.
        restored_ = RestoredDraft{owner, std::move(text), cursor};
        return;
    }
    draft_ = std::move(text);
    cursor_byte_ = cursor;
}

std::optional<ChatMessage> ComposerDraft::message() const {
    if (draft_.find_first_not_of(" \t\n\r") == std::string::npos) return std::nullopt;
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return std::nullopt;
    const ChatRuntimeConfig& config = model_.config();
    return make_text_message(next_message_id(), selected, config.node_id, config.username, draft_, next_message_time());
}

void ComposerDraft::clear_sent(uint64_t selected) {
    draft_.clear();
    cursor_byte_ = 0;
    model_.set_selected_draft("", 0);
    if (!stores_.chat().save_draft(selected, "", 0))
        stores_.note_unsaved("the draft of conv " + std::to_string(selected));
    panel_.ask(true, true);
    typing_.stop();
}

}  // namespace kelvane::plugin::murmel
