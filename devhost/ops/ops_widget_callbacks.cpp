// Host operations: registering widget callbacks. A null callback removes one.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {
namespace {

// Every callback setter funnels through here: the widget must be one of the listed kinds, and the
// pair is written into the member that slot points at.
template <class Fn>
void set_callback(KelvaneHost* h, const char* op, WidgetHandle widget, std::initializer_list<WidgetKind> kinds,
                  Registered<Fn> Widget::*slot, Fn fn, void* user) {
    OpCall c(h, op);
    if (!c) return;
    // A widget of another kind, or one the caller cannot use, gives null and ends the call.
    Widget* w = c.widget(widget, kinds);
    if (!w) return;
    // The fault does not stop the call; the slot is still cleared below.
    if (!fn && user) c.fault("null callback with a user pointer");
    // The user pointer is dropped when fn is null, so a cleared slot never keeps a stale pointer.
    w->*slot = Registered<Fn>{fn, fn ? user : nullptr};
}

void set_click_callback(KelvaneHost* h, WidgetHandle w, ClickCallback cb, void* user) {
    // Buttons and clickable boxes share the on_click slot.
    set_callback(h, "set_click_callback", w, {WidgetKind::button, WidgetKind::clickable_box}, &Widget::on_click, cb,
                 user);
}
void set_value_callback(KelvaneHost* h, WidgetHandle w, ValueCallback cb, void* user) {
    set_callback(h, "set_value_callback", w, {WidgetKind::slider}, &Widget::on_value, cb, user);
}
void set_toggle_callback(KelvaneHost* h, WidgetHandle w, ToggleCallback cb, void* user) {
    set_callback(h, "set_toggle_callback", w, {WidgetKind::checkbox}, &Widget::on_toggle, cb, user);
}
void set_text_callback(KelvaneHost* h, WidgetHandle w, TextCallback cb, void* user) {
    set_callback(h, "set_text_callback", w, {WidgetKind::text_input, WidgetKind::text_area}, &Widget::on_text, cb,
                 user);
}
void set_select_callback(KelvaneHost* h, WidgetHandle w, SelectCallback cb, void* user) {
    // Lists and dropdowns share on_select; a list also has on_activate, which takes the same
    // callback type.
    set_callback(h, "set_select_callback", w, {WidgetKind::list, WidgetKind::dropdown}, &Widget::on_select, cb, user);
}
void set_activate_callback(KelvaneHost* h, WidgetHandle w, SelectCallback cb, void* user) {
    set_callback(h, "set_activate_callback", w, {WidgetKind::list}, &Widget::on_activate, cb, user);
}
void set_draw_callback(KelvaneHost* h, WidgetHandle w, DrawCallback cb, void* user) {
    // A canvas has two separate slots, one for drawing and one for events.
    set_callback(h, "set_draw_callback", w, {WidgetKind::canvas}, &Widget::on_draw, cb, user);
}
void set_canvas_event_callback(KelvaneHost* h, WidgetHandle w, CanvasEventCallback cb, void* user) {
    set_callback(h, "set_canvas_event_callback", w, {WidgetKind::canvas}, &Widget::on_canvas_event, cb, user);
}

}  // namespace

// Fills the callback entries of the host table with the setters above.
void install_widget_callback_ops(KelvaneHostTable& t) {
    t.set_click_callback = set_click_callback;
    t.set_value_callback = set_value_callback;
    t.set_toggle_callback = set_toggle_callback;
    t.set_text_callback = set_text_callback;
    t.set_select_callback = set_select_callback;
    t.set_activate_callback = set_activate_callback;
    t.set_draw_callback = set_draw_callback;
    t.set_canvas_event_callback = set_canvas_event_callback;
}

}  // namespace kelvane::devhost
