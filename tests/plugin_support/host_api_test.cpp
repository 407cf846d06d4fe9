// HostApi over every table entry: against a host that offers nothing, and in
// the development host with exactly that one entry nulled, a wrapper gives the
// "none" result without calling through null; with the entry present it
// reaches the host. Nulling exactly the entry a wrapper names also shows that
// it calls that entry and no neighbour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devhost/core/host_table.h"
#include "devhost/host_fixture.h"
#include "plugin_support/host_api.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using devhost::Desktop;
using devhost::PluginOptions;
using devhost::Vault;
using test_support::TempDir;

// A plug-in with no callbacks of its own, used only to get a table and a host object from the
// development host.
const PluginDescriptor kBare = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// No-op handlers whose signatures match what each wrapper takes, so the rows can pass real
// function pointers.
void on_command(KelvaneHost*, void*) {}
int32_t on_event(KelvaneHost*, const char*, const char*, void*) {
    return 0;
}
void on_click(void*) {}
void on_value(float, void*) {}
void on_toggle(int32_t, void*) {}
void on_text(const char*, void*) {}
void on_select(int32_t, int32_t, void*) {}
void on_draw(const CanvasInfo*, void*) {}
void on_canvas_event(const void*, void*) {}
int32_t on_key(KelvaneHost*, int32_t, int32_t, int32_t, int32_t, int32_t, void*) {
    return 0;
}
void on_focus(KelvaneHost*, int32_t, int32_t, void*) {}
void on_reset(int32_t, void*) {}
void on_drop(KelvaneHost*, int32_t, const DropInfo*, void*) {}
void on_window_change(KelvaneHost*, int32_t, const char*, const char*) {}

// The fixture subscribes with `&g_token` and the unsubscribe row passes it again, so the pair
// matches a live subscription.
int g_token = 0;  // a user pointer that stays put

// What one plug-in made through the complete table before a row runs, so the
// row's own call has valid arguments even when its entry is nulled.
struct Fixture {
    HostApi api;  // the plug-in's table, maybe with one entry nulled
    // The complete table, called with the same host object: the host knows
    // its caller by the object, not by the table the call came through.
    const KelvaneHostTable* full = nullptr;
    // The host object the development host gave this plug-in; calls through `full` pass it so they
    // act as this plug-in.
    KelvaneHost* raw = nullptr;
    std::string name;
    std::string dir;
    std::string file;
    int32_t panel = kNoId;
    // Made with no root, so the set_panel_root row has a panel to give one to.
    int32_t bare_panel = kNoId;  // no root yet
    int32_t dialog = kNoId;
    WidgetHandle root = kNoWidget, label = kNoWidget, button = kNoWidget, input = kNoWidget, area = kNoWidget,
                 slider = kNoWidget, checkbox = kNoWidget, dropdown = kNoWidget, list = kNoWidget, canvas = kNoWidget,
                 scroll = kNoWidget, clickable = kNoWidget;
    // Labels made but never added to a parent, for rows that place a widget: add_child,
    // set_panel_root, set_dialog_root, create_split and create_header_footer_layout.
    WidgetHandle spare[3] = {kNoWidget, kNoWidget, kNoWidget};  // made, never placed
    uint32_t image = kNoObject;
};

// A call through the complete table, for a row's set-up and clean-up.
template <class R, class... P, class... A>
void direct(const Fixture& f, R (*KelvaneHostTable::*entry)(KelvaneHost*, P...), A... args) {
    // Does nothing when there is no complete table, as in the bare-host test, or when that entry
    // is null, so set-up and clean-up never call through null.
    if (f.full != nullptr && f.full->*entry != nullptr) (f.full->*entry)(f.raw, args...);
}

using Reach = bool (*)(Fixture&);

struct Row {
    // Index of the entry in the host table, counted in pointer-sized slots; slot_is_null and
    // null_table_entry use the same count.
    size_t position;
    const char* name;
    // Whether the development host offers it today; rows it does not offer
    // are checked against the null entry only.
    bool devhost;
    // Reads through `api`, so the row tests the wrapper, not the table.
    Reach call;  // true when the result is not the "none" result
};

