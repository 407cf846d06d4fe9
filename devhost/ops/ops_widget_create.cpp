// Host operations: making widgets. Every construction argument is kept.
#include <algorithm>
#include <cmath>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {
namespace {

// Creates the widget in the tree under the calling plug-in; null means the call cannot go ahead,
// and every caller then answers with handle 0.
Widget* make(const OpCall& c, WidgetKind kind) {
    if (!c) return nullptr;
    return &c.widgets().create(&c.plugin(), kind);
}

// Shared by rows and columns, which differ only in kind.
WidgetHandle spaced_box(KelvaneHost* h, const char* op, WidgetKind kind, float spacing) {
    OpCall c(h, op);
    Widget* w = make(c, kind);
    if (!w) return 0;
    w->spacing = spacing;
    return w->handle;
}

WidgetHandle create_row(KelvaneHost* h, float spacing) {
    return spaced_box(h, "create_row", WidgetKind::row, spacing);
}
WidgetHandle create_column(KelvaneHost* h, float spacing) {
    return spaced_box(h, "create_column", WidgetKind::column, spacing);
}

WidgetHandle create_margin_box(KelvaneHost* h, float m1, float m2, float m3, float m4) {
    OpCall c(h, "create_margin_box");
    Widget* w = make(c, WidgetKind::margin_box);
    if (!w) return 0;
    // The four margins are stored in argument order, with no check on their values.
    w->margins = {m1, m2, m3, m4};
    return w->handle;
}

WidgetHandle create_sized_box(KelvaneHost* h, float width, float height) {
    OpCall c(h, "create_sized_box");
    Widget* w = make(c, WidgetKind::sized_box);
    if (!w) return 0;
    w->width = width;
    // Width and height are stored without any check, unlike a canvas.
    w->height = height;
    return w->handle;
}

// Serves every widget kind that takes no construction arguments.
WidgetHandle plain(KelvaneHost* h, const char* op, WidgetKind kind) {
    OpCall c(h, op);
    Widget* w = make(c, kind);
    return w ? w->handle : 0;
}

WidgetHandle create_center_box(KelvaneHost* h) {
    return plain(h, "create_center_box", WidgetKind::center_box);
}
WidgetHandle create_stack(KelvaneHost* h) {
    return plain(h, "create_stack", WidgetKind::stack);
}
WidgetHandle create_scroll_view(KelvaneHost* h) {
    return plain(h, "create_scroll_view", WidgetKind::scroll_view);
}
WidgetHandle create_clickable_box(KelvaneHost* h) {
    return plain(h, "create_clickable_box", WidgetKind::clickable_box);
}
WidgetHandle create_spacer(KelvaneHost* h) {
    return plain(h, "create_spacer", WidgetKind::spacer);
}
WidgetHandle create_dropdown(KelvaneHost* h) {
    return plain(h, "create_dropdown", WidgetKind::dropdown);
}
WidgetHandle create_list(KelvaneHost* h) {
    return plain(h, "create_list", WidgetKind::list);
}

WidgetHandle create_frame(KelvaneHost* h, float padding_x, float padding_y, int32_t style) {
    OpCall c(h, "create_frame");
    Widget* w = make(c, WidgetKind::frame);
    if (!w) return 0;
    w->padding_x = padding_x;
    w->padding_y = padding_y;
    w->frame_style = style;
    return w->handle;
}

// Shared by every text-bearing kind; the text passes through c.text and the style is stored as
// given.
Widget* with_text(const OpCall& c, WidgetKind kind, const char* text, int32_t style) {
    Widget* w = make(c, kind);
    if (!w) return nullptr;
    w->text = c.text(text, "text");
    w->style = style;
    return w;
}

WidgetHandle create_label(KelvaneHost* h, const char* text, int32_t style) {
    OpCall c(h, "create_label");
    Widget* w = with_text(c, WidgetKind::label, text, style);
    return w ? w->handle : 0;
}

WidgetHandle create_button(KelvaneHost* h, const char* text, int32_t style) {
    OpCall c(h, "create_button");
    Widget* w = with_text(c, WidgetKind::button, text, style);
    return w ? w->handle : 0;
}

WidgetHandle create_text_block(KelvaneHost* h, const char* text, int32_t style, int32_t mode) {
    OpCall c(h, "create_text_block");
    Widget* w = with_text(c, WidgetKind::text_block, text, style);
    if (!w) return 0;
    w->mode = mode;
    return w->handle;
}

WidgetHandle create_text_input(KelvaneHost* h, const char* placeholder) {
    OpCall c(h, "create_text_input");
    Widget* w = make(c, WidgetKind::text_input);
    if (!w) return 0;
    // A null placeholder leaves the widget's default placeholder untouched.
    if (placeholder) w->placeholder = placeholder;
    return w->handle;
}

WidgetHandle create_text_area(KelvaneHost* h, const char* placeholder, int32_t rows) {
    OpCall c(h, "create_text_area");
    Widget* w = make(c, WidgetKind::text_area);
    if (!w) return 0;
    if (placeholder) w->placeholder = placeholder;
    w->rows = rows;
    return w->handle;
}

WidgetHandle create_slider(KelvaneHost* h, float min, float max, float value, float step) {
    OpCall c(h, "create_slider");
    Widget* w = make(c, WidgetKind::slider);
    if (!w) return 0;
    // !(min <= max) also catches a NaN bound, since a comparison with NaN is false; the fault does
    // not stop creation.
    if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max)) {
        c.fault("range " + std::to_string(min) + " .. " + std::to_string(max));
    }
    // A step of 0 is accepted; a negative, infinite or NaN step is faulted and then stored anyway.
    if (step < 0 || !std::isfinite(step)) c.fault("step " + std::to_string(step));
    w->min = min;
    w->max = max;
    w->step = step;
    // Like a real slider, the shown value stays inside the range.
    w->value = min <= max ? std::clamp(value, min, max) : value;
    return w->handle;
}

