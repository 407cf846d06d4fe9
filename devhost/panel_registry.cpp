/*
 * Keeps panels and dialogs in id-ordered maps of owned records and hands out ids from separate
 * counters. Every erased id is remembered, so callers can tell a destroyed id from one that was
 * never issued. The root lookups scan every record. The showing variants add the open and shown
 * checks on top of those lookups.
 */
#include "devhost/panel_registry.h"

namespace kelvane::devhost {
namespace {

template <class T>
T* find_in(const std::map<int32_t, std::unique_ptr<T>>& map, int32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}

template <class T>
std::vector<T*> values_of(const std::map<int32_t, std::unique_ptr<T>>& map) {
    std::vector<T*> out;
    for (const auto& [id, p] : map) out.push_back(p.get());
    return out;
}

}  // namespace

// Records live behind unique_ptr, so the returned reference stays valid as the map grows, until
// erase_panel removes the record. Panel ids start at 0; pane numbers start at 1.
Panel& PanelRegistry::add_panel(Plugin* owner) {
    auto p = std::make_unique<Panel>();
    p->id = next_panel_++;
    p->pane = next_pane_++;
    p->owner = owner;
    Panel& ref = *p;
    panels_.emplace(ref.id, std::move(p));
    return ref;
}

Panel* PanelRegistry::panel(int32_t id) { return find_in(panels_, id); }
const Panel* PanelRegistry::panel(int32_t id) const { return find_in(panels_, id); }

void PanelRegistry::erase_panel(int32_t id) {
    // Only an id that really existed is remembered as destroyed. Clearing the focus keeps
    // focused_panel from naming a panel that is gone.
    if (panels_.erase(id)) destroyed_panels_.insert(id);
    if (focused_panel == id) focused_panel = -1;
}

std::vector<Panel*> PanelRegistry::panels() { return values_of(panels_); }

std::vector<const Panel*> PanelRegistry::panels() const {
    std::vector<const Panel*> out;
    for (const auto& [id, p] : panels_) out.push_back(p.get());
    return out;
}

Dialog& PanelRegistry::add_dialog(Plugin* owner) {
    auto d = std::make_unique<Dialog>();
    d->id = next_dialog_++;
    d->owner = owner;
    Dialog& ref = *d;
    dialogs_.emplace(ref.id, std::move(d));
    return ref;
}

Dialog* PanelRegistry::dialog(int32_t id) { return find_in(dialogs_, id); }
const Dialog* PanelRegistry::dialog(int32_t id) const { return find_in(dialogs_, id); }

void PanelRegistry::erase_dialog(int32_t id) {
    if (dialogs_.erase(id)) destroyed_dialogs_.insert(id);
}

std::vector<Dialog*> PanelRegistry::dialogs() { return values_of(dialogs_); }

std::vector<const Dialog*> PanelRegistry::dialogs() const {
    std::vector<const Dialog*> out;
    for (const auto& [id, d] : dialogs_) out.push_back(d.get());
    return out;
}

const Panel* PanelRegistry::panel_with_root(WidgetHandle root) const {
    // Root 0 means the panel has no tree, so it matches nothing rather than every panel without a
    // root.
    if (root == 0) return nullptr;
    for (const auto& [id, p] : panels_) {
        if (p->root == root) return p.get();
    }
    return nullptr;
}

const Dialog* PanelRegistry::dialog_with_root(WidgetHandle root) const {
    if (root == 0) return nullptr;
    for (const auto& [id, d] : dialogs_) {
        if (d->root == root) return d.get();
    }
    return nullptr;
}

const Panel* PanelRegistry::panel_showing(WidgetHandle root) const {
    const Panel* p = panel_with_root(root);
    return p && p->open ? p : nullptr;
}

const Dialog* PanelRegistry::dialog_showing(WidgetHandle root) const {
    const Dialog* d = dialog_with_root(root);
    // A dialog must be both open and shown to count; a panel only has to be open.
    return d && d->open && d->shown ? d : nullptr;
}

}  // namespace kelvane::devhost
