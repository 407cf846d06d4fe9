/*
 * Keeps the message area's widgets in step with the model and rebuilds as little as it can. show
 * tries to read the new input as the old one with messages dropped from the front and new ones
 * appended. If that works, it hides the dropped bubbles, rewrites the changed ones and appends the
 * rest; any other change clears the column and builds it again. Each bubble keeps its message id,
 * last state and shape for these comparisons. Each card has its own callback table, destroyed with
 * its widgets or else retired for the list's life.
 */
#include "murmel/panel/message_list.h"

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::murmel {
namespace {

// Widget values of the message area.
constexpr float kBubbleSpacing = 6.0f;
constexpr float kBubblePaddingX = 10.0f;
constexpr float kBubblePaddingY = 8.0f;
constexpr float kCardPadding = 8.0f;
constexpr float kNearMargin = 8.0f;   // an own bubble's right, a peer's left
constexpr float kFarMargin = 120.0f;  // the other side
constexpr int32_t kBodyStyle = 2;
constexpr int32_t kWrapMode = 0;
constexpr int32_t kCaptionMode = 2;

// Shells left by dropped bubbles before the whole area is made again.
constexpr size_t kMaxHiddenShells = kMaxMessageViews;

}  // namespace

MessageList::MessageList(const Logger& log, HostPanel& panel, ImageCardActions actions)
    : log_(log), panel_(panel), actions_(std::move(actions)), writer_(log.host()) {}

MessageList::~MessageList() = default;

void MessageList::place(WidgetHandle scroll, WidgetHandle column) {
    scroll_ = scroll;
    column_ = column;
}

void MessageList::scroll_to_end() const {
    if (scroll_ != kNoWidget) panel_.host().scroll_to_end(scroll_);
}

bool MessageList::shows_notice_for(const MessageListInput& input) const {
    // True only when the area already shows the notice for this same input: built, no bubbles, no
    // messages, and the same selection, id and cleared flag.
    return built_ && bubbles_.empty() && input.messages.empty() &&
           input.conversation_selected == conversation_selected_ && input.conversation_id == conversation_id_ &&
           input.cleared == cleared_;
}

std::optional<size_t> MessageList::continues(const MessageListInput& input) const {
    // Returning none means rebuild: before the first build, with no selection on either side, for
    // another conversation, or when either side is empty.
    if (!built_ || !input.conversation_selected || !conversation_selected_) return std::nullopt;
    if (input.conversation_id != conversation_id_ || bubbles_.empty() || input.messages.empty()) return std::nullopt;
    size_t dropped = 0;
    while (dropped < bubbles_.size() && bubbles_[dropped].message_id != input.messages.front().id) ++dropped;
    // Not found means the history was replaced, not trimmed. Too many hidden shells also forces a
    // rebuild, which clears them.
    if (dropped == bubbles_.size() || hidden_ + dropped > kMaxHiddenShells) return std::nullopt;
    const size_t kept = bubbles_.size() - dropped;
    // Every kept bubble must still be in the input, in the same order: bubbles [1,2,3,4] with
    // input [3] keep 2 > 1, so the list rebuilds.
    if (kept > input.messages.size()) return std::nullopt;
    for (size_t i = 0; i < kept; ++i) {
        if (bubbles_[dropped + i].message_id != input.messages[i].id) return std::nullopt;
    }
    return dropped;
}

std::vector<size_t> MessageList::moved(const MessageListInput& input, size_t dropped) const {
    std::vector<size_t> indices;
    for (size_t i = dropped; i < bubbles_.size(); ++i) {
        // These are input indices; they match bubble indices only once hide_front has popped the
        // dropped bubbles.
        if (bubbles_[i].state != bubble_state(input.messages[i - dropped])) indices.push_back(i - dropped);
    }
    return indices;
}

bool MessageList::show(const MessageListInput& input) {
    // False means nothing on screen changed.
    if (column_ == kNoWidget || shows_notice_for(input)) return false;
    const std::optional<size_t> dropped = continues(input);
    if (!dropped) {
        rebuild(input);
        return true;
    }
    const std::vector<size_t> changed = moved(input, *dropped);
    const size_t kept = bubbles_.size() - *dropped;
    // Same ids, same states and nothing new: no host call at all.
    if (*dropped == 0 && changed.empty() && kept == input.messages.size()) return false;
    PanelUpdate batch = panel_.update();
    hide_front(*dropped);
    // This must follow hide_front, because the changed indices count from the new front.
    for (size_t index : changed) update(bubbles_[index], input.messages[index]);
    for (size_t i = kept; i < input.messages.size(); ++i) append(input.messages[i]);
    return true;
}

void MessageList::rebuild(const MessageListInput& input) {
    PanelUpdate batch = panel_.update();
    const bool cleared = panel_.host().clear_children(column_);
    // If the host cleared the column, each table is destroyed here; otherwise it is retired so its
    // widgets' callbacks stay valid.
    for (Bubble& bubble : bubbles_) drop_callbacks(std::move(bubble.card_callbacks), cleared);
    bubbles_.clear();
    // Every text widget went with the column, so the writer's records go too.
    writer_.forget_all();
    hidden_ = 0;
    built_ = true;
    conversation_selected_ = input.conversation_selected;
    conversation_id_ = input.conversation_id;
    cleared_ = input.cleared;
    // A notice comes only with no selection or no messages, so it never sits beside bubbles.
    if (std::optional<std::string> notice = message_area_notice(input)) add_notice(*notice);
    if (!input.conversation_selected) return;
    for (const MessageView& message : input.messages) append(message);
}

void MessageList::hide_front(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Bubble& bubble = bubbles_.front();
        // The host removes no single child: the bubble's widgets go, an empty
        // hidden shell stays until the next rebuild.
        panel_.host().set_visibility(bubble.outer, kWidgetHidden);
        // Clearing the outer box also drops the bubble's texts from the writer and gives up its
        // card callbacks.
        empty(bubble, bubble.outer);
        bubbles_.pop_front();
        ++hidden_;
    }
}