// An empty optional is the "none" result for wrappers that return one.
bool got(const std::optional<int32_t>& r) {
    return r.has_value();
}

// Built anew on each call, so each row's lambda runs with the Fixture it is given; kRow and kItems
// are static so the pointers passed to set_list_rows and set_items outlive the call.
std::vector<Row> rows() {
    static const ListRow kRow{"text", "detail", nullptr, nullptr, 0, 1, 0, 0};
    static const char* const kItems[] = {"a", "b"};
    return {
        // Commands and events.
        {30, "register_command", true,
         [](Fixture& f) { return got(f.api.register_command((f.name + ".row").c_str(), "d", on_command, nullptr)); }},
        {31, "bind_key", true,
         [](Fixture& f) { return got(f.api.bind_key("Ctrl+Alt+F9", (f.name + ".fixture").c_str())); }},
        {33, "subscribe_event", true,
         [](Fixture& f) { return got(f.api.subscribe_event("row.event", on_event, &g_token)); }},
        {34, "unsubscribe_event", true, [](Fixture& f) { return f.api.unsubscribe_event("fixture.event", &g_token); }},
        // Files.
        {38, "list_directory", true,
         [](Fixture& f) {
             // Room for 4 entries; the call counts as reached when it gives a value, whatever the
             // count.
             DirEntry entries[4];
             return got(f.api.list_directory(f.dir.c_str(), entries, 4));
         }},
        {39, "read_file", true, [](Fixture& f) { return f.api.read_file(f.file.c_str(), nullptr, 0).has_value(); }},
        {40, "directory_exists", true, [](Fixture& f) { return got(f.api.directory_exists(f.dir.c_str())); }},
        {41, "stat_file", true,
         [](Fixture& f) {
             FileStat st{};
             return got(f.api.stat_file(f.file.c_str(), &st));
         }},
        // Desktop, log, configuration.
        {46, "get_clipboard_text", true, [](Fixture& f) { return f.api.get_clipboard_text().has_value(); }},
        {48, "open_url", true, [](Fixture& f) { return f.api.open_url("https://example.invalid/"); }},
        {49, "log_info", true, [](Fixture& f) { return f.api.log_info(f.name.c_str(), "i"); }},
        {50, "log_warn", true, [](Fixture& f) { return f.api.log_warn(f.name.c_str(), "w"); }},
        {51, "log_error", true, [](Fixture& f) { return f.api.log_error(f.name.c_str(), "e"); }},
        {56, "get_plugin_config", true, [](Fixture& f) { return f.api.get_plugin_config(f.name.c_str()).has_value(); }},
        {57, "set_plugin_config", true, [](Fixture& f) { return got(f.api.set_plugin_config("{\"a\":1}", 0)); }},
        {62, "show_notification", true, [](Fixture& f) { return f.api.show_notification("T", "m", "info", 2, 0); }},
        {67, "create_image", true,
         [](Fixture& f) {
             // One 1x1 RGBA pixel, 4 bytes.
             const uint8_t rgba[4] = {1, 2, 3, 4};
             return f.api.create_image(rgba, 1, 1) != kNoObject;
         }},
        {71, "destroy_image", true, [](Fixture& f) { return f.api.destroy_image(f.image); }},
        // Vault.
        {167, "vault_set", true, [](Fixture& f) { return got(f.api.vault_set("row", "k", "v")); }},
        {168, "vault_get", true,
         [](Fixture& f) {
             // The value is freed through the complete table, so a string got from the host is
             // given back even when this row's table has vault_free nulled.
             char* value = nullptr;
             const bool reached = got(f.api.vault_get("fixture", "k", &value));
             // Only freed when the host handed one back; a nulled entry leaves `value` null.
             if (value != nullptr) direct(f, &KelvaneHostTable::vault_free, value);
             return reached;
         }},
        {169, "vault_has", true, [](Fixture& f) { return got(f.api.vault_has("fixture", "k")); }},
        {170, "vault_delete", true, [](Fixture& f) { return got(f.api.vault_delete("fixture", "k")); }},
        {171, "vault_free", true,
         [](Fixture& f) {
             // The value is fetched through the complete table so there is something to free even
             // when vault_get is the entry nulled.
             char* value = nullptr;
             direct(f, &KelvaneHostTable::vault_get, "fixture", "k", &value);
             const bool reached = f.api.vault_free(value);
             // When the wrapper did not reach the host, the string is freed directly so the host's
             // allocation is still given back.
             if (!reached) direct(f, &KelvaneHostTable::vault_free, value);
             return reached;
         }},
        {172, "vault_last_error", true, [](Fixture& f) { return f.api.vault_last_error().has_value(); }},
        // Panels, panes and handlers.
        {199, "create_widget_panel", true,
         [](Fixture& f) { return f.api.create_widget_panel("right", 0.3f, "R") != kNoId; }},
        {200, "set_panel_root", true, [](Fixture& f) { return f.api.set_panel_root(f.bare_panel, f.spare[0]); }},
        {201, "is_panel_open", true, [](Fixture& f) { return got(f.api.is_panel_open(f.panel)); }},
        {202, "destroy_panel", true, [](Fixture& f) { return f.api.destroy_panel(f.panel); }},
        {203, "request_panel_redraw", true, [](Fixture& f) { return f.api.request_panel_redraw(f.panel); }},
        {204, "begin_panel_update", true,
         [](Fixture& f) {
             // begin and end are paired: a begin that reached the host is closed through the
             // complete table so the panel is not left in an update.
             const bool reached = f.api.begin_panel_update(f.panel);
             if (reached) direct(f, &KelvaneHostTable::end_panel_update, f.panel);
             return reached;
         }},
        {205, "end_panel_update", true,
         [](Fixture& f) {
             // An update is opened through the complete table first so the end being tested has
             // one to close; if the wrapper did not reach the host, it is closed directly.
             direct(f, &KelvaneHostTable::begin_panel_update, f.panel);
             const bool reached = f.api.end_panel_update(f.panel);
             if (!reached) direct(f, &KelvaneHostTable::end_panel_update, f.panel);
             return reached;
         }},
        {206, "focus_widget", true, [](Fixture& f) { return f.api.focus_widget(f.panel, f.input); }},
        {207, "is_widget_focused", true, [](Fixture& f) { return got(f.api.is_widget_focused(f.panel, f.input)); }},
        {208, "set_panel_drop_handler", true,
         [](Fixture& f) { return f.api.set_panel_drop_handler(f.panel, on_drop, nullptr); }},
        {116, "get_focused_pane", true, [](Fixture& f) { return got(f.api.get_focused_pane()); }},
        {118, "get_panel_pane", true, [](Fixture& f) { return got(f.api.get_panel_pane(f.panel)); }},
        {119, "get_panel_size", true,
         [](Fixture& f) {
             int32_t w = 0, h = 0;
             return got(f.api.get_panel_size(f.panel, &w, &h));
         }},
        {135, "set_panel_context_reset_handler", true,
         [](Fixture& f) { return f.api.set_panel_context_reset_handler(f.panel, on_reset, nullptr); }},
        {147, "set_panel_key_handler", true,
         [](Fixture& f) { return f.api.set_panel_key_handler(f.panel, on_key, nullptr); }},
        {150, "set_panel_focus_handler", true,
         [](Fixture& f) { return f.api.set_panel_focus_handler(f.panel, on_focus, nullptr); }},
        {151, "is_panel_focused", true, [](Fixture& f) { return got(f.api.is_panel_focused(f.panel)); }},
        // Dialogs.
        {268, "create_dialog", true, [](Fixture& f) { return f.api.create_dialog("R", 200, 100, 0) != kNoId; }},
        {269, "set_dialog_root", true,
         [](Fixture& f) {
             // The fixture's dialog already has a root, so it is cleared through the complete
             // table before the wrapper sets a spare as the new root.
             direct(f, &KelvaneHostTable::clear_dialog, f.dialog);
             return f.api.set_dialog_root(f.dialog, f.spare[0]);
         }},
        {270, "is_dialog_open", true, [](Fixture& f) { return got(f.api.is_dialog_open(f.dialog)); }},
        {271, "destroy_dialog", true, [](Fixture& f) { return f.api.destroy_dialog(f.dialog); }},
        {272, "clear_dialog", true, [](Fixture& f) { return f.api.clear_dialog(f.dialog); }},
        {273, "show_dialog", true, [](Fixture& f) { return f.api.show_dialog(f.dialog); }},
        // Containers and widgets.
        {209, "create_row", true, [](Fixture& f) { return f.api.create_row(4) != kNoWidget; }},
        {210, "create_column", true, [](Fixture& f) { return f.api.create_column(4) != kNoWidget; }},
        {211, "create_margin_box", true, [](Fixture& f) { return f.api.create_margin_box(1, 2, 3, 4) != kNoWidget; }},
        {212, "create_sized_box", true, [](Fixture& f) { return f.api.create_sized_box(10, -1) != kNoWidget; }},
        {213, "create_center_box", true, [](Fixture& f) { return f.api.create_center_box() != kNoWidget; }},
        {214, "create_stack", true, [](Fixture& f) { return f.api.create_stack() != kNoWidget; }},
        {215, "create_scroll_view", true, [](Fixture& f) { return f.api.create_scroll_view() != kNoWidget; }},
        {217, "create_frame", true, [](Fixture& f) { return f.api.create_frame(8, 8, 0) != kNoWidget; }},
        {219, "create_clickable_box", true, [](Fixture& f) { return f.api.create_clickable_box() != kNoWidget; }},
        {220, "create_label", true, [](Fixture& f) { return f.api.create_label("L", 0) != kNoWidget; }},
        {221, "create_text_block", true, [](Fixture& f) { return f.api.create_text_block("B", 2, 0) != kNoWidget; }},
        {222, "create_button", true, [](Fixture& f) { return f.api.create_button("B", 0) != kNoWidget; }},
        {223, "create_text_input", true, [](Fixture& f) { return f.api.create_text_input("p") != kNoWidget; }},
        {224, "create_text_area", true, [](Fixture& f) { return f.api.create_text_area("p", 3) != kNoWidget; }},
        {226, "create_slider", true, [](Fixture& f) { return f.api.create_slider(0, 10, 5, 1) != kNoWidget; }},
        {227, "create_checkbox", true, [](Fixture& f) { return f.api.create_checkbox("C", 0) != kNoWidget; }},
        {228, "create_separator", true, [](Fixture& f) { return f.api.create_separator(0) != kNoWidget; }},
        {229, "create_spacer", true, [](Fixture& f) { return f.api.create_spacer() != kNoWidget; }},
        {230, "create_canvas", true, [](Fixture& f) { return f.api.create_canvas(64, 48) != kNoWidget; }},
        {231, "create_dropdown", true, [](Fixture& f) { return f.api.create_dropdown() != kNoWidget; }},
        {232, "create_list", true, [](Fixture& f) { return f.api.create_list() != kNoWidget; }},
        {264, "create_split", true,
         [](Fixture& f) { return f.api.create_split(f.spare[0], f.spare[1], 10, 20, 30) != kNoWidget; }},
        {265, "create_header_footer_layout", true,
         [](Fixture& f) {
             // All three spares are used: the first and last with sizes 40 and 20 around the
             // middle one.
             return f.api.create_header_footer_layout(f.spare[0], 40, f.spare[1], f.spare[2], 20) != kNoWidget;
         }},
        // Tree and content.
        {233, "add_child", true, [](Fixture& f) { return f.api.add_child(f.root, f.spare[0]); }},
        {236, "clear_children", true, [](Fixture& f) { return f.api.clear_children(f.root); }},
        {238, "set_text", true, [](Fixture& f) { return f.api.set_text(f.label, "x"); }},
        {239, "set_value", true, [](Fixture& f) { return f.api.set_value(f.slider, 2); }},
        {240, "set_checked", true, [](Fixture& f) { return f.api.set_checked(f.checkbox, 1); }},
        {241, "set_visibility", true, [](Fixture& f) { return f.api.set_visibility(f.label, 2); }},
        {246, "get_text", true,
         [](Fixture& f) {
             // A 16-byte buffer for the text input's contents; the call counts as reached when it
             // gives a value.
             char buffer[16] = {};
             return got(f.api.get_text(f.input, buffer, 16));
         }},
        {257, "scroll_to_end", true, [](Fixture& f) { return f.api.scroll_to_end(f.scroll); }},
        {258, "set_items", true, [](Fixture& f) { return f.api.set_items(f.dropdown, kItems, 2); }},
        {259, "set_selected_index", true, [](Fixture& f) { return f.api.set_selected_index(f.dropdown, 1); }},
        {260, "set_list_rows", true, [](Fixture& f) { return f.api.set_list_rows(f.list, &kRow, 1); }},
        {262, "set_list_selection", true, [](Fixture& f) { return f.api.set_list_selection(f.list, 0); }},
        {263, "set_list_style", true, [](Fixture& f) { return f.api.set_list_style(f.list, 1); }},
        {266, "set_text_color", true, [](Fixture& f) { return f.api.set_text_color(f.label, 0xFF0000FFu); }},
        // Callbacks.
        {247, "set_click_callback", true,
         [](Fixture& f) { return f.api.set_click_callback(f.button, on_click, nullptr); }},
        {248, "set_value_callback", true,
         [](Fixture& f) { return f.api.set_value_callback(f.slider, on_value, nullptr); }},
        {249, "set_toggle_callback", true,
         [](Fixture& f) { return f.api.set_toggle_callback(f.checkbox, on_toggle, nullptr); }},
        {250, "set_text_callback", true, [](Fixture& f) { return f.api.set_text_callback(f.input, on_text, nullptr); }},
        {251, "set_select_callback", true,
         [](Fixture& f) { return f.api.set_select_callback(f.dropdown, on_select, nullptr); }},
        {252, "set_activate_callback", true,
         [](Fixture& f) { return f.api.set_activate_callback(f.list, on_select, nullptr); }},
        {253, "set_draw_callback", true,
         [](Fixture& f) { return f.api.set_draw_callback(f.canvas, on_draw, nullptr); }},
        {254, "set_canvas_event_callback", true,
         [](Fixture& f) { return f.api.set_canvas_event_callback(f.canvas, on_canvas_event, nullptr); }},
        // Audio, effects, tool windows and the effect chain: not in the development host yet.
        {75, "audio_stream_create", false, [](Fixture& f) { return f.api.audio_stream_create(1) != kNoObject; }},
        {76, "audio_stream_destroy", false, [](Fixture& f) { return f.api.audio_stream_destroy(1); }},
        {77, "audio_stream_start", false, [](Fixture& f) { return f.api.audio_stream_start(1); }},
        {78, "audio_stream_pause", false, [](Fixture& f) { return f.api.audio_stream_pause(1); }},
        {79, "audio_stream_stop", false, [](Fixture& f) { return f.api.audio_stream_stop(1); }},
        {80, "audio_stream_write", false,
         [](Fixture& f) {
             // The audio and effect rows pass object 1 without making one, since they are only run
             // with their entry nulled, where the wrapper must give "none" before any id is looked
             // at.
             const float samples[2] = {0, 0};
             return got(f.api.audio_stream_write(1, samples, 2));
         }},
        {81, "audio_stream_set_volume", false, [](Fixture& f) { return f.api.audio_stream_set_volume(1, 0.5f); }},
        {83, "audio_stream_get_position", false,
         [](Fixture& f) { return f.api.audio_stream_get_position(1).has_value(); }},
        {84, "audio_stream_set_metadata", false,
         [](Fixture& f) { return f.api.audio_stream_set_metadata(1, "t", "a", "b", 1.0, 0.0, 1, 1, 1, 0, 0); }},
        {85, "audio_stream_flush", false, [](Fixture& f) { return f.api.audio_stream_flush(1); }},
        {86, "get_audio_output_format", false,
         [](Fixture& f) {
             // Out-parameters for the rate and channel count; only whether the call gave a value
             // is checked.
             int32_t rate = 0, channels = 0;
             return got(f.api.get_audio_output_format(&rate, &channels));
         }},
        {87, "audio_capture_open", false, [](Fixture& f) { return f.api.audio_capture_open() != kNoObject; }},
        {88, "audio_capture_close", false, [](Fixture& f) { return f.api.audio_capture_close(1); }},
        {89, "audio_capture_start", false, [](Fixture& f) { return f.api.audio_capture_start(1); }},
        {90, "audio_capture_stop", false, [](Fixture& f) { return f.api.audio_capture_stop(1); }},
        {91, "audio_capture_read", false,
         [](Fixture& f) {
             // Room for 4 samples.
             float buffer[4];
             return f.api.audio_capture_read(1, buffer, 4).has_value();
         }},
        {173, "get_media_volume", false, [](Fixture& f) { return f.api.get_media_volume().has_value(); }},
        {174, "set_media_volume", false, [](Fixture& f) { return f.api.set_media_volume(0.5f); }},
        {104, "create_effect", false,
         [](Fixture& f) {
             // One shader source for one stage; the last argument is passed as null.
             const char* sources[1] = {"void main() {}"};
             return f.api.create_effect("e", 1, sources, nullptr) != kNoObject;
         }},
        {105, "destroy_effect", false, [](Fixture& f) { return f.api.destroy_effect(1); }},
        {106, "update_effect_source", false, [](Fixture& f) { return got(f.api.update_effect_source(1, 0, "x")); }},
        {107, "get_effect_error", false, [](Fixture& f) { return f.api.get_effect_error(0).has_value(); }},
        {108, "attach_effect", false, [](Fixture& f) { return f.api.attach_effect(1, 1, 1, 0); }},
        {109, "detach_effect", false, [](Fixture& f) { return f.api.detach_effect(1, 1, 1); }},
        {110, "set_effect_param", false, [](Fixture& f) { return f.api.set_effect_param(1, "u_mix", 0.5f); }},
        {115, "get_effect_params", false, [](Fixture& f) { return f.api.get_effect_params(1).has_value(); }},
        {59, "destroy_window", false, [](Fixture& f) { return f.api.destroy_window(1); }},
        {60, "create_window", false, [](Fixture& f) { return f.api.create_window("W", 300, 200, 1) != kNoId; }},
        {120, "window_add_label", false, [](Fixture& f) { return f.api.window_add_label(1, "l"); }},
        {121, "window_add_separator", false, [](Fixture& f) { return f.api.window_add_separator(1); }},
        {122, "window_add_slider", false,
         [](Fixture& f) { return f.api.window_add_slider(1, "k", "l", 0.5f, 0, 1, 0.1f); }},
        {124, "set_window_change_callback", false,
         [](Fixture& f) { return f.api.set_window_change_callback(1, on_window_change, nullptr); }},
        {125, "show_window", false, [](Fixture& f) { return f.api.show_window(1); }},
        {190, "dsp_get_chain", false, [](Fixture& f) { return got(f.api.dsp_get_chain(nullptr, 0)); }},
        {191, "dsp_get_effect_types", false, [](Fixture& f) { return got(f.api.dsp_get_effect_types(nullptr, 0)); }},
        {192, "dsp_insert_effect", false, [](Fixture& f) { return got(f.api.dsp_insert_effect("playback", "eq", 0)); }},
        {193, "dsp_remove_effect", false, [](Fixture& f) { return f.api.dsp_remove_effect(1); }},
        {194, "dsp_move_effect", false, [](Fixture& f) { return f.api.dsp_move_effect(1, 0); }},
        {195, "dsp_set_enabled", false, [](Fixture& f) { return f.api.dsp_set_enabled(1, 1); }},
        {197, "dsp_set_param", false, [](Fixture& f) { return f.api.dsp_set_param(1, "gain", 0.5f); }},
        {198, "dsp_get_meter", false,
         [](Fixture& f) {
             // Four out-parameters the meter call fills; only its bool result is checked.
             float l = 0, r = 0, a = 0, b = 0;
             return f.api.dsp_get_meter("playback", &l, &r, &a, &b);
         }},
    };
}

