// The per-frame panel refresh: three change signatures decide whether the
// header texts, the conversation rail or the message bubbles are rebuilt.
#include <algorithm>
#include <cstring>

#include "murmel/app/chat_app.h"
#include "murmel/app/message_view.h"

namespace kelvane::plugin::murmel {

namespace {

// Placed between the segments of the header, status and summary lines and between an attachment's
// line and its transfer status.
constexpr const char* kSep = " \xE2\x80\xA2 ";

// Centers a text block and adds it to the column; used for the empty states and for system
// messages.
void add_notice(HostApi host, WidgetHandle column, const std::string& text) {
    const WidgetHandle center = host.create_center_box();
    const WidgetHandle block = host.create_text_block(text.c_str(), 2, 0);
    host.add_child(center, block);
    host.add_child(column, center);
}

// Fits the preview inside 260x180 without enlarging it, then clamps. A 1000x500 preview has s =
// min(0.36, 0.26) = 0.26, giving 260x130. A 100x40 preview keeps scale 1 and is clamped up to
// 120x84. With no preview size the result is 260x84.
void image_canvas_size(const MessageView& view, float& width, float& height) {
    width = 260.0f;
    height = 84.0f;
    if (view.preview_width > 0 && view.preview_height > 0) {
        float s = std::min(180.0f / static_cast<float>(std::max(1, view.preview_height)),
                           260.0f / static_cast<float>(std::max(1, view.preview_width)));
        s = std::min(1.0f, s);
        width = static_cast<float>(view.preview_width) * s;
        height = static_cast<float>(view.preview_height) * s;
    }
    width = std::clamp(width, 120.0f, 260.0f);
    height = std::clamp(height, 84.0f, 180.0f);
}

}  // namespace

// Each part is rebuilt only when its signature differs from the one it was last built with, so an
// unchanged frame costs three string builds and compares; nothing runs before the panel exists.
void ChatApp::refresh_panel(HostApi host) {
    if (host.raw() == nullptr || panel_id_ < 0) return;
    // One buffer serves all three compares; it is moved into a member only when that part changed,
    // then reassigned for the next part.
    std::string signature = build_header_signature(model_);
    if (signature != header_signature_) {
        update_header_texts(host);
        header_signature_ = std::move(signature);
    }
    signature = build_conversation_signature(model_);
    if (signature != conversation_signature_) {
        rebuild_conversation_rows(host);
        conversation_signature_ = std::move(signature);
    }
    signature = build_message_signature(model_);
    if (signature != message_signature_) {
        rebuild_message_list(host);
        message_signature_ = std::move(signature);
    }
    // The composer is written only when draft_ differs from what was last written, so the text in
    // the box is not overwritten every frame.
    if (composer_ != 0) {
        if (composer_mirror_ != draft_) {
            host.set_text(composer_, draft_.c_str());
            composer_mirror_ = draft_;
        }
        // The request is kept until focus_widget succeeds and is retried on later frames.
        if (focus_composer_requested_ != 0 && host.focus_widget(panel_id_, composer_)) focus_composer_requested_ = 0;
    }
}

void ChatApp::update_header_texts(HostApi host) {
    // If any label is missing, no header text is set.
    if (host.raw() == nullptr || header_status_label_ == 0 || conversation_title_label_ == 0 ||
        conversation_status_label_ == 0 || rail_summary_label_ == 0 || message_footer_label_ == 0)
        return;
    const PanelViewModel snap = model_.snapshot();
    const ConversationItem* selected = nullptr;
    for (const ConversationItem& item : snap.items) {
        // All items are scanned; when none matches the selected id, the placeholder texts below
        // stay.
        if (item.id == snap.selected_conversation_id) selected = &item;
    }
    // Room "lobby", user "ann" and 3 unread give "Room: lobby", kSep, "ann", kSep, "3 unread".
    std::string header = "Room: " + snap.room;
    if (!snap.username.empty()) header += kSep + snap.username;
    if (snap.identity_available != 0 && !snap.identity_text.empty()) header += kSep + snap.identity_text;
    if (snap.total_unread > 0) header += kSep + std::to_string(snap.total_unread) + " unread";

    std::string title = "No conversation selected";
    std::string status = "No conversation selected";
    if (selected != nullptr) {
        title = selected->title;
        // Typing wins over Connected, which wins over Discovered, then Offline.
        status = selected->typing != 0           ? "Typing..."
                 : selected->peer_connected != 0 ? "Connected"
                 : selected->peer_known != 0     ? "Discovered"
                                                 : "Offline";
        if (selected->unread_count != 0) status += kSep + std::to_string(selected->unread_count) + " unread";
    }
    std::string summary = std::to_string(snap.items.size()) + " conversations";
    if (!snap.identity_text.empty()) summary += kSep + snap.identity_text;

    host.set_text(header_status_label_, header.c_str());
    host.set_text(conversation_title_label_, title.c_str());
    host.set_text(conversation_status_label_, status.c_str());
    host.set_text(rail_summary_label_, summary.c_str());
    host.set_text(message_footer_label_, snap.typing_text.c_str());
}

void ChatApp::rebuild_conversation_rows(HostApi host) {
    if (host.raw() == nullptr || conversation_list_ == 0) return;
    const PanelViewModel snap = model_.snapshot();
    // The row structs hold only c_str pointers into these strings. Reserving every vector up front
    // stops push_back from reallocating and moving earlier strings, so the pointers stay valid
    // until set_list_rows has read them.
    std::vector<std::string> texts;
    std::vector<std::string> details;
    std::vector<std::string> metas;
    std::vector<std::string> badges;
    texts.reserve(snap.items.size());
    details.reserve(snap.items.size());
    metas.reserve(snap.items.size());
    badges.reserve(snap.items.size());
    std::vector<ListRow> rows;
    int32_t selected_row = -1;
    for (const ConversationItem& item : snap.items) {
        texts.push_back(std::to_string(item.id));
        details.push_back(item.title);
        // Typing first, then the last preview, then Connected, else "No messages yet".
        metas.push_back(item.typing != 0             ? std::string("Typing...")
                        : !item.last_preview.empty() ? item.last_preview
                        : item.peer_connected != 0   ? std::string("Connected")
                                                     : std::string("No messages yet"));
        // An empty badge is pushed even with no unread, so each item has its own string; the row
        // then gets a null badge.
        badges.push_back(item.unread_count != 0 ? std::to_string(item.unread_count) : std::string());
        ListRow row{};
        row.text = texts.back().c_str();
        row.detail = details.back().c_str();
        row.meta = metas.back().c_str();
        row.badge = item.unread_count != 0 ? badges.back().c_str() : nullptr;
        row.image = 0;
        row.flags = 1;
        // The row index of the selected conversation, taken before the row is appended.
        if (item.id == snap.selected_conversation_id) selected_row = static_cast<int32_t>(rows.size());
        rows.push_back(row);
    }
    // An empty rail passes null with a count of 0.
    host.set_list_rows(conversation_list_, rows.empty() ? nullptr : rows.data(), static_cast<int32_t>(rows.size()));
    // Without a selected row the list's selection is left as the host has it.
    if (selected_row >= 0) host.set_list_selection(conversation_list_, selected_row);
}

void ChatApp::rebuild_message_list(HostApi host) {
    if (host.raw() == nullptr || message_column_ == 0) return;
    // Every widget change between begin and end is one panel update.
    host.begin_panel_update(panel_id_);
    // The old cards go with their widgets; without clear_children the host
    // keeps them, so their records must stay alive.
    release_click_targets(host.clear_children(message_column_));
    const uint64_t selected = model_.selected_conversation_id();
    // The notice shows when nothing is selected or when the selected id has no conversation.
    if (selected == 0 || model_.selected_conversation() == nullptr) {
        add_notice(host, message_column_, "Choose a conversation from the split rail to start chatting.");
    } else {
        if (model_.messages().empty()) add_notice(host, message_column_, "No messages yet.");
        for (const MessageView& view : model_.messages()) {
            if (view.role == kRoleSystem) {
                add_notice(host, message_column_, view.text);
                continue;
            }
            const bool own = view.role == kRoleOwn;
            // Own and peer bubbles get mirrored margins of 8 and 120, so they lean to opposite
            // sides.
            const WidgetHandle margin =
                own ? host.create_margin_box(0, 8, 0, 120) : host.create_margin_box(0, 120, 0, 8);
            const WidgetHandle frame = host.create_frame(10, 8, 0);
            const WidgetHandle column = host.create_column(6);
            const std::string meta = message_meta_text(view);
            if (!meta.empty()) host.add_child(column, host.create_label(meta.c_str(), 3));
            const bool has_attachment = view.attachment_kind != kAttachmentNone;
            // The text block is skipped when it is only the attachment name copied in by
            // make_message_view.
            if (!view.text.empty() && !(has_attachment && view.text == view.attachment_name))
                host.add_child(column, host.create_text_block(view.text.c_str(), 2, 0));
            if (has_attachment) {
                const std::string status = transfer_status_text(view);
                const std::string line = attachment_label(view);
                const bool image = view.attachment_kind == kAttachmentImage || view.attachment_kind == kAttachmentGif;
                // A clickable image card needs a ready preview with a path; any other attachment
                // becomes one line of text.
                if (image && view.preview_state == kPreviewReady && !view.preview_path.empty()) {
                    // click_targets_ owns the target; both callbacks get its raw pointer, which
                    // stays valid until the next rebuild hands the old widgets to
                    // release_click_targets.
                    auto target = std::make_unique<ClickToOpenTarget>();
                    target->app = this;
                    target->blob_id = view.blob_id;
                    target->preview_blob_id = view.preview_blob_id;
                    target->preview_path = view.preview_path;
                    ClickToOpenTarget* user = target.get();
                    click_targets_.push_back(std::move(target));
                    const WidgetHandle clickable = host.create_clickable_box();
                    host.set_click_callback(clickable, &ChatApp::open_attachment_on_click, user);
                    const WidgetHandle card = host.create_frame(8, 8, 0);
                    const WidgetHandle card_column = host.create_column(6);
                    float width = 0;
                    float height = 0;
                    image_canvas_size(view, width, height);
                    const WidgetHandle canvas = host.create_canvas(width, height);
                    host.set_draw_callback(canvas, &ChatApp::draw_image_canvas, user);
                    host.add_child(card_column, canvas);
                    if (!line.empty()) host.add_child(card_column, host.create_text_block(line.c_str(), 3, 2));
                    if (!status.empty()) host.add_child(card_column, host.create_label(status.c_str(), 3));
                    host.add_child(card, card_column);
                    host.add_child(clickable, card);
                    host.add_child(column, clickable);
                } else {
                    std::string text = !line.empty() ? line : view.attachment_name;
                    // The label and status are joined by kSep; with no label or name, only the
                    // status is shown.
                    if (!status.empty()) text = text.empty() ? status : text + kSep + status;
                    host.add_child(column, host.create_text_block(text.c_str(), 2, 0));
                }
            }
            host.add_child(frame, column);
            host.add_child(margin, frame);
            host.add_child(message_column_, margin);
        }
    }
    host.end_panel_update(panel_id_);
    // The request is cleared only once a scroll widget exists; without one, it waits for a later
    // rebuild.
    if (scroll_to_end_requested_ != 0 && message_scroll_ != 0) {
        host.scroll_to_end(message_scroll_);
        scroll_to_end_requested_ = 0;
    }
}

}  // namespace kelvane::plugin::murmel
