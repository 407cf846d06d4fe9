/*
 * Answers what the user sees, using the host's panels, its widgets and its window options. It also
 * changes which panel has the focus and which panels and dialogs are open. A focus change notifies
 * the handler of each panel it affects, through host dispatch. Closing a panel drops its focus
 * first.
 */
#include "devhost/screen.h"

#include <algorithm>
#include <cmath>

#include "devhost/host.h"

namespace kelvane::devhost {

std::array<int, 2> Screen::panel_size_for(std::string_view placement, float fraction) const {
    // The fraction is held between 0.05 and 1. With a 1280x720 window, "left" at 0.25 gives
    // 320x720, and a fraction of 0 gives 64x720. Any other placement takes the whole window.
    float f = std::clamp(fraction, 0.05f, 1.0f);
    int w = host_.options().window_width, h = host_.options().window_height;
    if (placement == "left" || placement == "right")
        return {static_cast<int>(std::lround(static_cast<float>(w) * f)), h};
    if (placement == "top" || placement == "bottom")
        return {w, static_cast<int>(std::lround(static_cast<float>(h) * f))};
    return {w, h};
}

const Panel* Screen::panel_of(WidgetHandle handle) const {
    return host_.panels().panel_with_root(host_.widgets().root_of(handle));
}

const Dialog* Screen::dialog_of(WidgetHandle handle) const {
    return host_.panels().dialog_with_root(host_.widgets().root_of(handle));
}

bool Screen::widget_shown(WidgetHandle handle) const {
    const WidgetTree& widgets = host_.widgets();
    const Widget* w = widgets.find(handle);
    if (!w) return false;
    WidgetHandle root = handle;
    // Walks up to the topmost ancestor. Any hidden widget on the way hides this one, and the
    // topmost widget must be the root of an open panel or a shown dialog.
    for (const Widget* at = w; at; at = widgets.find(at->parent)) {
        if (at->visibility != 0) return false;
        root = at->handle;
    }
    return host_.panels().panel_showing(root) || host_.panels().dialog_showing(root);
}

void Screen::set_focused_panel(int32_t id) {
    PanelRegistry& panels = host_.panels();
    int32_t old = panels.focused_panel;
    // A panel taking the focus takes it from the terminal pane too.
    if (id >= 0) panels.focused_terminal_pane = 0;
    if (old == id) return;
    panels.focused_panel = id;
    auto notify = [&](int32_t panel_id, int32_t focused) {
        Panel* panel = panels.panel(panel_id);
        if (!panel || !panel->open || !panel->focus_handler) return;
        // The handler and the owner are copied first because the call may destroy the panel.
        auto handler = panel->focus_handler;
        Plugin* owner = panel->owner;
        host_.dispatch(*owner, "focus handler",
                       [&] { handler.fn(owner->host_object(), panel_id, focused, handler.user); });
    };
    if (old >= 0) notify(old, 0);
    if (id >= 0) notify(id, 1);
}

bool Screen::close_panel(int32_t id) {
    PanelRegistry& panels = host_.panels();
    Panel* panel = panels.panel(id);
    if (!panel || !panel->open) return false;
    // Removing the focus first lets the focus handler run while the panel still counts as open.
    if (panels.focused_panel == id) set_focused_panel(-1);
    // The focus handler may have destroyed the panel.
    if (Panel* still = panels.panel(id)) still->open = false;
    return true;
}

bool Screen::close_dialog(int32_t id) {
    Dialog* d = host_.panels().dialog(id);
    if (!d || !d->open) return false;
    d->open = false;
    return true;
}

}  // namespace kelvane::devhost
