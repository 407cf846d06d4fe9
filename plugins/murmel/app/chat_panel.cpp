// The docked chat panel: opening and toggling it, its widget tree, the widget
// callbacks, the user-name dialog, the image cards' callbacks and the pane's
// saved state.
#include <cstring>

#include "murmel/app/chat_app.h"
#include "murmel/app/chat_config.h"
#include "murmel/app/panel_state.h"
#include "murmel/app/utf8_cursor.h"
#include "platform/open_file.h"

namespace kelvane::plugin::murmel {

namespace {

// Recovers the ChatApp from a host callback's user data; build_panel and the user-name dialog
// register the app itself as that data, and every caller still checks the result for null before
// using it.
ChatApp* app_of(void* user) {
    return static_cast<ChatApp*>(user);
}

}  // namespace

// Shows the panel, creating it only when needed. Nothing happens if the host has no table or no
// create_widget_panel. If the panel is known and the host reports it open, only focus and a
// refresh are requested. When the host reports it closed, or cannot say (nullopt), a new panel is
// created and built, and the focus and scroll-to-end requests are raised before the first refresh.
void ChatApp::open_panel(HostApi host) {
    if (host.raw() == nullptr || !host.offers(&KelvaneHostTable::create_widget_panel)) return;
    if (panel_id_ >= 0) {
        std::optional<int32_t> open = host.is_panel_open(panel_id_);
        if (open && *open != 0) {
            focus_composer_requested_ = 1;
            refresh_panel(host);
            return;
        }
    }
    panel_id_ = host.create_widget_panel("right", 0.38f, "Murmel");
    if (panel_id_ < 0) return;
    build_panel(host);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    refresh_panel(host);
}

// Drops every handle of the current panel. panel_gone says whether the host has already removed
// its widgets, and that decides whether the card records are freed or retired.
void ChatApp::forget_panel(bool panel_gone) {
    panel_id_ = -1;
    release_click_targets(panel_gone);
    reset_panel_widgets();
}

// If the host reports the panel already closed, the panel is forgotten first with its records
// freed, so this toggle opens a fresh panel instead of destroying a closed one. Example: the user
// closes the pane, is_panel_open gives 0, panel_id_ becomes -1, and this call then creates and
// builds a new panel. An open panel is destroyed, and its records are freed only when
// destroy_panel returns true.
void ChatApp::toggle_panel(HostApi host) {
    if (panel_id_ >= 0) {
        std::optional<int32_t> open = host.is_panel_open(panel_id_);
        if (open && *open == 0) forget_panel(true);
    }
    if (host.raw() == nullptr) return;
    if (panel_id_ >= 0) {
        forget_panel(host.destroy_panel(panel_id_));
        return;
    }
    if (!host.offers(&KelvaneHostTable::create_widget_panel)) return;
    panel_id_ = host.create_widget_panel("right", 0.38f, "Murmel");
    if (panel_id_ < 0) return;
    build_panel(host);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    refresh_panel(host);
}

// Works whether or not a panel exists: open_panel is tried first, and the focus request and
// refresh follow in either case.
void ChatApp::focus_composer(HostApi host) {
    if (panel_id_ < 0) open_panel(host);
    focus_composer_requested_ = 1;
    refresh_panel(host);
}

// Either frees every card record at once or moves each one to retired_click_targets_. The caller
// chooses by saying whether the host has already dropped the widgets those records serve.
void ChatApp::release_click_targets(bool widgets_gone) {
    if (widgets_gone) {
        click_targets_.clear();
        return;
    }
    // The host may still draw or click a card of a panel it was not asked to
    // drop (no destroy_panel, no is_panel_open): its record must outlive it.
    for (auto& target : click_targets_) retired_click_targets_.push_back(std::move(target));
    click_targets_.clear();
}

// Zero marks each handle as unset until build_panel creates the widgets again.
void ChatApp::reset_panel_widgets() {
    header_status_label_ = 0;
    rail_summary_label_ = 0;
    conversation_list_ = 0;
    conversation_title_label_ = 0;
    conversation_status_label_ = 0;
    message_scroll_ = 0;
    message_column_ = 0;
    message_footer_label_ = 0;
    composer_ = 0;
    // Records of cards still on screen were retired by the caller; what is
    // left here belongs to widgets the host no longer has.
    release_click_targets(true);
    // The signatures and the composer mirror are emptied so nothing recorded about the old widgets
    // carries over to new ones.
    header_signature_.clear();
    conversation_signature_.clear();
    message_signature_.clear();
    composer_mirror_.clear();
    // Pending focus and scroll requests are dropped too. Callers that create a panel raise them
    // again after build_panel returns.
    focus_composer_requested_ = 0;
    scroll_to_end_requested_ = 0;
}

// Builds the whole widget tree inside one begin/end update. The header row holds the title, a
// status label and the Edit button. A split puts the conversation rail beside the scrolling
// message area. The footer holds the composer, a hint and the Attach, Paste and Send buttons.
// Handles that later code fills in are kept as members; the rest live only in the tree. Does
// nothing without a host or a panel id.
void ChatApp::build_panel(HostApi host) {
    if (host.raw() == nullptr || panel_id_ < 0) return;
    // A rebuild into a panel that still shows cards keeps their records.
    release_click_targets(false);
    // Must come after the retire step: reset_panel_widgets frees whatever records are still
    // listed, and by now that is none.
    reset_panel_widgets();
    host.begin_panel_update(panel_id_);

    const WidgetHandle header = host.create_row(8);
    const WidgetHandle title = host.create_label("Murmel", 1);
    const WidgetHandle spacer = host.create_spacer();
    header_status_label_ = host.create_label("", 3);
    const WidgetHandle edit = host.create_button("Edit", 2);
    // Each callback gets this app as its user data, which app_of turns back into a ChatApp.
    host.set_click_callback(edit, &ChatApp::on_edit_username_clicked, this);
    host.add_child(header, title);
    host.add_child(header, spacer);
    host.add_child(header, header_status_label_);
    host.add_child(header, edit);

    const WidgetHandle rail = host.create_column(8);
    const WidgetHandle rail_title = host.create_label("Conversations", 3);
    rail_summary_label_ = host.create_label("", 3);
    conversation_list_ = host.create_list();
    host.set_list_style(conversation_list_, 1);
    host.set_select_callback(conversation_list_, &ChatApp::on_conversation_selected, this);
    host.add_child(rail, rail_title);
    host.add_child(rail, rail_summary_label_);
    host.add_child(rail, conversation_list_);

    const WidgetHandle area = host.create_column(8);
    conversation_title_label_ = host.create_label("No conversation selected", 1);
    conversation_status_label_ = host.create_label("", 3);
    message_scroll_ = host.create_scroll_view();
    message_column_ = host.create_column(10);
    // Messages go into message_column_, which the scroll view wraps so the list can scroll.
    host.add_child(message_scroll_, message_column_);
    message_footer_label_ = host.create_label("", 3);
    host.add_child(area, conversation_title_label_);
    host.add_child(area, conversation_status_label_);
    host.add_child(area, message_scroll_);
    host.add_child(area, message_footer_label_);

    const WidgetHandle split = host.create_split(rail, area, 180, 220, 320);

    const WidgetHandle footer = host.create_row(8);
    const WidgetHandle compose_column = host.create_column(4);
    composer_ = host.create_text_area("Type a message", 5);
    host.set_text_callback(composer_, &ChatApp::on_composer_changed, this);
    const WidgetHandle hint = host.create_label("Enter adds a newline. Use Send to deliver.", 3);
    host.add_child(compose_column, composer_);
    host.add_child(compose_column, hint);
    const WidgetHandle buttons = host.create_column(4);
    const WidgetHandle attach = host.create_button("Attach", 1);
    const WidgetHandle paste = host.create_button("Paste", 2);
    const WidgetHandle send = host.create_button("Send", 0);
    host.set_click_callback(attach, &ChatApp::on_attach_clicked, this);
    host.set_click_callback(paste, &ChatApp::on_paste_clicked, this);
    host.set_click_callback(send, &ChatApp::on_send_clicked, this);
    host.add_child(buttons, attach);
    host.add_child(buttons, paste);
    host.add_child(buttons, send);
    host.add_child(footer, compose_column);
    host.add_child(footer, buttons);

    // The header, the split and the footer become one layout. It is made the panel's root before
    // end_panel_update closes the batch opened above.
    const WidgetHandle root = host.create_header_footer_layout(header, 44, split, footer, 118);
    host.set_panel_root(panel_id_, root);
    // Optional host entries are checked with offers before each call. A host without them gets no
    // drop handling and no context-reset handling.
    if (host.offers(&KelvaneHostTable::set_panel_drop_handler))
        host.set_panel_drop_handler(panel_id_, &ChatApp::on_file_drop, this);
    // The image cards' GL objects go with a lost context; a host that says so
    // has them made again at the next draw (one that does not is caught there).
    if (host.offers(&KelvaneHostTable::set_panel_context_reset_handler))
        host.set_panel_context_reset_handler(panel_id_, &ChatApp::on_context_reset, this);
    host.end_panel_update(panel_id_);
}

// The panel id is ignored: the renderer is told its context is gone whichever panel reported it.
void ChatApp::on_context_reset(int32_t, void* user) {
    if (ChatApp* app = app_of(user)) app->image_renderer_.context_lost();
}

// Opens the user-name dialog unless one the host reports as open already exists; a closed or
// unknown dialog is replaced by a newly created one. The text input is filled with the configured
// name before show_dialog, and Save reads it back through on_username_save_clicked.
void ChatApp::on_edit_username_clicked(void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr || app->host_.raw() == nullptr) return;
    HostApi host = app->host_;
    if (app->username_dialog_id_ >= 0) {
        std::optional<int32_t> open = host.is_dialog_open(app->username_dialog_id_);
        if (open && *open != 0) return;
    }
    app->username_dialog_id_ = host.create_dialog("Edit Username", 320, 120, 0);
    if (app->username_dialog_id_ < 0) return;
    host.clear_dialog(app->username_dialog_id_);
    const WidgetHandle column = host.create_column(10);
    const WidgetHandle note = host.create_label("Visible to other devices on your LAN", 3);
    app->username_input_ = host.create_text_input("Enter username...");
    const WidgetHandle save = host.create_button("Save", 0);
    host.set_click_callback(save, &ChatApp::on_username_save_clicked, app);
    host.add_child(column, note);
    host.add_child(column, app->username_input_);
    host.add_child(column, save);
    host.set_dialog_root(app->username_dialog_id_, column);
    // A zero handle means the input was not created, so no text is set on it.
    if (app->username_input_ != 0) host.set_text(app->username_input_, app->model_.config().username.c_str());
    host.show_dialog(app->username_dialog_id_);
}

