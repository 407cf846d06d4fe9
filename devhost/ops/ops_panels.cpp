// Host operations: docked panels, their handlers, focus and panes.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/ops/surface_ops.h"
#include "devhost/services/panel_registry.h"

namespace kelvane::devhost {
namespace {

// These are the traits for SurfaceOps over panels. They give the operation names, find panels
// through c.panel, erase through the panel registry, and supply the check run before destroy.
struct PanelKind {
    using Record = Panel;
    static constexpr const char* set_root_op = "set_panel_root";
    static constexpr const char* is_open_op = "is_panel_open";
    static constexpr const char* destroy_op = "destroy_panel";
    static Panel* find(const OpCall& c, int32_t id) { return c.panel(id); }
    // Destroying a panel between begin_panel_update and end_panel_update is reported here.
    static void before_destroy(const OpCall& c, const Panel& p) {
        if (p.in_update) c.fault("panel " + std::to_string(p.id) + " destroyed inside begin_panel_update");
    }
    static void erase(const OpCall& c, int32_t id) { c.panels().erase_panel(id); }
};
using PanelOps = SurfaceOps<PanelKind>;

int32_t create_widget_panel(KelvaneHost* h, const char* placement, float size_fraction, const char* title) {
    OpCall c(h, "create_widget_panel");
    if (!c) return -1;
    // The negated test makes NaN fault too. The fault does not stop creation, and the fraction is
    // stored as given.
    if (!(size_fraction > 0.0f && size_fraction <= 1.0f)) {
        c.fault("size fraction " + std::to_string(size_fraction) + " is outside (0, 1]");
    }
    Panel& p = PanelOps::create(c, c.panels().panel_table(), title);
    // Each panel gets a new pane number from the registry.
    p.pane = c.panels().next_pane();
    p.placement = c.text(placement, "placement");
    p.size_fraction = size_fraction;
    // The panel's size comes from the screen for its placement and fraction: element 0 is the
    // width and element 1 the height.
    auto size = c.screen().panel_size_for(p.placement, size_fraction);
    p.width = size[0];
    p.height = size[1];
    // The first panel takes the keyboard focus when no terminal pane has it;
    // later ones get it from the user.
    PanelRegistry& panels = c.panels();
    // A focused_panel below 0 means no panel has focus, and a focused_terminal_pane of 0 means no
    // terminal pane has it.
    if (panels.focused_panel < 0 && panels.focused_terminal_pane == 0) panels.focused_panel = p.id;
    return p.id;
}

void request_panel_redraw(KelvaneHost* h, int32_t panel_id) {
    OpCall c(h, "request_panel_redraw");
    if (!c) return;
    // Each request only counts up; nothing is drawn here.
    if (Panel* p = c.panel(panel_id)) ++p->redraw_requests;
}

void begin_panel_update(KelvaneHost* h, int32_t panel_id) {
    OpCall c(h, "begin_panel_update");
    if (!c) return;
    Panel* p = c.panel(panel_id);
    if (!p) return;
    // A nested begin is reported, but in_update stays true.
    if (p->in_update) c.fault("panel " + std::to_string(panel_id) + " is inside begin_panel_update already");
    p->in_update = true;
}

void end_panel_update(KelvaneHost* h, int32_t panel_id) {
    OpCall c(h, "end_panel_update");
    if (!c) return;
    Panel* p = c.panel(panel_id);
    if (!p) return;
    // An end with no begin faults and returns. update_batches counts only completed begin/end
    // pairs.
    if (!p->in_update) {
        c.fault("panel " + std::to_string(panel_id) + " has no begin_panel_update to end");
        return;
    }
    p->in_update = false;
    ++p->update_batches;
}

void focus_widget(KelvaneHost* h, int32_t panel_id, WidgetHandle widget) {
    OpCall c(h, "focus_widget");
    if (!c) return;
    Panel* p = c.panel(panel_id);
    if (!p || !c.widget(widget)) return;
    // The widget must belong to this panel according to the screen. A widget from another panel
    // faults and leaves the focus unchanged.
    if (c.screen().panel_of(widget) != p) {
        c.fault("widget " + std::to_string(widget) + " is not in panel " + std::to_string(panel_id));
        return;
    }
    p->focused_widget = widget;
}

int32_t is_widget_focused(KelvaneHost* h, int32_t panel_id, WidgetHandle widget) {
    OpCall c(h, "is_widget_focused");
    if (!c) return 0;
    Panel* p = c.panel(panel_id);
    if (!p || !c.widget(widget)) return 0;
    // Returns 1 only when the panel is open, the panel has the keyboard focus, and this widget is
    // its focused widget.
    return p->open && c.panels().focused_panel == panel_id && p->focused_widget == widget ? 1 : 0;
}

// Stores a callback and its user pointer into the panel member named by slot. A null callback
// clears the slot and drops the user pointer, so (null, user) faults and stores {null, null}.
template <class Fn>
void set_handler(KelvaneHost* h, const char* op, int32_t panel_id, Registered<Fn> Panel::*slot, Fn fn, void* user) {
    OpCall c(h, op);
    if (!c) return;
    Panel* p = c.panel(panel_id);
    if (!p) return;
    if (!fn && user) c.fault("null callback with a user pointer");
    p->*slot = Registered<Fn>{fn, fn ? user : nullptr};
}

void set_panel_drop_handler(KelvaneHost* h, int32_t panel_id, DropCallback cb, void* user) {
    set_handler(h, "set_panel_drop_handler", panel_id, &Panel::drop_handler, cb, user);
}
void set_panel_key_handler(KelvaneHost* h, int32_t panel_id, PanelKeyCallback cb, void* user) {
    set_handler(h, "set_panel_key_handler", panel_id, &Panel::key_handler, cb, user);
}
void set_panel_focus_handler(KelvaneHost* h, int32_t panel_id, PanelFocusCallback cb, void* user) {
    set_handler(h, "set_panel_focus_handler", panel_id, &Panel::focus_handler, cb, user);
}
void set_panel_context_reset_handler(KelvaneHost* h, int32_t panel_id, PanelContextResetCallback cb, void* user) {
    set_handler(h, "set_panel_context_reset_handler", panel_id, &Panel::reset_handler, cb, user);
}

int32_t is_panel_focused(KelvaneHost* h, int32_t panel_id) {
    OpCall c(h, "is_panel_focused");
    if (!c) return 0;
    Panel* p = c.panel(panel_id);
    // Returns 1 only for an open panel that holds the keyboard focus.
    return p && p->open && c.panels().focused_panel == panel_id ? 1 : 0;
}

int32_t get_panel_pane(KelvaneHost* h, int32_t panel_id) {
    OpCall c(h, "get_panel_pane");
    if (!c) return 0;
    Panel* p = c.panel(panel_id);
    // An unknown panel gives 0.
    return p ? p->pane : 0;
}

int32_t get_panel_size(KelvaneHost* h, int32_t panel_id, int32_t* width, int32_t* height) {
    OpCall c(h, "get_panel_size");
    if (!c) return 0;
    Panel* p = c.panel(panel_id);
    if (!p) return 0;
    // Both outputs are required. On success they receive the size computed at creation, and the
    // call returns 1.
    if (!width || !height) {
        c.fault("null width or height");
        return 0;
    }
    *width = p->width;
    *height = p->height;
    return 1;
}

int32_t get_focused_pane(KelvaneHost* h) {
    OpCall c(h, "get_focused_pane");
    if (!c) return 0;
    const PanelRegistry& panels = c.panels();
    const Panel* p = panels.panel(panels.focused_panel);
    // Returns the focused panel's pane while that panel is open. Otherwise it returns the focused
    // terminal pane, which is 0 when there is none.
    return p && p->open ? p->pane : panels.focused_terminal_pane;
}

}  // namespace

// Fills the host table's slots for the panel operations. Root, open-state and destroy come from
// the SurfaceOps template.
void install_panel_ops(KelvaneHostTable& t) {
    t.get_focused_pane = get_focused_pane;
    t.get_panel_pane = get_panel_pane;
    t.get_panel_size = get_panel_size;
    t.set_panel_context_reset_handler = set_panel_context_reset_handler;
    t.set_panel_key_handler = set_panel_key_handler;
    t.set_panel_focus_handler = set_panel_focus_handler;
    t.is_panel_focused = is_panel_focused;
    t.create_widget_panel = create_widget_panel;
    t.set_panel_root = PanelOps::set_root;
    t.is_panel_open = PanelOps::is_open;
    t.destroy_panel = PanelOps::destroy;
    t.request_panel_redraw = request_panel_redraw;
    t.begin_panel_update = begin_panel_update;
    t.end_panel_update = end_panel_update;
    t.focus_widget = focus_widget;
    t.is_widget_focused = is_widget_focused;
    t.set_panel_drop_handler = set_panel_drop_handler;
}

}  // namespace kelvane::devhost
