// Host operations: changing widgets (children, texts, values, items, rows).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/desktop.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {
namespace {

// With the option on, a plug-in's own change reaches its callbacks as a user
// change would: plug-ins must tolerate that (they guard with "updating" flags).
template <class F>
void echo_change(const OpCall& c, const Widget& w, F&& fire) {
    // The echo happens only when the option is on and the widget is currently on screen.
    if (!c.programmatic_changes_fire_callbacks() || !c.screen().widget_shown(w.handle)) return;
    // The callback runs through the call dispatcher under the calling plug-in and this operation's
    // name.
    c.calls().dispatch(c.plugin(), c.op(), std::forward<F>(fire));
}

void add_child(KelvaneHost* h, WidgetHandle parent, WidgetHandle child) {
    OpCall c(h, "add_child");
    if (!c) return;
    Widget* p = c.widget(parent);
    // Both widgets must be usable by the caller before any structural check runs.
    if (!p || !c.widget(child)) return;
    if (!takes_children(p->kind)) {
        c.fault(std::string("a ") + kind_name(p->kind) + " takes no added children");
        return;
    }
    // A one-child container that already has a child refuses another one rather than replacing it.
    if (takes_one_child(p->kind) && !p->children.empty()) {
        c.fault(std::string("a ") + kind_name(p->kind) + " holds one child and has one");
        return;
    }
    // Adopting an ancestor of the parent would make the tree loop back on itself.
    if (c.widgets().is_ancestor(child, parent)) {
        c.fault("widget " + std::to_string(child) + " contains widget " + std::to_string(parent));
        return;
    }
    // Runs after the checks, so a child refused above keeps its current state; the child must also
    // be free to move.
    Widget* w = c.free_widget(child);
    if (!w) return;
    w->parent = parent;
    p->children.push_back(child);
}

void clear_children(KelvaneHost* h, WidgetHandle parent) {
    OpCall c(h, "clear_children");
    if (!c) return;
    Widget* p = c.widget(parent);
    if (!p) return;
    // Fixed-slot containers keep their slots: each part's subtree is removed and its slot set to
    // 0, so a split holding {4, 6} becomes {0, 0}.
    if (p->kind == WidgetKind::split || p->kind == WidgetKind::header_footer) {
        for (WidgetHandle& child : p->children) {
            if (child) c.widgets().remove_subtree(child);
            child = 0;
        }
        return;
    }
    // Other containers drop their children entirely through the tree.
    c.widgets().remove_children(parent);
}

void set_text(KelvaneHost* h, WidgetHandle widget, const char* text) {
    OpCall c(h, "set_text");
    if (!c) return;
    Widget* w = c.widget(widget);
    if (!w) return;
    if (!holds_text(w->kind)) {
        c.fault(std::string("a ") + kind_name(w->kind) + " has no text");
        return;
    }
    w->text = c.text(text, "text");
    if (is_text_entry(w->kind) && w->on_text) {
        // The callback and the text are copied first, so the echo uses the values of this change
        // even if the callback edits the widget.
        auto cb = w->on_text;
        std::string copy = w->text;
        echo_change(c, *w, [&] { cb.fn(copy.c_str(), cb.user); });
    }
}

void set_value(KelvaneHost* h, WidgetHandle widget, float value) {
    OpCall c(h, "set_value");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::slider});
    if (!w) return;
    // Unlike create_slider, a non-finite value is refused outright and nothing is stored.
    if (!std::isfinite(value)) {
        c.fault("value is not a finite number");
        return;
    }
    // Clamped only when the range is ordered; with a range of 0 to 10, a value of 12 is stored as
    // 10 and the callback receives 10.
    w->value = w->min <= w->max ? std::clamp(value, w->min, w->max) : value;
    if (w->on_value) {
        auto cb = w->on_value;
        float v = w->value;
        echo_change(c, *w, [&] { cb.fn(v, cb.user); });
    }
}

void set_checked(KelvaneHost* h, WidgetHandle widget, int32_t checked) {
    OpCall c(h, "set_checked");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::checkbox});
    if (!w) return;
    w->checked = checked != 0;
    if (w->on_toggle) {
        auto cb = w->on_toggle;
        // The callback always receives 0 or 1, e.g. checked 5 arrives as 1.
        echo_change(c, *w, [&] { cb.fn(checked != 0 ? 1 : 0, cb.user); });
    }
}

void set_visibility(KelvaneHost* h, WidgetHandle widget, int32_t mode) {
    OpCall c(h, "set_visibility");
    if (!c) return;
    Widget* w = c.widget(widget);
    if (!w) return;
    // An out-of-range mode is faulted but still stored.
    if (mode < 0 || mode > 2) c.fault("visibility mode " + std::to_string(mode));
    w->visibility = mode;
}

