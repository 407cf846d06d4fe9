/*
 * Maps one MessageView to three things: its bubble's texts with a card or a file line, the state
 * that may still change, and the shape, meaning which widgets the bubble needs. The message list
 * rebuilds a bubble's widgets only when its shape differs and otherwise rewrites the texts. So
 * anything left out of BubbleShape must be a text that can be rewritten in place.
 */
#include "murmel/panel/message_bubble_view.h"

#include <algorithm>

#include "murmel/panel/message_texts.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr float kCanvasMinWidth = 120.0f;
constexpr float kCanvasMaxWidth = 260.0f;
constexpr float kCanvasMinHeight = 84.0f;
constexpr float kCanvasMaxHeight = 180.0f;

bool shows_card(const MessageView& view) {
    // A card needs an image or GIF whose preview is ready and has a path; any other attachment
    // gets a file line.
    const bool image = view.attachment_kind == kAttachmentImage || view.attachment_kind == kAttachmentGif;
    return image && view.preview_state == kPreviewReady && !view.preview_path.empty();
}

ImageCardView card_of(const MessageView& view, std::string caption, std::string status) {
    const CanvasSize size = image_canvas_size(view.preview_width, view.preview_height);
    return ImageCardView{size.width,        size.height,        view.blob_id,     view.preview_blob_id,
                         view.preview_path, std::move(caption), std::move(status)};
}

// The file line: the attachment line, else the name, with the status after it.
std::string file_line_of(const MessageView& view, const std::string& line, const std::string& status) {
    // With no label, name "a.png" and status "50%" give "a.png", separator, "50%"; with all three
    // empty the line is empty but still shown.
    std::string text = !line.empty() ? line : view.attachment_name;
    if (status.empty()) return text;
    return text.empty() ? status : text + kTextSeparator + status;
}

}  // namespace

BubbleView make_bubble_view(const MessageView& view) {
    BubbleView bubble;
    // A system message becomes a notice with its text alone: no meta, card or file line.
    if (view.role == kRoleSystem) {
        bubble.body = view.text;
        return bubble;
    }
    bubble.kind = view.role == kRoleOwn ? BubbleKind::own : BubbleKind::peer;
    bubble.meta = message_meta_text(view);
    const bool has_attachment = view.attachment_kind != kAttachmentNone;
    // A file's message that says only its name shows the name once, in the file line.
    if (!(has_attachment && view.text == view.attachment_name)) bubble.body = view.text;
    if (!has_attachment) return bubble;
    std::string status = transfer_status_text(view);
    std::string line = attachment_label(view);
    if (shows_card(view)) bubble.card = card_of(view, std::move(line), std::move(status));
    else bubble.file_line = file_line_of(view, line, status);
    return bubble;
}

BubbleState bubble_state(const MessageView& view) {
    return BubbleState{
        view.delivery_state, view.transfer_state,  view.transfer_note, progress_percent(view.transfer_progress),
        view.preview_state,  view.preview_blob_id, view.preview_width, view.preview_height,
        view.preview_path};
}

BubbleShape shape_of(const BubbleView& view) {
    BubbleShape shape;
    shape.kind = view.kind;
    shape.meta = !view.meta.empty();
    shape.body = !view.body.empty();
    shape.file_line = view.file_line.has_value();
    if (!view.card) return shape;
    shape.card = true;
    shape.caption = !view.card->caption.empty();
    shape.status = !view.card->status.empty();
    // The card is compared without its texts, so a caption or status that only changes its words
    // keeps the shape. One that appears or goes changes it through the two flags.
    shape.card_source = *view.card;
    shape.card_source.caption.clear();
    shape.card_source.status.clear();
    return shape;
}

CanvasSize image_canvas_size(int32_t preview_width, int32_t preview_height) {
    CanvasSize size{kCanvasMaxWidth, kCanvasMinHeight};
    if (preview_width > 0 && preview_height > 0) {
        // A preview is never grown.
        const float scale = std::min({1.0f, kCanvasMaxHeight / static_cast<float>(preview_height),
                                      kCanvasMaxWidth / static_cast<float>(preview_width)});
        size.width = static_cast<float>(preview_width) * scale;
        size.height = static_cast<float>(preview_height) * scale;
    }
    // The clamp comes after scaling and keeps no aspect ratio: a 50 × 50 preview stays unscaled,
    // then its canvas is raised to 120 × 84.
    size.width = std::clamp(size.width, kCanvasMinWidth, kCanvasMaxWidth);
    size.height = std::clamp(size.height, kCanvasMinHeight, kCanvasMaxHeight);
    return size;
}

std::optional<std::string> message_area_notice(const MessageListInput& input) {
    // The selection is checked first, so an area with nothing selected never shows the empty or
    // cleared notice.
    if (!input.conversation_selected) return "Choose a conversation from the split rail to start chatting.";
    if (input.messages.empty()) {
        // An emptied view is no empty conversation.
        if (input.cleared)
            return "Cleared from view; the history is kept. To see it again, choose another conversation, then this "
                   "one again.";
        return "No messages yet.";
    }
    return std::nullopt;
}

}  // namespace kelvane::plugin::murmel