// Reads the bytes at `position * sizeof(void*)` into a pointer with memcpy and tests them against
// null, so any entry can be checked by its index without naming it.
bool slot_is_null(const KelvaneHostTable& table, size_t position) {
    void* slot = nullptr;
    // The bytes are copied, not read through a cast pointer, so no object of the wrong type is
    // accessed.
    std::memcpy(&slot, reinterpret_cast<const unsigned char*>(&table) + position * sizeof(void*), sizeof slot);
    return slot == nullptr;
}

// Two checks: no position appears in two rows, and every entry the development host fills has a
// row.
TEST(HostApiEntries, TheTableCoversEveryNamedEntryOnce) {
    std::vector<size_t> seen;
    for (const Row& row : rows()) seen.push_back(row.position);
    // Sorted so adjacent_find finds duplicates and binary_search below works.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a position listed twice";
    // Every position the development host fills is one of the rows.
    KelvaneHostTable full{};
    devhost::HostOptions options;
    options.gl = false;
    devhost::Host host(devhost::service_catalogue(), options);
    PluginOptions plugin_options;
    plugin_options.name = "cover";
    // The hook copies the table the host hands the plug-in, complete since nothing is nulled.
    plugin_options.adjust_table = [&](KelvaneHostTable& t) { full = t; };
    devhost::Plugin* p = host.roster().add(&kBare, plugin_options);
    ASSERT_NE(p, nullptr);
    // Only filled slots are checked: entries the host leaves null may have rows too, like the
    // audio ones.
    for (size_t position = 0; position < kHostTableSize; ++position) {
        if (!slot_is_null(full, position)) {
            EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), position)) << "no row for entry " << position;
        }
    }
    // The row count is pinned, so adding or removing a row means updating this number as well.
    EXPECT_EQ(seen.size(), 133u);
}