// The name is not applied to the config here: after sanitize_username it waits in
// pending_username_. A null app, a missing host table or a missing input leaves everything
// unchanged.
void ChatApp::on_username_save_clicked(void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr || app->host_.raw() == nullptr || app->username_input_ == 0) return;
    char buffer[256] = {};
    // Not read: a failed read leaves the zero-filled buffer, an empty name.
    (void)app->host_.get_text(app->username_input_, buffer, sizeof buffer);
    // Forcing the last byte to zero keeps strlen inside the buffer even if the host filled all 256
    // bytes, so at most 255 bytes of name are taken.
    buffer[sizeof buffer - 1] = '\0';
    app->pending_username_ = sanitize_username(std::string(buffer, std::strlen(buffer)));
}

// The host's row index is used as an index into model_.conversations(), so the list's rows must
// stay in that order. A negative or too-large index is ignored. Only the focus and scroll requests
// are raised here; there is no refresh.
void ChatApp::on_conversation_selected(int32_t index, int32_t, void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr) return;
    if (index < 0 || static_cast<size_t>(index) >= app->model_.conversations().size()) return;
    app->select_conversation(app->model_.conversations()[static_cast<size_t>(index)].id);
    app->focus_composer_requested_ = 1;
    app->scroll_to_end_requested_ = 1;
}

