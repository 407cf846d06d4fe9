/*
 * Wraps the widget entries of KelvaneHostTable: creators for containers, layouts and leaf widgets,
 * calls that build the widget tree and set content, and setters that register callbacks. Every
 * creator goes through call_or with kNoWidget, every setter through call_void returning a bool,
 * and get_text through call_optional. A typical build makes handles with the creators, links them
 * with add_child or the split and header-footer layouts, and hands the root to a panel or dialog
 * through the base class. No arguments are checked here; sizes, counts and handles reach the host
 * exactly as given.
 */
#pragma once
// HostApi, third layer: widgets, canvases and their callbacks.

#include "plugin_support/host_panel_entries.h"

namespace kelvane {

// Adds only forwarding methods; the class keeps no handles, so destroying or reusing widgets is
// managed entirely through the table.
class HostWidgetEntries : public HostPanelEntries {
public:
    using HostPanelEntries::HostPanelEntries;

    // Containers and layouts.
    [[nodiscard]] WidgetHandle create_row(float spacing) const {  // 209
        // kNoWidget is the value handed to call_or with the spacing; if not checked, it flows into
        // add_child or a layout creator as an ordinary handle.
        return call_or(&KelvaneHostTable::create_row, kNoWidget, spacing);
    }
    [[nodiscard]] WidgetHandle create_column(float spacing) const {  // 210
        return call_or(&KelvaneHostTable::create_column, kNoWidget, spacing);
    }
    // The four margins are forwarded in the order given; which side each one applies to is decided
    // by the table entry.
    [[nodiscard]] WidgetHandle create_margin_box(float m1, float m2, float m3, float m4) const {  // 211
        return call_or(&KelvaneHostTable::create_margin_box, kNoWidget, m1, m2, m3, m4);
    }
    [[nodiscard]] WidgetHandle create_sized_box(float width, float height) const {  // 212
        return call_or(&KelvaneHostTable::create_sized_box, kNoWidget, width, height);
    }
    [[nodiscard]] WidgetHandle create_center_box() const {
        return call_or(&KelvaneHostTable::create_center_box, kNoWidget);
    }  // 213
    [[nodiscard]] WidgetHandle create_stack() const {
        return call_or(&KelvaneHostTable::create_stack, kNoWidget);
    }                                                        // 214
    [[nodiscard]] WidgetHandle create_scroll_view() const {  // 215
        return call_or(&KelvaneHostTable::create_scroll_view, kNoWidget);
    }
    [[nodiscard]] WidgetHandle create_frame(float padding_x, float padding_y, int32_t style) const {  // 217
        return call_or(&KelvaneHostTable::create_frame, kNoWidget, padding_x, padding_y, style);
    }
    [[nodiscard]] WidgetHandle create_clickable_box() const {  // 219
        return call_or(&KelvaneHostTable::create_clickable_box, kNoWidget);
    }
    // first and second must already be created handles; the three sizes are forwarded without
    // checking that min_size <= initial_size <= max_size.
    [[nodiscard]] WidgetHandle create_split(WidgetHandle first, WidgetHandle second, float min_size, float initial_size,
                                            float max_size) const {  // 264
        return call_or(&KelvaneHostTable::create_split, kNoWidget, first, second, min_size, initial_size, max_size);
    }
    [[nodiscard]] WidgetHandle create_header_footer_layout(WidgetHandle header, float header_height, WidgetHandle body,
                                                           WidgetHandle footer, float footer_height) const {  // 265
        // The arguments keep the declared order, so each height follows its own widget: header,
        // header_height, body, footer, footer_height.
        return call_or(&KelvaneHostTable::create_header_footer_layout, kNoWidget, header, header_height, body, footer,
                       footer_height);
    }

    // Widgets.
    [[nodiscard]] WidgetHandle create_label(const char* text, int32_t style) const {  // 220
        return call_or(&KelvaneHostTable::create_label, kNoWidget, text, style);
    }
    [[nodiscard]] WidgetHandle create_text_block(const char* text, int32_t style, int32_t mode) const {  // 221
        return call_or(&KelvaneHostTable::create_text_block, kNoWidget, text, style, mode);
    }
    [[nodiscard]] WidgetHandle create_button(const char* text, int32_t style) const {  // 222
        return call_or(&KelvaneHostTable::create_button, kNoWidget, text, style);
    }
    [[nodiscard]] WidgetHandle create_text_input(const char* placeholder) const {  // 223
        return call_or(&KelvaneHostTable::create_text_input, kNoWidget, placeholder);
    }
    [[nodiscard]] WidgetHandle create_text_area(const char* placeholder, int32_t rows) const {  // 224
        return call_or(&KelvaneHostTable::create_text_area, kNoWidget, placeholder, rows);
    }
    // No range checks: a value outside [min, max] or a step of 0 reaches the host unchanged.
    [[nodiscard]] WidgetHandle create_slider(float min, float max, float value, float step) const {  // 226
        return call_or(&KelvaneHostTable::create_slider, kNoWidget, min, max, value, step);
    }
    // checked is an int32_t, not a bool, matching the table's entry; the same holds for
    // set_checked.
    [[nodiscard]] WidgetHandle create_checkbox(const char* text, int32_t checked) const {  // 227
        return call_or(&KelvaneHostTable::create_checkbox, kNoWidget, text, checked);
    }
    [[nodiscard]] WidgetHandle create_separator(int32_t orientation) const {  // 228
        return call_or(&KelvaneHostTable::create_separator, kNoWidget, orientation);
    }
    [[nodiscard]] WidgetHandle create_spacer() const {
        return call_or(&KelvaneHostTable::create_spacer, kNoWidget);
    }                                                                            // 229
    [[nodiscard]] WidgetHandle create_canvas(float width, float height) const {  // 230
        return call_or(&KelvaneHostTable::create_canvas, kNoWidget, width, height);
    }
    [[nodiscard]] WidgetHandle create_dropdown() const {
        return call_or(&KelvaneHostTable::create_dropdown, kNoWidget);
    }  // 231
    [[nodiscard]] WidgetHandle create_list() const {
        return call_or(&KelvaneHostTable::create_list, kNoWidget);
    }  // 232

