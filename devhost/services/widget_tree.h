#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/handle_table.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

enum class WidgetKind {
    row,
    column,
    margin_box,
    sized_box,
    center_box,
    stack,
    scroll_view,
    frame,
    clickable_box,
    label,
    text_block,
    button,
    text_input,
    text_area,
    slider,
    checkbox,
    separator,
    spacer,
    canvas,
    dropdown,
    list,
    split,
    header_footer,
};

const char* kind_name(WidgetKind kind);  // "row", "text_input", "header_footer" ...
std::optional<WidgetKind> kind_from_name(std::string_view name);

// A canvas side above this is refused: no panel is that large, and every
// framebuffer of that size must still fit in memory.
constexpr float kMaxCanvasSide = 4096.0f;

bool takes_children(WidgetKind kind);   // add_child is allowed
bool takes_one_child(WidgetKind kind);  // ... but only once
bool holds_text(WidgetKind kind);       // set_text / get_text apply
bool is_text_entry(WidgetKind kind);    // the user can type into it

template <class Fn>
struct Registered {
    Fn fn = nullptr;
    void* user = nullptr;
    explicit operator bool() const { return fn != nullptr; }
};

// A list row as the host keeps it: every text copied during set_list_rows.
struct StoredRow {
    std::optional<std::string> text, detail, meta, badge;
    uint32_t image = 0;
    int32_t flags = 0;
    uint32_t reserved0 = 0, reserved1 = 0;
};

struct Widget {
    WidgetHandle handle = 0;
    WidgetKind kind = WidgetKind::spacer;
    Plugin* owner = nullptr;

    // Construction arguments, as passed.
    std::string text;
    std::optional<std::string> placeholder;
    int32_t style = 0, mode = 0, rows = 0, orientation = 0, frame_style = 0;
    float spacing = 0;
    std::array<float, 4> margins{};
    float width = 0, height = 0, padding_x = 0, padding_y = 0;
    float min = 0, max = 0, value = 0, step = 0;
    float split_min = 0, split_initial = 0, split_max = 0;
    float header_height = 0, footer_height = 0;

    // State the plug-in or the user changed since.
    bool checked = false;
    std::vector<std::string> items;
    int32_t selected_index = -1;
    std::vector<StoredRow> list_rows;
    int32_t list_selection = -1;
    int32_t list_style = 0;
    int32_t visibility = 0;  // 0 shown; anything else hidden
    std::optional<uint32_t> text_color;
    int scroll_to_end_requests = 0;
    std::optional<std::array<int, 2>> layout_size;  // a canvas's size when the test lays it out

    WidgetHandle parent = 0;
    // Split: {first, second}; header/footer layout: {header, body, footer};
    // both may hold 0 for an empty part. Other containers: added children in order.
    std::vector<WidgetHandle> children;

    Registered<ClickCallback> on_click;
    Registered<ValueCallback> on_value;
    Registered<ToggleCallback> on_toggle;
    Registered<TextCallback> on_text;
    Registered<SelectCallback> on_select;
    Registered<SelectCallback> on_activate;
    Registered<DrawCallback> on_draw;
    Registered<CanvasEventCallback> on_canvas_event;
};

// Every widget the plug-ins created and have not lost, by handle.
class WidgetTree : public Service {
public:
    Widget& create(Plugin* owner, WidgetKind kind);
    Widget* find(WidgetHandle handle) { return widgets_.find(handle); }
    const Widget* find(WidgetHandle handle) const { return widgets_.find(handle); }
    // The handle was given out once and its widget has been removed since.
    bool was_removed(WidgetHandle handle) const { return widgets_.was_removed(handle); }
    // Removes the widget and everything below it, and unlinks it from its parent.
    void remove_subtree(WidgetHandle handle);
    void remove_children(WidgetHandle parent);
    void remove_owned_by(const Plugin* owner);
    // Every live canvas, by handle: what a frame paints is found without
    // walking the panels' other widgets.
    const std::set<WidgetHandle>& canvases() const { return canvases_; }
    // The widget and everything below it, parents before children.
    std::vector<WidgetHandle> subtree(WidgetHandle root) const;
    // The topmost ancestor (the widget itself when it has no parent).
    WidgetHandle root_of(WidgetHandle handle) const;
    bool is_ancestor(WidgetHandle ancestor, WidgetHandle handle) const;
    size_t size() const { return widgets_.size(); }
    HandleTable<Widget, WidgetHandle, &Widget::handle>& table() { return widgets_; }

    // ---- Service ----
    const char* name() const override { return "widgets"; }
    void forget(Plugin& plugin) override { remove_owned_by(&plugin); }
    size_t count_owned_by(const Plugin* owner) const override { return widgets_.count_owned_by(owner); }
    std::vector<std::string> dump() const override;

private:
    // Removes the widget and everything below it; its parent no longer lists it.
    void remove_unlinked(WidgetHandle handle);

    HandleTable<Widget, WidgetHandle, &Widget::handle> widgets_;
    std::set<WidgetHandle> canvases_;
};

}  // namespace kelvane::devhost