// The host passes only the text, so the cursor is put at the end of the draft: "héllo" is 6 bytes,
// which gives cursor_byte_ 6. composer_mirror_ is set to the same text as the draft. A null text
// gives an empty draft.
void ChatApp::on_composer_changed(const char* text, void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr) return;
    app->draft_ = text != nullptr ? std::string(text) : std::string();
    app->cursor_byte_ = static_cast<int32_t>(app->draft_.size());
    app->composer_mirror_ = app->draft_;
    app->on_composer_activity();
}

void ChatApp::on_attach_clicked(void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr) return;
    app->log_info("attach_file: use drag-and-drop for now");
}

void ChatApp::on_paste_clicked(void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr || app->host_.raw() == nullptr) return;
    app->paste_clipboard(app->host_);
}

// Inserts at the clamped cursor and moves the cursor past the inserted bytes: draft "ab" with
// cursor 1 and clipboard "XY" becomes "aXYb" with cursor 3. An absent or empty clipboard changes
// nothing, but the panel is refreshed either way.
void ChatApp::paste_clipboard(HostApi host) {
    std::optional<std::string> text = host.get_clipboard_text();
    if (text && !text->empty()) {
        // Restored or stored cursors are clamped where they are set; clamp
        // again here so that no cursor can ever split a character or run past the end.
        const int32_t at = clamp_to_utf8_boundary(draft_, cursor_byte_);
        draft_.insert(static_cast<size_t>(at), *text);
        cursor_byte_ = at + static_cast<int32_t>(text->size());
        on_composer_activity();
        focus_composer_requested_ = 1;
    }
    refresh_panel(host);
}