// Three hosts with nothing to offer: a table with every entry null, a host with no table, and no
// host at all.
TEST(HostApiEntries, AHostThatOffersNothingGetsNoCall) {
    KelvaneHostTable empty{};
    KelvaneHost bare{&empty};
    KelvaneHost no_table{nullptr};
    for (KelvaneHost* host : {&bare, &no_table, static_cast<KelvaneHost*>(nullptr)}) {
        // A fresh Fixture per host: no objects are made, ids stay at their "none" values, and
        // `full` stays null so `direct` calls nothing.
        Fixture f;
        f.api = HostApi(host);
        f.name = "bare";
        for (const Row& row : rows()) {
            SCOPED_TRACE(row.name);
            // Any call through a null entry would crash here.
            EXPECT_FALSE(row.call(f));
        }
        // offers reports a missing entry the same way for all three hosts.
        EXPECT_FALSE(f.api.offers(&KelvaneHostTable::log_info));
    }
}

class HostApiDevhostTest : public devhost::testing::DevhostTest {
protected:
    void SetUp() override {
        // No GL is needed, since no row draws.
        options.gl = false;
        // Clipboard text so get_clipboard_text has something to return when its entry is present.
        host().service<Desktop>().set_clipboard(std::string("clip"));
        // A 5-byte file for the read_file and stat_file rows; the directory is also the one
        // list_directory and directory_exists get.
        file_ = dir_.write("f.txt", std::string_view("hello"));
    }

