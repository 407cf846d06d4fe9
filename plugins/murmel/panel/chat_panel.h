#pragma once
// murmel's docked chat panel: a header with the title, the status line and an
// Edit button; a split with the conversation rail and the message area; the
// composer as footer. It shows a ChatPanelView and hands what the user does to
// the actions it was made with; its image cards are drawn by the renderer it
// was given.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "murmel/panel/chat_panel_view.h"
#include "murmel/panel/composer.h"
#include "murmel/panel/image_renderer.h"
#include "murmel/panel/message_list.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/host_panel.h"

namespace kelvane::plugin::murmel {

struct ChatPanelActions {
    std::function<void()> edit_username;
    // A row of the rail, by index (the model's order).
    std::function<void(int32_t row)> conversation_chosen;
    std::function<void(std::span<const char* const> paths)> files_dropped;
    std::function<void(uint64_t blob_id)> open_attachment;
    ComposerActions composer;
};

class ChatPanel {
public:
    // Creates and builds the panel; created() is false when the host refused it.
    ChatPanel(const Logger& log, ChatPanelActions actions, ImageRenderer& renderer);
    ChatPanel(const ChatPanel&) = delete;
    ChatPanel& operator=(const ChatPanel&) = delete;

    bool created() const { return panel_.created(); }
    int32_t id() const { return panel_.id(); }
    // The host closed it, or keeps it on screen without our say: it is never
    // destroyed from here.
    void closed_by_host() { panel_.closed_by_host(); }

    // Writes what changed since the last view.
    void show(const ChatPanelView& view);
    // Writes the composer's text alone (right after a send emptied it).
    void show_draft(std::string_view draft) { composer_.show(draft); }

    // Asked for the next show: the composer's focus; the message area scrolled
    // to its end once its bubbles next change.
    void ask_focus() { focus_asked_ = true; }
    void ask_scroll_to_end() { scroll_asked_ = true; }

    const MessageList& messages() const { return messages_; }

private:
    void build();
    WidgetHandle build_header();
    WidgetHandle build_rail();
    WidgetHandle build_message_area();
    void show_header(const ChatHeaderView& header);
    void show_conversations(const ConversationRowsView& conversations);

    ChatPanelActions actions_;
    ImageRenderer& renderer_;
    // Declared before the host panel so that its cards' callbacks go after the
    // host panel (and with it every card) is gone.
    MessageList messages_;
    HostPanel panel_;
    Composer composer_;
    WidgetHandle status_line_ = kNoWidget;
    WidgetHandle summary_ = kNoWidget;
    WidgetHandle conversation_list_ = kNoWidget;
    WidgetHandle title_ = kNoWidget;
    WidgetHandle conversation_status_ = kNoWidget;
    WidgetHandle typing_line_ = kNoWidget;
    bool focus_asked_ = false;
    bool scroll_asked_ = false;
};

}  // namespace kelvane::plugin::murmel