void ChatApp::on_send_clicked(void* user) {
    ChatApp* app = app_of(user);
    if (app == nullptr) return;
    app->send_composed_message(app->host_);
}

// The user data here is a card's click record, not the app, which is why records must stay alive
// while the host may still click their cards. An id of 0 from blob_store_ means the blob is
// unknown. Only a blob in the local or received state is passed to the system's associated
// program, and each failure is logged.
void ChatApp::open_attachment_on_click(void* user) {
    auto* target = static_cast<ClickToOpenTarget*>(user);
    if (target == nullptr || target->app == nullptr) return;
    ChatApp& app = *target->app;
    const BlobRecord record = app.blob_store_.get(target->blob_id);
    if (record.id == 0) {
        app.log_info("click-to-open: blob not found");
        return;
    }
    if (record.status != static_cast<int32_t>(BlobStatus::local) &&
        record.status != static_cast<int32_t>(BlobStatus::received)) {
        app.log_info("click-to-open: blob not available");
        return;
    }
    if (!platform::open_with_associated_program(record.local_path))
        app.log_info("click-to-open failed: " + record.local_path);
}

// Draws the card's preview over the whole canvas, from its origin to the width and height the host
// reports. A missing record, app or info draws nothing.
void ChatApp::draw_image_canvas(const CanvasInfo* info, void* user) {
    auto* target = static_cast<ClickToOpenTarget*>(user);
    if (target == nullptr || target->app == nullptr || info == nullptr) return;
    target->app->image_renderer_.draw_image(target->preview_blob_id, target->preview_path, 0.0f, 0.0f,
                                            static_cast<float>(info->width), static_cast<float>(info->height),
                                            info->width, info->height);
}

// The text is rebuilt only while a panel exists and pane is nonzero; otherwise the last built text
// is returned again. The returned pointer stays valid until the next rebuild replaces
// saved_state_text_.
const char* ChatApp::save_state(KelvaneHost*, int32_t pane) {
    if (panel_id_ >= 0 && pane != 0) saved_state_text_ = build_panel_state_json(model_, draft_, cursor_byte_);
    return saved_state_text_.c_str();
}

// Each key that is present is applied on its own: room goes into the model's config and
// scroll_offset into the model, before the draft is read, so a state without "draft" still
// restores both. The cursor defaults to the draft's end and is clamped to a character boundary. A
// draft whose draft_conversation differs from the selected conversation is parked in
// restored_draft_. A missing or zero owner puts the draft into the composer.
void ChatApp::load_state(KelvaneHost*, int32_t, const char* text) {
    if (text == nullptr || *text == '\0') return;
    std::string room;
    if (state_json_get_string(text, "room", &room)) {
        ChatRuntimeConfig config = model_.config();
        config.room = room;
        model_.set_config(config);
    }
    uint64_t number = 0;
    if (state_json_get_int(text, "scroll_offset", &number)) model_.set_scroll_offset(static_cast<int32_t>(number));
    std::string draft;
    if (!state_json_get_string(text, "draft", &draft)) return;
    int32_t cursor = static_cast<int32_t>(draft.size());
    if (state_json_get_int(text, "cursor_byte", &number)) cursor = static_cast<int32_t>(number);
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