    // A plug-in of its own for one row, with the row's entry taken out of its
    // table when `null_entry`, and the row's objects made.
    Fixture plugin_for(const Row& row, bool null_entry) {
        // Shared with the hook and kept in `tables_`, so `f.full` stays valid after this method
        // returns and for the rest of the test.
        auto full_table = std::make_shared<KelvaneHostTable>();
        PluginOptions o;
        // Each row and variant gets its own plug-in name, so the commands and config each one
        // registers do not clash in the one host.
        o.name = std::string(row.name) + (null_entry ? "_null" : "_full");
        const size_t position = row.position;
        // The complete table is copied before the row's entry is nulled, so the set-up in
        // make_objects and the calls through `direct` can still use every entry.
        o.adjust_table = [full_table, position, null_entry](KelvaneHostTable& t) {
            *full_table = t;
            if (null_entry) devhost::null_table_entry(t, position);
        };
        devhost::Plugin* p = host().roster().add(&kBare, o);
        EXPECT_NE(p, nullptr);
        tables_.push_back(full_table);
        Fixture f;
        // The same host object backs both `api` and `full`: the host knows its caller by the
        // object, so objects made through `full` belong to the plug-in `api` calls for.
        f.raw = p->host_object();
        f.api = HostApi(f.raw);
        f.full = full_table.get();
        f.name = o.name;
        f.dir = dir_.path();
        f.file = file_;
        // Objects are made before the row runs, so the row's call has valid handles even when its
        // own entry is nulled.
        make_objects(f);
        return f;
    }

