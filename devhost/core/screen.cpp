/*
 * Answers what the user sees and does with plug-in panels and dialogs. It reads the widget tree
 * and writes the panel registry's open flags and focus. Focus changes call the owning plug-ins'
 * focus handlers through PluginCalls, so a handler may change the registry while it runs.
 */
#include "devhost/core/screen.h"

#include <algorithm>
#include <cmath>

#include "devhost/base/plugin.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

std::array<int, 2> Screen::panel_size_for(std::string_view placement, float fraction) const {
    // The fraction is held to [0.05, 1]. For example, in a 1000x600 window "left" at 0.3 gives
    // 300x600; an unknown placement gets the whole window.
    float f = std::clamp(fraction, 0.05f, 1.0f);
    const int w = window_[0], h = window_[1];
    if (placement == "left" || placement == "right")
        return {static_cast<int>(std::lround(static_cast<float>(w) * f)), h};
    if (placement == "top" || placement == "bottom")
        return {w, static_cast<int>(std::lround(static_cast<float>(h) * f))};
    return {w, h};
}

const Panel* Screen::panel_of(WidgetHandle handle) const {
    return panels_.panel_with_root(widgets_.root_of(handle));
}

const Dialog* Screen::dialog_of(WidgetHandle handle) const {
    return panels_.dialog_with_root(widgets_.root_of(handle));
}

bool Screen::widget_shown(WidgetHandle handle) const {
    const Widget* w = widgets_.find(handle);
    if (!w) return false;
    WidgetHandle root = handle;
    // Climbs to the topmost ancestor. Any widget with nonzero visibility on the way hides it, and
    // that topmost widget must be the root of a showing panel or dialog.
    for (const Widget* at = w; at; at = widgets_.find(at->parent)) {
        if (at->visibility != 0) return false;
        root = at->handle;
    }
    return panels_.panel_showing(root) || panels_.dialog_showing(root);
}

void Screen::set_focused_panel(int32_t id) {
    int32_t old = panels_.focused_panel;
    // A panel taking the focus takes it from the terminal pane too.
    if (id >= 0) panels_.focused_terminal_pane = 0;
    if (old == id) return;
    panels_.focused_panel = id;
    // Handler and owner are copied before the call, since the handler may alter or destroy the
    // panel.
    auto notify = [&](int32_t panel_id, int32_t focused) {
        Panel* panel = panels_.panel(panel_id);
        if (!panel || !panel->open || !panel->focus_handler) return;
        auto handler = panel->focus_handler;
        Plugin* owner = panel->owner;
        calls_.dispatch(*owner, "focus handler",
                        [&] { handler.fn(owner->host_object(), panel_id, focused, handler.user); });
    };
    // The panel losing focus hears 0 before the one gaining it hears 1; -1 on either side skips
    // that call.
    if (old >= 0) notify(old, 0);
    if (id >= 0) notify(id, 1);
}

bool Screen::close_panel(int32_t id) {
    Panel* panel = panels_.panel(id);
    if (!panel || !panel->open) return false;
    if (panels_.focused_panel == id) set_focused_panel(-1);
    // The focus handler may have destroyed the panel.
    if (Panel* still = panels_.panel(id)) still->open = false;
    return true;
}

bool Screen::close_dialog(int32_t id) {
    Dialog* d = panels_.dialog(id);
    if (!d || !d->open) return false;
    d->open = false;
    return true;
}

}  // namespace kelvane::devhost