    // Tree and content.
    bool add_child(WidgetHandle parent, WidgetHandle child) const {  // 233
        // Links a child under a parent; a kNoWidget parent or child is passed through like any
        // other handle.
        return call_void(&KelvaneHostTable::add_child, parent, child);
    }
    bool clear_children(WidgetHandle parent) const {  // 236
        return call_void(&KelvaneHostTable::clear_children, parent);
    }
    bool set_text(WidgetHandle widget, const char* text) const {  // 238
        return call_void(&KelvaneHostTable::set_text, widget, text);
    }
    bool set_value(WidgetHandle widget, float value) const {  // 239
        return call_void(&KelvaneHostTable::set_value, widget, value);
    }
    bool set_checked(WidgetHandle widget, int32_t checked) const {  // 240
        return call_void(&KelvaneHostTable::set_checked, widget, checked);
    }
    bool set_visibility(WidgetHandle widget, int32_t mode) const {  // 241
        return call_void(&KelvaneHostTable::set_visibility, widget, mode);
    }
    [[nodiscard]] std::optional<int32_t> get_text(WidgetHandle widget, char* buffer, int32_t capacity) const {  // 246
        // buffer and capacity go to the table together; the optional carries the table's int32_t
        // result, and nothing here sizes or terminates buffer.
        return call_optional(&KelvaneHostTable::get_text, widget, buffer, capacity);
    }
    bool scroll_to_end(WidgetHandle widget) const {  // 257
        return call_void(&KelvaneHostTable::scroll_to_end, widget);
    }
    bool set_items(WidgetHandle widget, const char* const* items, int32_t count) const {  // 258
        // items must point to at least count C strings; count is int32_t and is neither checked
        // against the array nor for being negative.
        return call_void(&KelvaneHostTable::set_items, widget, items, count);
    }
    bool set_selected_index(WidgetHandle widget, int32_t index) const {  // 259
        return call_void(&KelvaneHostTable::set_selected_index, widget, index);
    }
    bool set_list_rows(WidgetHandle widget, const ListRow* rows, int32_t count) const {  // 260
        // Same contract as set_items: rows points to count ListRow values, read by the table and
        // not kept by this wrapper.
        return call_void(&KelvaneHostTable::set_list_rows, widget, rows, count);
    }
    bool set_list_selection(WidgetHandle widget, int32_t row) const {  // 262
        return call_void(&KelvaneHostTable::set_list_selection, widget, row);
    }
    bool set_list_style(WidgetHandle widget, int32_t style) const {  // 263
        return call_void(&KelvaneHostTable::set_list_style, widget, style);
    }
    bool set_text_color(WidgetHandle widget, uint32_t rgba) const {  // 266
        // rgba is a packed uint32_t forwarded as is; no channel order is applied here.
        return call_void(&KelvaneHostTable::set_text_color, widget, rgba);
    }

    // Callbacks; the canvas draw callback runs with the GL context current.
    bool set_click_callback(WidgetHandle widget, ClickCallback callback, void* user) const {  // 247
        // Each callback setter passes callback and user as a pair; this class neither stores nor
        // frees user.
        return call_void(&KelvaneHostTable::set_click_callback, widget, callback, user);
    }
    bool set_value_callback(WidgetHandle widget, ValueCallback callback, void* user) const {  // 248
        return call_void(&KelvaneHostTable::set_value_callback, widget, callback, user);
    }
    bool set_toggle_callback(WidgetHandle widget, ToggleCallback callback, void* user) const {  // 249
        return call_void(&KelvaneHostTable::set_toggle_callback, widget, callback, user);
    }
    bool set_text_callback(WidgetHandle widget, TextCallback callback, void* user) const {  // 250
        return call_void(&KelvaneHostTable::set_text_callback, widget, callback, user);
    }
    bool set_select_callback(WidgetHandle widget, SelectCallback callback, void* user) const {  // 251
        return call_void(&KelvaneHostTable::set_select_callback, widget, callback, user);
    }
    bool set_activate_callback(WidgetHandle widget, SelectCallback callback, void* user) const {  // 252
        // Takes the same SelectCallback type as set_select_callback, so one function can serve
        // both selection and activation.
        return call_void(&KelvaneHostTable::set_activate_callback, widget, callback, user);
    }
    bool set_draw_callback(WidgetHandle widget, DrawCallback callback, void* user) const {  // 253
        return call_void(&KelvaneHostTable::set_draw_callback, widget, callback, user);
    }
    bool set_canvas_event_callback(WidgetHandle widget, CanvasEventCallback callback, void* user) const {  // 254
        return call_void(&KelvaneHostTable::set_canvas_event_callback, widget, callback, user);
    }
};

}  // namespace kelvane