void MessageList::update(Bubble& bubble, const MessageView& message) {
    // The state is stored first, so the next show compares against it whichever path this takes.
    bubble.state = bubble_state(message);
    const BubbleView view = make_bubble_view(message);
    const BubbleShape shape = shape_of(view);
    // A notice has no column and only gets its texts rewritten; the same shape means the same
    // widgets.
    if (shape == bubble.shape || bubble.column == kNoWidget) {
        write_texts(bubble, view);
        return;
    }
    empty(bubble, bubble.column);
    bubble.shape = shape;
    fill(bubble, view);
}

void MessageList::append(const MessageView& message) {
    const HostApi& host = panel_.host();
    const BubbleView view = make_bubble_view(message);
    Bubble bubble;
    bubble.message_id = message.id;
    bubble.state = bubble_state(message);
    bubble.shape = shape_of(view);
    if (view.kind == BubbleKind::notice) {
        bubble.outer = add_notice(view.body);
        bubbles_.push_back(std::move(bubble));
        return;
    }
    const bool own = view.kind == BubbleKind::own;
    // Own bubbles get the small margin on their right and the wide one on their left; peers get
    // the opposite.
    bubble.outer = own ? host.create_margin_box(0, kNearMargin, 0, kFarMargin)
                       : host.create_margin_box(0, kFarMargin, 0, kNearMargin);
    const WidgetHandle frame = host.create_frame(kBubblePaddingX, kBubblePaddingY, 0);
    bubble.column = host.create_column(kBubbleSpacing);
    fill(bubble, view);
    host.add_child(frame, bubble.column);
    host.add_child(bubble.outer, frame);
    host.add_child(column_, bubble.outer);
    bubbles_.push_back(std::move(bubble));
}

WidgetHandle MessageList::add_notice(const std::string& text) {
    const HostApi& host = panel_.host();
    const WidgetHandle center = host.create_center_box();
    host.add_child(center, host.create_text_block(text.c_str(), kBodyStyle, kWrapMode));
    host.add_child(column_, center);
    return center;
}

