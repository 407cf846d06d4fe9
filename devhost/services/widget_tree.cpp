/*
 * Keeps every live widget in a handle table, plus a set of the live canvas handles, and answers
 * tree questions by following each widget's parent handle and children list. Creation adds a
 * canvas to that set, and each removal path erases the removed handles from it, so the set and the
 * table stay in step. Tree walks skip handles that no longer resolve and 0 entries in children
 * lists, which mark empty slots of split and header/footer containers. The free functions map each
 * kind to its name and to the roles it may take.
 */
#include "devhost/services/widget_tree.h"

#include <algorithm>
#include <map>

#include "devhost/base/plugin.h"

namespace kelvane::devhost {
namespace {

// Pairs each kind with its name; kind_name and kind_from_name both search this one table, so a
// name round-trips to its kind.
struct KindName {
    WidgetKind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {WidgetKind::row, "row"},
    {WidgetKind::column, "column"},
    {WidgetKind::margin_box, "margin_box"},
    {WidgetKind::sized_box, "sized_box"},
    {WidgetKind::center_box, "center_box"},
    {WidgetKind::stack, "stack"},
    {WidgetKind::scroll_view, "scroll_view"},
    {WidgetKind::frame, "frame"},
    {WidgetKind::clickable_box, "clickable_box"},
    {WidgetKind::label, "label"},
    {WidgetKind::text_block, "text_block"},
    {WidgetKind::button, "button"},
    {WidgetKind::text_input, "text_input"},
    {WidgetKind::text_area, "text_area"},
    {WidgetKind::slider, "slider"},
    {WidgetKind::checkbox, "checkbox"},
    {WidgetKind::separator, "separator"},
    {WidgetKind::spacer, "spacer"},
    {WidgetKind::canvas, "canvas"},
    {WidgetKind::dropdown, "dropdown"},
    {WidgetKind::list, "list"},
    {WidgetKind::split, "split"},
    {WidgetKind::header_footer, "header_footer"},
};

}  // namespace

// Linear search; a value with no entry gives "?".
const char* kind_name(WidgetKind kind) {
    for (const KindName& k : kKindNames) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

// Exact, case-sensitive match; any other string, the empty one included, gives nullopt.
std::optional<WidgetKind> kind_from_name(std::string_view name) {
    for (const KindName& k : kKindNames) {
        if (name == k.name) return k.kind;
    }
    return std::nullopt;
}

// Single-child kinds come through takes_one_child; split and header_footer are in neither list, so
// both give false.
bool takes_children(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::row:
        case WidgetKind::column:
        case WidgetKind::stack:
            return true;
        default:
            return takes_one_child(kind);
    }
}

bool takes_one_child(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::margin_box:
        case WidgetKind::sized_box:
        case WidgetKind::center_box:
        case WidgetKind::scroll_view:
        case WidgetKind::frame:
        case WidgetKind::clickable_box:
            return true;
        default:
            return false;
    }
}

bool holds_text(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::label:
        case WidgetKind::text_block:
        case WidgetKind::button:
        case WidgetKind::text_input:
        case WidgetKind::text_area:
        case WidgetKind::checkbox:
            return true;
        default:
            return false;
    }
}

bool is_text_entry(WidgetKind kind) {
    return kind == WidgetKind::text_input || kind == WidgetKind::text_area;
}

// Depth-first walk with an explicit stack. Children are pushed in reverse so the first child is
// popped first: for A with children B and C, and B with child D, the result is A, B, D, C. A root
// that does not resolve gives an empty result.
std::vector<WidgetHandle> WidgetTree::subtree(WidgetHandle root) const {
    std::vector<WidgetHandle> out;
    std::vector<WidgetHandle> stack{root};
    while (!stack.empty()) {
        WidgetHandle h = stack.back();
        stack.pop_back();
        const Widget* w = find(h);
        if (!w) continue;
        out.push_back(h);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            if (*it != 0) stack.push_back(*it);
        }
    }
    return out;
}

Widget& WidgetTree::create(Plugin* owner, WidgetKind kind) {
    Widget& w = widgets_.add(owner);
    w.kind = kind;
    // Recorded at creation so canvases() lists them without a walk.
    if (kind == WidgetKind::canvas) canvases_.insert(w.handle);
    return w;
}

void WidgetTree::remove_subtree(WidgetHandle handle) {
    Widget* w = find(handle);
    if (!w) return;
    if (Widget* parent = find(w->parent)) {
        auto& c = parent->children;
        // Split and header/footer children are positional slots, so the removed child's slot
        // becomes 0 and the others keep their place; other containers drop it from the list.
        if (parent->kind == WidgetKind::split || parent->kind == WidgetKind::header_footer) {
            std::replace(c.begin(), c.end(), handle, WidgetHandle{0});
        } else {
            c.erase(std::remove(c.begin(), c.end(), handle), c.end());
        }
    }
    remove_unlinked(handle);
}

void WidgetTree::remove_children(WidgetHandle parent) {
    Widget* w = find(parent);
    if (!w) return;
    // Taken out of the parent at once: unlinking each child on its own would
    // search the parent's list once per child.
    std::vector<WidgetHandle> children = std::move(w->children);
    // A moved-from vector is valid but unspecified; clearing makes sure the parent's list is
    // empty.
    w->children.clear();
    for (WidgetHandle c : children) {
        if (c != 0) remove_unlinked(c);
    }
}

void WidgetTree::remove_unlinked(WidgetHandle handle) {
    // Each removed handle also leaves the canvas set, which would otherwise keep handles that no
    // longer resolve.
    for (WidgetHandle h : subtree(handle)) {
        canvases_.erase(h);
        widgets_.remove(h);
    }
}

void WidgetTree::remove_owned_by(const Plugin* owner) {
    widgets_.remove_owned_by(owner, [&](const Widget& w) { canvases_.erase(w.handle); });
}

WidgetHandle WidgetTree::root_of(WidgetHandle handle) const {
    const Widget* w = find(handle);
    // The parent chain is acyclic: add_child refuses a widget that already has a parent
    // and any child that is an ancestor of its new parent.
    while (w && w->parent != 0) {
        const Widget* p = find(w->parent);
        // A parent that no longer resolves ends the climb, so the topmost widget still present is
        // returned; an unknown handle gives 0.
        if (!p) break;
        w = p;
    }
    return w ? w->handle : 0;
}

// Counts the widget itself: is_ancestor(h, h) is true for a live h.
bool WidgetTree::is_ancestor(WidgetHandle ancestor, WidgetHandle handle) const {
    const Widget* w = find(handle);
    while (w) {
        if (w->handle == ancestor) return true;
        w = find(w->parent);
    }
    return false;
}

std::vector<std::string> WidgetTree::dump() const {
    // One line per plug-in: a panel's widgets are listed by `tree`.
    std::map<std::string, size_t> per_owner;
    // Ownerless widgets count under "?"; the map orders lines by owner name, and owners sharing a
    // name share a line.
    for (const Widget* w : widgets_.records()) ++per_owner[w->owner ? w->owner->name() : std::string("?")];
    std::vector<std::string> out;
    for (const auto& [owner, n] : per_owner) out.push_back(owner + ": " + std::to_string(n) + " widget(s)");
    return out;
}

}  // namespace kelvane::devhost
