/*
 * Wraps the panel, pane and dialog entries of KelvaneHostTable as const member functions, each
 * forwarding its arguments unchanged to one table entry through a helper inherited from
 * HostAppEntries. The helper depends on the result type: the two creators go through call_or with
 * kNoId, actions go through call_void and return a bool, and queries go through call_optional and
 * give a std::optional<int32_t>. Ids from create_widget_panel and create_dialog are passed back to
 * the calls that name a panel or dialog.
 */
#pragma once
// HostApi, second layer: widget panels, panes and dialogs.

#include "plugin_support/host_app_entries.h"

namespace kelvane {

// Holds no state of its own and reuses the base constructors, so what a call returns when the
// table cannot serve it is decided by the inherited helpers.
class HostPanelEntries : public HostAppEntries {
public:
    using HostAppEntries::HostAppEntries;

    // Widget panels.
    [[nodiscard]] int32_t create_widget_panel(const char* placement, float size_fraction,
                                              const char* title) const {  // 199
        // kNoId goes to call_or alongside the real arguments, so a caller compares the result with
        // kNoId before passing it on as a panel id.
        return call_or(&KelvaneHostTable::create_widget_panel, kNoId, placement, size_fraction, title);
    }
    bool set_panel_root(int32_t panel_id, WidgetHandle root) const {  // 200
        return call_void(&KelvaneHostTable::set_panel_root, panel_id, root);
    }
    [[nodiscard]] std::optional<int32_t> is_panel_open(int32_t panel_id) const {  // 201
        // An int32_t wrapped in optional rather than a bool, so an empty result and a zero result
        // stay distinct for the caller.
        return call_optional(&KelvaneHostTable::is_panel_open, panel_id);
    }
    bool destroy_panel(int32_t panel_id) const { return call_void(&KelvaneHostTable::destroy_panel, panel_id); }  // 202
    bool request_panel_redraw(int32_t panel_id) const {                                                           // 203
        return call_void(&KelvaneHostTable::request_panel_redraw, panel_id);
    }
    // begin_panel_update and end_panel_update reach separate table entries; nothing here tracks
    // nesting or checks that the two calls are balanced.
    bool begin_panel_update(int32_t panel_id) const {  // 204
        return call_void(&KelvaneHostTable::begin_panel_update, panel_id);
    }
    bool end_panel_update(int32_t panel_id) const {  // 205
        return call_void(&KelvaneHostTable::end_panel_update, panel_id);
    }
    bool focus_widget(int32_t panel_id, WidgetHandle widget) const {  // 206
        return call_void(&KelvaneHostTable::focus_widget, panel_id, widget);
    }
    [[nodiscard]] std::optional<int32_t> is_widget_focused(int32_t panel_id, WidgetHandle widget) const {  // 207
        return call_optional(&KelvaneHostTable::is_widget_focused, panel_id, widget);
    }
    // user travels with callback untouched; this class neither stores, reads nor frees it.
    bool set_panel_drop_handler(int32_t panel_id, DropCallback callback, void* user) const {  // 208
        return call_void(&KelvaneHostTable::set_panel_drop_handler, panel_id, callback, user);
    }

    // Panes and panel sizes.
    [[nodiscard]] std::optional<int32_t> get_focused_pane() const {  // 116
        return call_optional(&KelvaneHostTable::get_focused_pane);
    }
    [[nodiscard]] std::optional<int32_t> get_panel_pane(int32_t panel_id) const {  // 118
        return call_optional(&KelvaneHostTable::get_panel_pane, panel_id);
    }
    // width and height are raw out-pointers handed straight to the table; nothing here checks them
    // for null or fills them when the optional comes back empty.
    [[nodiscard]] std::optional<int32_t> get_panel_size(int32_t panel_id, int32_t* width,
                                                        int32_t* height) const {  // 119
        return call_optional(&KelvaneHostTable::get_panel_size, panel_id, width, height);
    }

    // Panel handlers; a null callback and user pointer remove one.
    bool set_panel_context_reset_handler(int32_t panel_id, PanelContextResetCallback callback,
                                         void* user) const {  // 135
        return call_void(&KelvaneHostTable::set_panel_context_reset_handler, panel_id, callback, user);
    }
    bool set_panel_key_handler(int32_t panel_id, PanelKeyCallback callback, void* user) const {  // 147
        return call_void(&KelvaneHostTable::set_panel_key_handler, panel_id, callback, user);
    }
    bool set_panel_focus_handler(int32_t panel_id, PanelFocusCallback callback, void* user) const {  // 150
        return call_void(&KelvaneHostTable::set_panel_focus_handler, panel_id, callback, user);
    }
    [[nodiscard]] std::optional<int32_t> is_panel_focused(int32_t panel_id) const {  // 151
        return call_optional(&KelvaneHostTable::is_panel_focused, panel_id);
    }

    // Dialogs.
    [[nodiscard]] int32_t create_dialog(const char* title, int32_t width, int32_t height, int32_t flags) const {  // 268
        // As with panels, kNoId is the value call_or is given besides the dialog's arguments, so
        // compare against it before using the id.
        return call_or(&KelvaneHostTable::create_dialog, kNoId, title, width, height, flags);
    }
    bool set_dialog_root(int32_t dialog_id, WidgetHandle root) const {  // 269
        return call_void(&KelvaneHostTable::set_dialog_root, dialog_id, root);
    }
    [[nodiscard]] std::optional<int32_t> is_dialog_open(int32_t dialog_id) const {  // 270
        return call_optional(&KelvaneHostTable::is_dialog_open, dialog_id);
    }
    bool destroy_dialog(int32_t dialog_id) const {  // 271
        return call_void(&KelvaneHostTable::destroy_dialog, dialog_id);
    }
    bool clear_dialog(int32_t dialog_id) const { return call_void(&KelvaneHostTable::clear_dialog, dialog_id); }  // 272
    bool show_dialog(int32_t dialog_id) const { return call_void(&KelvaneHostTable::show_dialog, dialog_id); }    // 273
};

}  // namespace kelvane