int32_t get_text(KelvaneHost* h, WidgetHandle widget, char* buffer, int32_t capacity) {
    OpCall c(h, "get_text");
    if (!c) return 0;
    // The buffer must pass the array check before it is written.
    if (!c.array(buffer, capacity, "buffer")) return 0;
    Widget* w = c.widget(widget);
    if (w && !holds_text(w->kind)) {
        c.fault(std::string("a ") + kind_name(w->kind) + " has no text");
        w = nullptr;
    }
    // Emptied before the widget check, so a faulted call still leaves an empty string in the
    // buffer.
    if (capacity > 0) buffer[0] = '\0';
    if (!w) return 0;
    const std::string& text = w->text;
    if (capacity > 0) {
        // One byte is kept for the terminator; capacity 1 copies nothing.
        size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
        // Never hand out half a character.
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // Returns the full length in bytes, capped at INT32_MAX, so a result at or above capacity
    // tells the caller the text was cut.
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

void scroll_to_end(KelvaneHost* h, WidgetHandle widget) {
    OpCall c(h, "scroll_to_end");
    if (!c) return;
    if (Widget* w = c.widget(widget, {WidgetKind::scroll_view, WidgetKind::list, WidgetKind::text_area})) {
        // Requests are counted rather than acted on here.
        ++w->scroll_to_end_requests;
    }
}

void set_items(KelvaneHost* h, WidgetHandle widget, const char* const* items, int32_t count) {
    OpCall c(h, "set_items");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::dropdown});
    if (!w) return;
    // The array is checked before the old items are cleared, so a refused call keeps the previous
    // list.
    if (!c.array(items, count, "items")) return;
    w->items.clear();
    for (int32_t i = 0; i < count; ++i) w->items.push_back(c.text(items[i], "an item"));
    // A selection past the new end resets to -1; a selection of 4 with 3 new items becomes -1, and
    // negative values are left alone.
    if (w->selected_index >= count) w->selected_index = -1;
}

void set_selected_index(KelvaneHost* h, WidgetHandle widget, int32_t index) {
    OpCall c(h, "set_selected_index");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::dropdown});
    if (!w) return;
    // The index is stored unchecked; the callback receives it with a second argument of 0.
    w->selected_index = index;
    if (w->on_select) {
        auto cb = w->on_select;
        echo_change(c, *w, [&] { cb.fn(index, 0, cb.user); });
    }
}

// Keeps a null field distinct from an empty string.
std::optional<std::string> copy_text(const char* s) {
    if (!s) return std::nullopt;
    return std::string(s);
}

void set_list_rows(KelvaneHost* h, WidgetHandle widget, const ListRow* rows, int32_t count) {
    OpCall c(h, "set_list_rows");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::list});
    if (!w) return;
    // Checked before clearing, so a refused array keeps the old rows.
    if (!c.array(rows, count, "rows")) return;
    w->list_rows.clear();
    for (int32_t i = 0; i < count; ++i) {
        const ListRow& r = rows[i];
        // An unknown image is faulted, but the row is still stored with that image id.
        if (r.image != 0 && !c.service<Desktop>().image(r.image)) {
            c.fault("row " + std::to_string(i) + " shows unknown image " + std::to_string(r.image));
        }
        // Reserved fields are faulted when non-zero and are kept in the stored row either way.
        if (r.reserved0 != 0 || r.reserved1 != 0) c.fault("row " + std::to_string(i) + " has non-zero reserved fields");
        w->list_rows.push_back(StoredRow{copy_text(r.text), copy_text(r.detail), copy_text(r.meta), copy_text(r.badge),
                                         r.image, r.flags, r.reserved0, r.reserved1});
    }
}

void set_list_selection(KelvaneHost* h, WidgetHandle widget, int32_t row) {
    OpCall c(h, "set_list_selection");
    if (!c) return;
    Widget* w = c.widget(widget, {WidgetKind::list});
    if (!w) return;
    // A selection past the rows is harmless (plug-ins select 0 in an empty list).
    w->list_selection = row;
    if (w->on_select) {
        auto cb = w->on_select;
        // The row is passed through as set, with a second argument of 0.
        echo_change(c, *w, [&] { cb.fn(row, 0, cb.user); });
    }
}

void set_list_style(KelvaneHost* h, WidgetHandle widget, int32_t style) {
    OpCall c(h, "set_list_style");
    if (!c) return;
    if (Widget* w = c.widget(widget, {WidgetKind::list})) w->list_style = style;
}

void set_text_color(KelvaneHost* h, WidgetHandle widget, uint32_t rgba) {
    OpCall c(h, "set_text_color");
    if (!c) return;
    // Only these four text-showing kinds take a text color.
    Widget* w = c.widget(widget, {WidgetKind::label, WidgetKind::text_block, WidgetKind::button, WidgetKind::checkbox});
    if (w) w->text_color = rgba;
}

}  // namespace

// Fills the widget editing entries of the host table with the operations above.
void install_widget_edit_ops(KelvaneHostTable& t) {
    t.add_child = add_child;
    t.clear_children = clear_children;
    t.set_text = set_text;
    t.set_value = set_value;
    t.set_checked = set_checked;
    t.set_visibility = set_visibility;
    t.get_text = get_text;
    t.scroll_to_end = scroll_to_end;
    t.set_items = set_items;
    t.set_selected_index = set_selected_index;
    t.set_list_rows = set_list_rows;
    t.set_list_selection = set_list_selection;
    t.set_list_style = set_list_style;
    t.set_text_color = set_text_color;
}

}  // namespace kelvane::devhost
