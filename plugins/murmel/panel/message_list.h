#pragma once
// The message area's bubbles, kept in step with the selected conversation's
// messages. A new message adds its bubble; a message whose delivery, transfer
// or preview moved gets its bubble's texts written again (its contents made
// again only when its parts changed); messages the model let go at the front
// leave an empty, hidden shell. Only another conversation, a list that does
// not continue the one shown, or as many shells as the model keeps messages
// rebuild the whole area, so a long chat costs widgets in proportion to its
// messages, not to their square.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "murmel/panel/message_bubble_view.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/host_panel.h"
#include "plugin_support/panel/widget_writer.h"

namespace kelvane::plugin::murmel {

// What an image card's click and canvas do.
struct ImageCardActions {
    std::function<void(uint64_t blob_id)> open;
    std::function<void(const ImageCardView& card, const CanvasInfo& canvas)> draw;
};

class MessageList {
public:
    // `panel` is only kept: the list may be made before it.
    MessageList(const Logger& log, HostPanel& panel, ImageCardActions actions);
    ~MessageList();
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    // The scroll view and the column in it that holds the bubbles.
    void place(WidgetHandle scroll, WidgetHandle column);

    // Brings the bubbles in step with `input`; true when anything was written.
    bool show(const MessageListInput& input);
    void scroll_to_end() const;

    size_t bubble_count() const { return bubbles_.size(); }
    size_t hidden_shells() const { return hidden_; }

private:
    struct Bubble {
        uint64_t message_id = 0;
        BubbleState state;
        BubbleShape shape;
        WidgetHandle outer = kNoWidget;   // what the message column holds
        WidgetHandle column = kNoWidget;  // a bubble's own column; none for a notice
        WidgetHandle meta = kNoWidget;
        WidgetHandle file_line = kNoWidget;
        WidgetHandle caption = kNoWidget;
        WidgetHandle status = kNoWidget;
        std::unique_ptr<CallbackTable> card_callbacks;
    };

    bool shows_notice_for(const MessageListInput& input) const;
    // How many bubbles at the front `input` let go, when it continues what is shown.
    std::optional<size_t> continues(const MessageListInput& input) const;
    // The kept bubbles whose message moved since they were written.
    std::vector<size_t> moved(const MessageListInput& input, size_t dropped) const;

    void rebuild(const MessageListInput& input);
    void hide_front(size_t count);
    void update(Bubble& bubble, const MessageView& message);
    void append(const MessageView& message);
    WidgetHandle add_notice(const std::string& text);
    void fill(Bubble& bubble, const BubbleView& view);
    void add_card(Bubble& bubble, const ImageCardView& card);
    void write_texts(const Bubble& bubble, const BubbleView& view);
    // Removes what the widget holds; the bubble's texts and card go with it.
    void empty(Bubble& bubble, WidgetHandle holder);
    void drop_callbacks(std::unique_ptr<CallbackTable> callbacks, bool widgets_gone);

    Logger log_;
    HostPanel& panel_;
    ImageCardActions actions_;
    WidgetWriter writer_;
    WidgetHandle scroll_ = kNoWidget;
    WidgetHandle column_ = kNoWidget;
    bool built_ = false;
    bool conversation_selected_ = false;
    uint64_t conversation_id_ = 0;
    bool cleared_ = false;
    std::deque<Bubble> bubbles_;
    size_t hidden_ = 0;
    // Card callbacks of widgets a host without clear_children still has.
    std::vector<std::unique_ptr<CallbackTable>> retired_;
};

}  // namespace kelvane::plugin::murmel