    // Everything here goes through the complete table, so nulling the row's entry never stops the
    // set-up that other rows rely on.
    void make_objects(Fixture& f) {
        const KelvaneHostTable& t = *f.full;
        KelvaneHost* h = f.raw;
        // The command bind_key binds, named "<name>.fixture".
        t.register_command(h, (f.name + ".fixture").c_str(), "fixture", on_command, nullptr);
        // The subscription the unsubscribe_event row removes.
        t.subscribe_event(h, "fixture.event", on_event, &g_token);
        // Config for get_plugin_config to return.
        t.set_plugin_config(h, "{\"fixture\":true}", kConfigReplace);
        // The "fixture" value that vault_get, vault_has, vault_delete and vault_free use.
        t.vault_set(h, "fixture", "k", "v");
        // A vault error for vault_last_error to report.
        host().service<Vault>().force(devhost::VaultOp::has, devhost::VaultForce::error);
        t.vault_has(h, "fixture", "missing");
        host().service<Vault>().clear_forced();
        const uint8_t rgba[4] = {9, 9, 9, 255};
        f.image = t.create_image(h, rgba, 1, 1);

        // The main panel, which gets the column of widgets as its root; bare_panel stays without
        // one.
        f.panel = t.create_widget_panel(h, "right", 0.4f, "Fixture");
        f.bare_panel = t.create_widget_panel(h, "bottom", 0.2f, "Bare");
        f.root = t.create_column(h, 4);
        f.label = t.create_label(h, "label", 0);
        f.button = t.create_button(h, "button", 0);
        f.input = t.create_text_input(h, "input");
        f.area = t.create_text_area(h, "area", 3);
        f.slider = t.create_slider(h, 0, 10, 1, 1);
        f.checkbox = t.create_checkbox(h, "check", 0);
        f.dropdown = t.create_dropdown(h);
        f.list = t.create_list(h);
        f.canvas = t.create_canvas(h, 64, 48);
        f.scroll = t.create_scroll_view(h);
        // Each widget a row acts on is placed under the root, so it belongs to a panel.
        for (WidgetHandle w :
             {f.label, f.button, f.input, f.area, f.slider, f.checkbox, f.dropdown, f.list, f.canvas, f.scroll}) {
            t.add_child(h, f.root, w);
        }
        t.set_panel_root(h, f.panel, f.root);
        // Spares are made after the root is set and are never added, so rows can place them.
        for (WidgetHandle& spare : f.spare) spare = t.create_label(h, "spare", 0);
        f.dialog = t.create_dialog(h, "Fixture", 200, 100, 0);
        // The dialog starts with a root, so clear_dialog has something to clear and
        // set_dialog_root must clear it first.
        t.set_dialog_root(h, f.dialog, t.create_label(h, "in dialog", 0));
    }

    TempDir dir_{"host-api-test"};
    std::string file_;
    std::vector<std::shared_ptr<KelvaneHostTable>> tables_;
};

// Each row gets a fresh plug-in with its entry nulled, and, when the host offers the entry,
// another with the table complete, so the result of one row never depends on another.
TEST_F(HostApiDevhostTest, EachEntryNulledGivesNoneAndPresentReachesTheHost) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Fixture nulled = plugin_for(row, true);
        // Only this entry is nulled, so a wrapper that reaches the host here called some other
        // entry.
        EXPECT_FALSE(row.call(nulled)) << "called through the nulled entry, or another entry";
        // Entries the development host does not offer are null anyway, so they have no present
        // case to check.
        if (!row.devhost) continue;
        Fixture full = plugin_for(row, false);
        EXPECT_TRUE(row.call(full)) << "did not reach the host";
    }
}

}  // namespace
}  // namespace kelvane
