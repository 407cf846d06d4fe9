#pragma once
// The chat panel in the host: opening, focusing, toggling and closing it,
// forgetting one the user closed, showing it the view of the moment, and
// what the other parts ask of its next show (the composer's focus,
// the message list scrolled to its end). Owns the panel, the panels a host
// may still show without our say, and the renderer their image cards draw
// with. What the panel's widgets do is the actions it was made with; what it
// shows is what the view source gives.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "murmel/panel/chat_panel.h"
#include "murmel/panel/image_renderer.h"
#include "murmel/plugin/chat_shared.h"

namespace kelvane::plugin::murmel {

class PanelBinding {
public:
    using ViewSource = std::function<ChatPanelView()>;

    PanelBinding(ChatShared& shared, ChatPanelActions actions, ViewSource view)
        : shared_(shared), actions_(std::move(actions)), view_(std::move(view)) {}
    PanelBinding(const PanelBinding&) = delete;
    PanelBinding& operator=(const PanelBinding&) = delete;

    // Opens the panel, or focuses the open one.
    void open();
    void toggle();
    // Opens it when closed; then the composer's focus.
    void focus_composer();
    // Per frame, before the view is shown: a panel the user closed is
    // forgotten; whether one is open.
    bool still_open();
    // At shut-down: the renderer's GL objects go, and the panel.
    void shut_down();

    // For the panel's next show, when one is open.
    void ask(bool focus, bool scroll);
    void refresh();
    // The composer's text alone, at once.
    void show_draft(std::string_view draft);

    bool is_open() const { return panel_ != nullptr; }
    int32_t id() const { return panel_ ? panel_->id() : -1; }
    const ChatPanel* panel() const { return panel_.get(); }
    ImageRenderer& renderer() { return image_renderer_; }

private:
    void make();
    void close();
    void retire();
    void forget_closed();

    ChatShared& shared_;
    ChatPanelActions actions_;
    ViewSource view_;
    // Lives as long as the binding: the panels' cards draw with it.
    ImageRenderer image_renderer_;
    std::unique_ptr<ChatPanel> panel_;
    // Panels a host without is_panel_open or destroy_panel may still show:
    // their cards and buttons keep working until the object goes.
    std::vector<std::unique_ptr<ChatPanel>> retired_panels_;
};

}  // namespace kelvane::plugin::murmel
