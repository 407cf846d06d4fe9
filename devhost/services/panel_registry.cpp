/*
 * Keeps docked panels and dialogs in two surface tables and tracks which panel holds the keyboard
 * focus, resetting that focus to -1 whenever the focused panel is erased or its plug-in is
 * forgotten. Each new panel gets the next pane number. After the GL context is replaced, each open
 * panel's reset handler is run through the service context, so the call is bracketed like any
 * other call into a plug-in. dump lists the panels first, then the dialogs.
 */
#include "devhost/services/panel_registry.h"

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/services/service_context.h"

namespace kelvane::devhost {

Panel& PanelRegistry::add_panel(Plugin* owner) {
    // The pane comes from next_pane_, which starts at 1, so the first panel gets pane 1, the next
    // pane 2, and so on.
    Panel& p = panels_.add(owner);
    p.pane = next_pane();
    return p;
}

void PanelRegistry::erase_panel(int32_t id) {
    panels_.remove(id);
    // Keeps focused_panel from naming an id that no longer finds a panel; -1 means no panel has
    // the focus.
    if (focused_panel == id) focused_panel = -1;
}

void PanelRegistry::forget(Plugin& plugin) {
    panels_.remove_owned_by(&plugin, [&](Panel& p) {
        if (focused_panel == p.id) focused_panel = -1;
    });
    dialogs_.remove_owned_by(&plugin);
}

size_t PanelRegistry::count_owned_by(const Plugin* owner) const {
    return panels_.count_owned_by(owner) + dialogs_.count_owned_by(owner);
}

void PanelRegistry::context_reset() {
    // The ids are gathered first because a handler may destroy panels while the loop runs.
    std::vector<int32_t> ids;
    for (const Panel* p : panels_.records()) ids.push_back(p->id);
    for (int32_t id : ids) {
        // An earlier handler may have destroyed this panel.
        Panel* p = panels_.find(id);
        if (!p || !p->open || !p->reset_handler) continue;
        // The handler is copied out because the panel holding it may be erased during the call.
        auto handler = p->reset_handler;
        context_->call_plugin(*p->owner, "context reset handler", [&] { handler.fn(id, handler.user); });
    }
}

std::vector<std::string> PanelRegistry::dump() const {
    std::vector<std::string> out;
    for (const Panel* p : panels_.records()) {
        out.push_back("panel " + std::to_string(p->id) + " " + quote_text(p->title) + " " + p->owner->name() +
                      " pane " + std::to_string(p->pane) + (p->open ? " open" : " closed"));
    }
    for (const Dialog* d : dialogs_.records()) {
        out.push_back("dialog " + std::to_string(d->id) + " " + quote_text(d->title) + " " + d->owner->name() +
                      (d->open ? (d->shown ? " shown" : " not shown") : " closed"));
    }
    return out;
}

}  // namespace kelvane::devhost
