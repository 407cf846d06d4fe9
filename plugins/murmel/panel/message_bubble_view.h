#pragma once
// What one message looks like in the message area, worked out from its view
// without a host: a centred notice, or a bubble with a meta line, a body and
// an image card or a file line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "murmel/app/chat_model.h"

namespace kelvane::plugin::murmel {

enum class BubbleKind : uint8_t { notice, own, peer };

// An image whose preview is ready: drawn on a canvas, opened on a click.
struct ImageCardView {
    float width = 0.0f;
    float height = 0.0f;
    uint64_t blob_id = 0;          // what a click opens
    uint64_t preview_blob_id = 0;  // what the canvas draws
    std::string preview_path;
    std::string caption;  // the attachment line; empty: none
    std::string status;   // the transfer status; empty: none
    bool operator==(const ImageCardView&) const = default;
};

struct BubbleView {
    BubbleKind kind = BubbleKind::notice;
    std::string meta;  // empty: no meta line
    std::string body;  // a notice's text, or a message's; empty: none
    std::optional<ImageCardView> card;
    std::optional<std::string> file_line;  // an attachment without a card; shown even when empty
    bool operator==(const BubbleView&) const = default;
};

// What of a message may still change once it is shown: how far its delivery
// and its transfer got, and its preview. Everything else is fixed by its id.
struct BubbleState {
    int32_t delivery_state = 0;
    int32_t transfer_state = 0;
    std::string transfer_note;
    long progress_percent = 0;
    int32_t preview_state = 0;
    uint64_t preview_blob_id = 0;
    int32_t preview_width = 0;
    int32_t preview_height = 0;
    std::string preview_path;
    bool operator==(const BubbleState&) const = default;
};

// What the message area is given: the selected conversation and its views
// (the model's own, not copied).
struct MessageListInput {
    bool conversation_selected = false;
    uint64_t conversation_id = 0;
    std::span<const MessageView> messages;
    // The person cleared the view: the conversation's history is kept.
    bool cleared = false;
};

BubbleView make_bubble_view(const MessageView& view);
BubbleState bubble_state(const MessageView& view);

// The widgets a bubble is made of: two views of one shape differ in texts
// alone, which the bubble's widgets can be told.
struct BubbleShape {
    BubbleKind kind = BubbleKind::notice;
    bool meta = false;
    bool body = false;  // a message's text never changes: its presence is its shape
    bool file_line = false;
    bool card = false;
    bool caption = false;
    bool status = false;
    ImageCardView card_source;  // the card's canvas and blobs, without its texts
    bool operator==(const BubbleShape&) const = default;
};
BubbleShape shape_of(const BubbleView& view);

// The canvas an image card gets: the preview's size, never grown, within
// 120-260 by 84-180 (260 x 84 when its size is unknown).
struct CanvasSize {
    float width = 0.0f;
    float height = 0.0f;
};
CanvasSize image_canvas_size(int32_t preview_width, int32_t preview_height);

// The notice shown instead of any message: none selected, or none there.
std::optional<std::string> message_area_notice(const MessageListInput& input);

}  // namespace kelvane::plugin::murmel
