// ChatApp and its panel: opening, toggling and closing it, what its widgets
// do, what it is shown every frame, and the pane's saved state.
#include <algorithm>

#include "murmel/app/chat_config.h"
#include "murmel/app/utf8_cursor.h"
#include "murmel/plugin/chat_app.h"
#include "murmel/plugin/saved_state.h"
#include "murmel/store/blob_store.h"
#include "platform/open_file.h"

namespace kelvane::plugin::murmel {

void ChatApp::open_panel() {
    if (!host_.offers(&KelvaneHostTable::create_widget_panel)) return;
    forget_closed_panel();
    if (panel_ && host_.is_panel_open(panel_->id()).value_or(0) != 0) {
        panel_->ask_focus();
        refresh_panel();
        return;
    }
    make_panel();
}

void ChatApp::toggle_panel() {
    forget_closed_panel();
    if (host_.raw() == nullptr) return;
    if (panel_) {
        close_panel();
        return;
    }
    if (host_.offers(&KelvaneHostTable::create_widget_panel)) make_panel();
}

void ChatApp::focus_composer() {
    if (!panel_) open_panel();
    ask_panel(true, false);
    refresh_panel();
}

void ChatApp::make_panel() {
    // A panel the host cannot tell about (no is_panel_open) may still be on
    // screen: it stays, with its cards, beside the new one.
    if (panel_) retire_panel();
    auto panel = std::make_unique<ChatPanel>(log_, panel_actions(), image_renderer_);
    if (!panel->created()) return;
    panel_ = std::move(panel);
    ask_panel(true, true);
    refresh_panel();
}

void ChatApp::close_panel() {
    // Without destroy_panel the host keeps showing it.
    if (!host_.offers(&KelvaneHostTable::destroy_panel)) {
        retire_panel();
        return;
    }
    panel_.reset();
}

void ChatApp::retire_panel() {
    panel_->closed_by_host();
    retired_panels_.push_back(std::move(panel_));
}

void ChatApp::forget_closed_panel() {
    if (!panel_ || host_.is_panel_open(panel_->id()) != std::optional<int32_t>(0)) return;
    // The user closed it: the host took its widgets, nothing of it is destroyed again.
    panel_->closed_by_host();
    panel_.reset();
}

void ChatApp::ask_panel(bool focus, bool scroll) {
    if (!panel_) return;
    if (focus) panel_->ask_focus();
    if (scroll) panel_->ask_scroll_to_end();
}

void ChatApp::refresh_panel() {
    if (panel_) panel_->show(make_chat_panel_view(model_, draft_, storage_note()));
}

ChatPanelActions ChatApp::panel_actions() {
    ChatPanelActions actions;
    actions.edit_username = [this] { username_dialog_->open(model_.config().username); };
    actions.conversation_chosen = [this](int32_t row) { choose_conversation_row(row); };
    actions.files_dropped = [this](std::span<const char* const> paths) { attach_files(paths); };
    actions.open_attachment = [this](uint64_t blob_id) { open_attachment(blob_id); };
    actions.composer.changed = [this](std::string_view text) { take_composer_text(text); };
    actions.composer.attach = [this] { explain_attaching(); };
    actions.composer.paste = [this] { paste_clipboard(); };
    actions.composer.send = [this] {
        send_composed_message();
        // An emptied draft is written at once, not with the next frame.
        if (panel_) panel_->show_draft(draft_);
    };
    return actions;
}

void ChatApp::choose_conversation_row(int32_t row) {
    if (row < 0 || static_cast<size_t>(row) >= model_.conversations().size()) return;
    select_conversation(model_.conversations()[static_cast<size_t>(row)].id);
    ask_panel(true, true);
}

void ChatApp::take_composer_text(std::string_view text) {
    draft_ = std::string(text);
    cursor_byte_ = static_cast<int32_t>(draft_.size());
    on_composer_activity();
}

void ChatApp::paste_clipboard() {
    std::optional<std::string> text = host_.get_clipboard_text();
    if (text && !text->empty()) {
        // Restored or stored cursors are clamped where they are set; clamp
        // again here so that no cursor can ever split a character or run past the end.
        const int32_t at = clamp_to_utf8_boundary(draft_, cursor_byte_);
        draft_.insert(static_cast<size_t>(at), *text);
        cursor_byte_ = at + static_cast<int32_t>(text->size());
        on_composer_activity();
        ask_panel(true, false);
    }
    refresh_panel();
}

void ChatApp::explain_attaching() const {
    log_.info("attach_file: use drag-and-drop for now");
}

void ChatApp::open_attachment(uint64_t blob_id) {
    const BlobRecord record = blob_store_.get(blob_id);
    if (record.id == 0) {
        log_.info("click-to-open: blob not found");
        return;
    }
    if (!blob_usable(record)) {
        log_.info("click-to-open: blob not available");
        return;
    }
    if (!platform::open_with_associated_program(record.local_path))
        log_.info("click-to-open failed: " + record.local_path);
}

const char* ChatApp::save_state(int32_t pane) {
    if (panel_ && pane != 0) saved_state_text_ = build_panel_state_json(model_, draft_, cursor_byte_);
    return saved_state_text_.c_str();
}

void ChatApp::load_state(const char* text) {
    if (text == nullptr || *text == '\0') return;
    std::string room;
    if (state_json_get_string(text, "room", &room)) {
        ChatRuntimeConfig config = model_.config();
        config.room = clean_room_name(room);
        model_.set_config(config);
    }
    // The panel counts in 32 bits: a larger stored number is held at the
    // largest, not wrapped round to some small one.
    auto counted = [](uint64_t n) { return static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX)); };
    uint64_t number = 0;
    if (state_json_get_int(text, "scroll_offset", &number)) model_.set_scroll_offset(counted(number));
    std::string draft;
    if (!state_json_get_string(text, "draft", &draft)) return;
    int32_t cursor = static_cast<int32_t>(draft.size());
    if (state_json_get_int(text, "cursor_byte", &number)) cursor = counted(number);
    cursor = clamp_to_utf8_boundary(draft, cursor);
    uint64_t owner = 0;
    const bool has_owner = state_json_get_int(text, "draft_conversation", &owner) && owner != 0;
    if (has_owner && owner != model_.selected_conversation_id()) {
        // Kept for its own conversation rather than overwriting the one shown.
        restored_draft_ = RestoredDraft{owner, std::move(draft), cursor};
        return;
    }
    draft_ = std::move(draft);
    cursor_byte_ = cursor;
}

}  // namespace kelvane::plugin::murmel