WidgetHandle create_checkbox(KelvaneHost* h, const char* text, int32_t checked) {
    OpCall c(h, "create_checkbox");
    Widget* w = with_text(c, WidgetKind::checkbox, text, 0);
    if (!w) return 0;
    // Any non-zero value counts as checked, e.g. 2 becomes true.
    w->checked = checked != 0;
    return w->handle;
}

WidgetHandle create_separator(KelvaneHost* h, int32_t orientation) {
    OpCall c(h, "create_separator");
    Widget* w = make(c, WidgetKind::separator);
    if (!w) return 0;
    w->orientation = orientation;
    return w->handle;
}

WidgetHandle create_canvas(KelvaneHost* h, float width, float height) {
    OpCall c(h, "create_canvas");
    Widget* w = make(c, WidgetKind::canvas);
    if (!w) return 0;
    // Zero or less leaves the size to the layout; more than a screen is a mistake.
    if (!std::isfinite(width) || !std::isfinite(height) || width > kMaxCanvasSide || height > kMaxCanvasSide) {
        // The fault does not stop the call; the size is still stored below as given.
        c.fault("canvas size " + std::to_string(width) + "x" + std::to_string(height));
    }
    w->width = width;
    w->height = height;
    return w->handle;
}

// Puts the given parts into a fixed-slot container; a part that cannot go
// there (not the caller's, placed elsewhere already) is left out.
void adopt_parts(const OpCall& c, Widget& container, std::initializer_list<WidgetHandle> parts) {
    // Each part adds exactly one slot, 0 when it was not adopted, so slot positions keep their
    // meaning; a header, body and footer of 0, 7 and 9 give the children {0, 7, 9}.
    for (WidgetHandle part : parts) {
        WidgetHandle kept = 0;
        // Handle 0 skips the lookup entirely, so an empty slot raises no fault.
        if (Widget* w = part != 0 ? c.free_widget(part) : nullptr) {
            w->parent = container.handle;
            kept = part;
        }
        container.children.push_back(kept);
    }
}

WidgetHandle create_split(KelvaneHost* h, WidgetHandle first, WidgetHandle second, float min_size, float initial_size,
                          float max_size) {
    OpCall c(h, "create_split");
    Widget* w = make(c, WidgetKind::split);
    if (!w) return 0;
    // A missing part is faulted, but the split is still built with an empty slot.
    if (first == 0 || second == 0) c.fault("a split needs two parts");
    if (first == second && first != 0) c.fault("both parts are widget " + std::to_string(first));
    w->split_min = min_size;
    w->split_initial = initial_size;
    w->split_max = max_size;
    // The same widget given twice is adopted only once; both parts set to 5 give the children {5,
    // 0}.
    adopt_parts(c, *w, {first, first == second ? WidgetHandle{0} : second});
    return w->handle;
}

WidgetHandle create_header_footer_layout(KelvaneHost* h, WidgetHandle header, float header_height, WidgetHandle body,
                                         WidgetHandle footer, float footer_height) {
    OpCall c(h, "create_header_footer_layout");
    Widget* w = make(c, WidgetKind::header_footer);
    if (!w) return 0;
    // Zero handles are left out of the comparison, so two empty parts are allowed; a header and
    // footer both set to 3 hit this case.
    if ((header && (header == body || header == footer)) || (body && body == footer)) {
        c.fault("one widget given for two parts");
        // The widget is still returned, but with no children and no heights set.
        return w->handle;
    }
    w->header_height = header_height;
    w->footer_height = footer_height;
    // The order header, body, footer fixes which slot each part takes.
    adopt_parts(c, *w, {header, body, footer});
    return w->handle;
}

}  // namespace

// Fills the widget creation entries of the host table with the operations above.
void install_widget_create_ops(KelvaneHostTable& t) {
    t.create_row = create_row;
    t.create_column = create_column;
    t.create_margin_box = create_margin_box;
    t.create_sized_box = create_sized_box;
    t.create_center_box = create_center_box;
    t.create_stack = create_stack;
    t.create_scroll_view = create_scroll_view;
    t.create_frame = create_frame;
    t.create_clickable_box = create_clickable_box;
    t.create_label = create_label;
    t.create_text_block = create_text_block;
    t.create_button = create_button;
    t.create_text_input = create_text_input;
    t.create_text_area = create_text_area;
    t.create_slider = create_slider;
    t.create_checkbox = create_checkbox;
    t.create_separator = create_separator;
    t.create_spacer = create_spacer;
    t.create_canvas = create_canvas;
    t.create_dropdown = create_dropdown;
    t.create_list = create_list;
    t.create_split = create_split;
    t.create_header_footer_layout = create_header_footer_layout;
}

}  // namespace kelvane::devhost