void MessageList::fill(Bubble& bubble, const BubbleView& view) {
    const HostApi& host = panel_.host();
    if (!view.meta.empty()) {
        bubble.meta = host.create_label(view.meta.c_str(), styles::kLabelMuted);
        // Texts that may change are recorded in the writer; the body is not, since a message's
        // text never changes.
        writer_.shows_text(bubble.meta, view.meta);
        host.add_child(bubble.column, bubble.meta);
    }
    if (!view.body.empty())
        host.add_child(bubble.column, host.create_text_block(view.body.c_str(), kBodyStyle, kWrapMode));
    if (view.card) {
        add_card(bubble, *view.card);
    } else if (view.file_line) {
        bubble.file_line = host.create_text_block(view.file_line->c_str(), kBodyStyle, kWrapMode);
        writer_.shows_text(bubble.file_line, *view.file_line);
        host.add_child(bubble.column, bubble.file_line);
    }
}

void MessageList::add_card(Bubble& bubble, const ImageCardView& card) {
    const HostApi& host = panel_.host();
    // A table per card lets one card's callbacks be dropped without touching the others.
    bubble.card_callbacks = std::make_unique<CallbackTable>(host, log_);
    CallbackTable& callbacks = *bubble.card_callbacks;
    const WidgetHandle clickable = host.create_clickable_box();
    // The callbacks copy the action and the blob id or the card rather than holding the Bubble,
    // which is moved into bubbles_ afterwards.
    callbacks.on_click(clickable, [open = actions_.open, blob = card.blob_id] { open(blob); });
    const WidgetHandle frame = host.create_frame(kCardPadding, kCardPadding, 0);
    const WidgetHandle column = host.create_column(kBubbleSpacing);
    const WidgetHandle canvas = host.create_canvas(card.width, card.height);
    callbacks.on_draw(canvas, [draw = actions_.draw, card](const CanvasInfo& info) { draw(card, info); });
    host.add_child(column, canvas);
    if (!card.caption.empty()) {
        bubble.caption = host.create_text_block(card.caption.c_str(), styles::kLabelMuted, kCaptionMode);
        writer_.shows_text(bubble.caption, card.caption);
        host.add_child(column, bubble.caption);
    }
    if (!card.status.empty()) {
        bubble.status = host.create_label(card.status.c_str(), styles::kLabelMuted);
        writer_.shows_text(bubble.status, card.status);
        host.add_child(column, bubble.status);
    }
    host.add_child(frame, column);
    host.add_child(clickable, frame);
    host.add_child(bubble.column, clickable);
}

void MessageList::write_texts(const Bubble& bubble, const BubbleView& view) {
    // Only texts are written here; the shape check guarantees that each handle exists exactly when
    // its text is present.
    writer_.text(bubble.meta, view.meta);
    if (view.file_line) writer_.text(bubble.file_line, *view.file_line);
    if (!view.card) return;
    writer_.text(bubble.caption, view.card->caption);
    writer_.text(bubble.status, view.card->status);
}

void MessageList::empty(Bubble& bubble, WidgetHandle holder) {
    const bool cleared = panel_.host().clear_children(holder);
    for (WidgetHandle text : {bubble.meta, bubble.file_line, bubble.caption, bubble.status}) writer_.forget(text);
    bubble.meta = bubble.file_line = bubble.caption = bubble.status = kNoWidget;
    // Card tables are given up only after the host was asked to remove their widgets.
    drop_callbacks(std::move(bubble.card_callbacks), cleared);
}

void MessageList::drop_callbacks(std::unique_ptr<CallbackTable> callbacks, bool widgets_gone) {
    // A card the host still has keeps its callbacks: they must outlive its widgets.
    if (callbacks && !widgets_gone) retired_.push_back(std::move(callbacks));
}

}  // namespace kelvane::plugin::murmel
