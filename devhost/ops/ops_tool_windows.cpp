// Host operations: tool windows.
#include <algorithm>
#include <cmath>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/tool_windows.h"

namespace kelvane::devhost {
namespace {

// Every operation below reaches the tool window table through this service, so all windows share
// one table.
ToolWindows& windows(const OpCall& c) {
    return c.service<ToolWindows>();
}

// The caller's window, open or closed by the user; a fault for any other id.
ToolWindow* own_window(const OpCall& c, int32_t id) {
    // Callers treat a null result as the end of the operation, after the fault has been raised.
    return c.owned(windows(c).table(), id, "window");
}

int32_t create_window(KelvaneHost* h, const char* title, int32_t width, int32_t height, int32_t flags) {
    OpCall c(h, "create_window");
    // When the call cannot go ahead, -1 stands in for a window id.
    if (!c) return -1;
    // The fault does not end the call: the window is still added with the given size, e.g. 0x300
    // is stored as is.
    if (width <= 0 || height <= 0) c.fault("size " + std::to_string(width) + "x" + std::to_string(height));
    // The new window is recorded as the calling plug-in's; its id comes from the table, and that
    // id is what later calls must pass.
    ToolWindow& w = windows(c).table().add(&c.plugin());
    w.title = c.text(title, "title");
    w.width = width;
    w.height = height;
    w.flags = flags;
    return w.id;
}

void destroy_window(KelvaneHost* h, int32_t id) {
    OpCall c(h, "destroy_window");
    if (!c) return;
    if (own_window(c, id)) windows(c).table().remove(id);
}

void window_add_label(KelvaneHost* h, int32_t id, const char* text) {
    OpCall c(h, "window_add_label");
    if (!c) return;
    ToolWindow* w = own_window(c, id);
    if (!w) return;
    WindowItem item;
    item.kind = WindowItemKind::label;
    item.text = c.text(text, "text");
    w->items.push_back(std::move(item));
}

void window_add_separator(KelvaneHost* h, int32_t id) {
    OpCall c(h, "window_add_separator");
    if (!c) return;
    // A separator carries only its kind; the braces leave the other item fields empty.
    if (ToolWindow* w = own_window(c, id)) w->items.push_back(WindowItem{WindowItemKind::separator, {}, {}, {}});
}

void window_add_slider(KelvaneHost* h, int32_t id, const char* key, const char* label, float value, float min,
                       float max, float step) {
    OpCall c(h, "window_add_slider");
    if (!c) return;
    ToolWindow* w = own_window(c, id);
    if (!w) return;
    WindowItem item;
    item.kind = WindowItemKind::slider;
    item.key = c.text(key, "key");
    item.label = c.text(label, "label");
    // Checked as create_slider checks a widget slider.
    if (item.key.empty()) c.fault("empty key");
    // The lookup runs before the new item is pushed, so it only finds sliders added earlier with
    // the same key.
    if (w->slider(item.key)) c.fault("a second slider with key " + item.key);
    // Written as !(min <= max) so that a NaN bound also fails the test, since any comparison with
    // NaN is false.
    if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max)) {
        c.fault("range " + std::to_string(min) + " .. " + std::to_string(max));
    }
    if (step < 0 || !std::isfinite(step)) c.fault("step " + std::to_string(step));
    item.min = min;
    item.max = max;
    item.step = step;
    // std::clamp needs an ordered range, so an inverted or NaN range keeps the value as given;
    // with min 0 and max 10, a value of 12 becomes 10.
    item.value = min <= max ? std::clamp(value, min, max) : value;
    w->items.push_back(std::move(item));
}

void set_window_change_callback(KelvaneHost* h, int32_t id, WindowChangeCallback callback, void* user) {
    OpCall c(h, "set_window_change_callback");
    if (!c) return;
    // Replaces any callback set earlier; the user pointer travels with it.
    if (ToolWindow* w = own_window(c, id)) w->on_change = {callback, user};
}

void show_window(KelvaneHost* h, int32_t id) {
    OpCall c(h, "show_window");
    if (!c) return;
    ToolWindow* w = own_window(c, id);
    if (!w) return;
    // A window the user closed is still the caller's, so own_window accepts it, but it cannot be
    // shown again and shown stays unchanged.
    if (!w->open) {
        c.fault("window " + std::to_string(id) + " was closed by the user");
        return;
    }
    w->shown = true;
    // Counts every successful show, including repeats on a window that is already shown.
    ++w->show_count;
}

}  // namespace

// Fills the tool window entries of the host table with the operations above.
void install_tool_window_ops(KelvaneHostTable& t) {
    t.create_window = create_window;
    t.destroy_window = destroy_window;
    t.window_add_label = window_add_label;
    t.window_add_separator = window_add_separator;
    t.window_add_slider = window_add_slider;
    t.set_window_change_callback = set_window_change_callback;
    t.show_window = show_window;
}

}  // namespace kelvane::devhost
