/*
 * Renders panels, dialogs and single widgets as indented text, one widget a line. The public
 * functions write a header for the panel or dialog and hand its root to the recursive dump, which
 * prints kind, handle and kind-specific details, then a list's rows, then each child one level
 * deeper, naming split and header/footer slots. Canvas sizes come from the Canvases service's
 * pixel_size; everything else is read from the Screen's widget tree and panel registry. The Host
 * overloads pass the host's screen and its Canvases service.
 */
#include "devhost/user/tree_dump.h"

#include <cstdio>

#include "devhost/base/text_quote.h"
#include "devhost/core/host.h"
#include "devhost/core/screen.h"
#include "devhost/services/canvases.h"
#include "devhost/services/panel_registry.h"

namespace kelvane::devhost {
namespace {

// %g gives at most six significant digits without trailing zeros: 0.5 prints as 0.5, 12.0 as 12,
// 1234567 as 1.23457e+06.
std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// An absent text prints as null, so it reads differently from an empty one, which prints as "".
std::string optional_text(const std::optional<std::string>& t) {
    return t ? quote_text(*t) : std::string("null");
}

// Builds the part of a widget's line after its kind and handle: the fields its kind uses, then
// text color, visibility and registered callbacks, each only when present.
std::string details(const Canvases& canvases, const Widget& w) {
    std::string s;
    switch (w.kind) {
        case WidgetKind::row:
        case WidgetKind::column:
            s = " spacing=" + num(w.spacing);
            break;
        case WidgetKind::margin_box:
            s = " margins=(" + num(w.margins[0]) + "," + num(w.margins[1]) + "," + num(w.margins[2]) + "," +
                num(w.margins[3]) + ")";
            break;
        case WidgetKind::sized_box:
            s = " size=" + num(w.width) + "x" + num(w.height);
            break;
        case WidgetKind::frame:
            s = " padding=(" + num(w.padding_x) + "," + num(w.padding_y) + ") style=" + std::to_string(w.frame_style);
            break;
        case WidgetKind::label:
        case WidgetKind::button:
            s = " " + quote_text(w.text) + " style=" + std::to_string(w.style);
            break;
        case WidgetKind::text_block:
            s = " " + quote_text(w.text) + " style=" + std::to_string(w.style) + " mode=" + std::to_string(w.mode);
            break;
        case WidgetKind::text_input:
        case WidgetKind::text_area:
            s = " " + quote_text(w.text);
            if (w.placeholder) s += " placeholder=" + quote_text(*w.placeholder);
            if (w.kind == WidgetKind::text_area) s += " rows=" + std::to_string(w.rows);
            break;
        case WidgetKind::slider:
            s = " value=" + num(w.value) + " range=" + num(w.min) + ".." + num(w.max) + " step=" + num(w.step);
            break;
        case WidgetKind::checkbox:
            s = std::string(w.checked ? " [x] " : " [ ] ") + quote_text(w.text);
            break;
        case WidgetKind::separator:
            s = " orientation=" + std::to_string(w.orientation);
            break;
        case WidgetKind::canvas: {
            auto size = canvases.pixel_size(w);
            s = " " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            break;
        }
        case WidgetKind::dropdown:
            s = " items=[";
            // Comma-separated, with no comma before the first item.
            for (size_t i = 0; i < w.items.size(); ++i) s += (i ? "," : "") + quote_text(w.items[i]);
            s += "] selected=" + std::to_string(w.selected_index);
            break;
        case WidgetKind::list:
            s = " style=" + std::to_string(w.list_style) + " rows=" + std::to_string(w.list_rows.size()) +
                " selected=" + std::to_string(w.list_selection);
            break;
        case WidgetKind::split:
            s = " min=" + num(w.split_min) + " initial=" + num(w.split_initial) + " max=" + num(w.split_max);
            break;
        case WidgetKind::header_footer:
            s = " header=" + num(w.header_height) + " footer=" + num(w.footer_height);
            break;
        default:
            break;
    }
    if (w.text_color) {
        char buf[24];
        // Eight hex digits: 0xff336699 prints as #ff336699.
        std::snprintf(buf, sizeof buf, " color=#%08x", *w.text_color);
        s += buf;
    }
    // 0 means shown; any other value is printed as it is.
    if (w.visibility != 0) s += " [hidden:" + std::to_string(w.visibility) + "]";
    std::string on;
    if (w.on_click) on += " click";
    if (w.on_value) on += " value";
    if (w.on_toggle) on += " toggle";
    if (w.on_text) on += " text";
    if (w.on_select) on += " select";
    if (w.on_activate) on += " activate";
    if (w.on_draw) on += " draw";
    if (w.on_canvas_event) on += " canvas_event";
    if (!on.empty()) s += " on:" + on;
    return s;
}

// Split children are named first and second, header/footer children header, body and footer; other
// containers' children and positions past those get nullptr and print without a label.
const char* slot_name(WidgetKind parent, size_t index) {
    static const char* const split[] = {"first", "second"};
    static const char* const layout[] = {"header", "body", "footer"};
    if (parent == WidgetKind::split && index < 2) return split[index];
    if (parent == WidgetKind::header_footer && index < 3) return layout[index];
    return nullptr;
}

// What a dump reads: the tree as on screen, and the canvases for their sizes.
struct DumpSource {
    const Screen& screen;
    const Canvases& canvases;
};

// Appends the widget at h and everything below it to out, two spaces per depth level. A handle
// that does not resolve prints as (none), which is how an empty split or header/footer slot shows.
void dump(const DumpSource& from, WidgetHandle h, int depth, const char* slot, WidgetHandle focused, std::string& out) {
    std::string pad(static_cast<size_t>(depth) * 2, ' ');
    std::string prefix = pad + (slot ? std::string(slot) + ": " : std::string());
    const Widget* w = from.screen.widgets().find(h);
    if (!w) {
        out += prefix + "(none)\n";
        return;
    }
    out += prefix + kind_name(w->kind) + " #" + std::to_string(h) + details(from.canvases, *w);
    if (h == focused) out += " [focused]";
    out += "\n";
    if (w->kind == WidgetKind::list) {
        for (size_t i = 0; i < w->list_rows.size(); ++i) {
            const StoredRow& r = w->list_rows[i];
            // Widened for the comparison; the -1 of no selection matches no row.
            bool selected = static_cast<int64_t>(i) == w->list_selection;
            // Rows sit two spaces deeper than their list, and the selected row is marked with >.
            out += pad + (selected ? "  > " : "    ") + "row " + std::to_string(i) + ": " + optional_text(r.text) +
                   " | " + optional_text(r.detail);
            if (r.meta) out += " | meta " + quote_text(*r.meta);
            if (r.badge) out += " | badge " + quote_text(*r.badge);
            if (r.image) out += " | image " + std::to_string(r.image);
            out += " | flags " + std::to_string(r.flags) + "\n";
        }
    }
    for (size_t i = 0; i < w->children.size(); ++i) {
        const char* name = slot_name(w->kind, i);
        // An unlabelled 0 is skipped, while a labelled one is kept so the empty slot prints as
        // (none).
        if (!name && w->children[i] == 0) continue;
        dump(from, w->children[i], depth + 1, name, focused, out);
    }
}

}  // namespace

std::string dump_widget(const Screen& screen, const Canvases& canvases, WidgetHandle widget) {
    std::string out;
    // Focus 0 marks nothing as focused, and depth 0 prints the widget unindented.
    dump(DumpSource{screen, canvases}, widget, 0, nullptr, 0, out);
    return out;
}

std::string dump_panel(const Screen& screen, const Canvases& canvases, int32_t id) {
    const Panel* p = screen.panels().panel(id);
    if (!p) return "no panel " + std::to_string(id) + "\n";
    // Placement and plug-in name are only control-escaped, not quoted, which keeps the header on
    // one line.
    std::string out = "panel " + std::to_string(id) + " " + quote_text(p->title) +
                      " placement=" + escape_controls(p->placement) + " size=" + num(p->size_fraction) +
                      " pane=" + std::to_string(p->pane) +
                      " plugin=" + (p->owner ? escape_controls(p->owner->name()) : std::string("?"));
    out += p->open ? " [open" : " [closed";
    if (screen.panels().focused_panel == id) out += ", focused";
    out += "]";
    std::string handlers;
    if (p->key_handler) handlers += " key";
    if (p->focus_handler) handlers += " focus";
    if (p->reset_handler) handlers += " context_reset";
    if (p->drop_handler) handlers += " drop";
    if (!handlers.empty()) out += " handlers:" + handlers;
    out += "\n";
    // The focus marker is used only while the focused widget still resolves.
    WidgetHandle focused = screen.widgets().find(p->focused_widget) ? p->focused_widget : 0;
    // The root starts at depth 1, indented under the header line.
    if (p->root) dump(DumpSource{screen, canvases}, p->root, 1, nullptr, focused, out);
    else out += "  (no root)\n";
    return out;
}

std::string dump_dialog(const Screen& screen, const Canvases& canvases, int32_t id) {
    const Dialog* d = screen.panels().dialog(id);
    if (!d) return "no dialog " + std::to_string(id) + "\n";
    std::string out = "dialog " + std::to_string(id) + " " + quote_text(d->title) + " " + std::to_string(d->width) +
                      "x" + std::to_string(d->height) + " flags=" + std::to_string(d->flags) +
                      " plugin=" + (d->owner ? escape_controls(d->owner->name()) : std::string("?"));
    out += d->open ? (d->shown ? " [shown]" : " [not shown]") : " [closed]";
    out += "\n";
    // Dialogs pass no focused widget, so no [focused] marker appears.
    if (d->root) dump(DumpSource{screen, canvases}, d->root, 1, nullptr, 0, out);
    else out += "  (no root)\n";
    return out;
}

std::string dump_panel(const Host& host, int32_t panel) {
    // Canvas sizes are read through the host's Canvases service.
    return dump_panel(host.screen(), host.service<Canvases>(), panel);
}

std::string dump_dialog(const Host& host, int32_t dialog) {
    return dump_dialog(host.screen(), host.service<Canvases>(), dialog);
}

std::string dump_widget(const Host& host, WidgetHandle widget) {
    return dump_widget(host.screen(), host.service<Canvases>(), widget);
}

}  // namespace kelvane::devhost
