// LogMonitor: the panel built from host widgets, its frame update and the
// callbacks of its widgets.
#include <cstdio>
#include <string>

#include "plugin_support/utf8_cut.h"
#include "tallyo/log_monitor.h"

namespace kelvane::plugin::tallyo {

namespace {

// An em dash with a blank on each side.
constexpr const char* kEmDash = " \xE2\x80\x94 ";

// The user pointer is the `this` that build_ui registers with each callback; the forwarders below
// drop a call whose pointer is null, and otherwise pass it to the matching LogMonitor handler.
LogMonitor* monitor_of(void* user) {
    return static_cast<LogMonitor*>(user);
}

void search_changed(const char* text, void* user) {
    if (LogMonitor* m = monitor_of(user)) m->on_search_changed(text);
}
void prev_clicked(void* user) {
    if (LogMonitor* m = monitor_of(user)) m->on_prev_match();
}
void next_clicked(void* user) {
    if (LogMonitor* m = monitor_of(user)) m->on_next_match();
}
void follow_toggled(int32_t checked, void* user) {
    if (LogMonitor* m = monitor_of(user)) m->on_follow_toggled(checked);
}

}  // namespace

// Returns early while a panel exists. A refused panel (negative id) leaves panel_created false, so
// a later call tries again. Lines loaded before the panel opened are rendered at once, which also
// sets the status.
void LogMonitor::create_panel() {
    if (panel_created) return;
    const int32_t id = host.create_widget_panel("tab", 0.5f, "Tallyo");
    if (id < 0) {
        log_.error("Failed to create widget panel");
        return;
    }
    panel_id = id;
    panel_created = true;
    build_ui();
    if (!lines.empty()) render();
    else update_status();  // an empty file has a status of its own
}

// Every callback gets `this`, so the monitor must outlive these widgets; destroy_panel removes
// them first.
void LogMonitor::build_ui() {
    search_input = host.create_text_input("Search...");
    host.set_text_callback(search_input, search_changed, this);
    prev_button = host.create_button("\xE2\x97\x80", 2);  // ◀
    host.set_click_callback(prev_button, prev_clicked, this);
    next_button = host.create_button("\xE2\x96\xB6", 2);  // ▶
    host.set_click_callback(next_button, next_clicked, this);
    follow_checkbox = host.create_checkbox("Follow", follow ? 1 : 0);
    host.set_toggle_callback(follow_checkbox, follow_toggled, this);

    // Toolbar order is search box, ◀, ▶, Follow, spaced 8 apart.
    const WidgetHandle toolbar = host.create_row(8.0f);
    host.add_child(toolbar, search_input);
    host.add_child(toolbar, prev_button);
    host.add_child(toolbar, next_button);
    host.add_child(toolbar, follow_checkbox);

    // The column sits inside the scroll view, so only the lines scroll. The toolbar stays above as
    // a 36-high header and the status stays below as a 24-high footer.
    lines_column = host.create_column(0.0f);
    scroll_view = host.create_scroll_view();
    host.add_child(scroll_view, lines_column);

    status_label = host.create_label("No file loaded", 3);

    const WidgetHandle root = host.create_header_footer_layout(toolbar, 36.0f, scroll_view, status_label, 24.0f);
    host.set_panel_root(panel_id, root);
}

// Does nothing while lines_column is 0, before build_ui or after drop_widget_handles. Otherwise it
// rebuilds every label between begin and end of one panel update.
void LogMonitor::render() {
    if (lines_column == 0) return;
    host.begin_panel_update(panel_id);
    host.clear_children(lines_column);
    // Only one line can be the current match; looking each line up in the
    // matches would cost lines x matches.
    const int32_t current_line =
        !query.empty() && current_match >= 0 && static_cast<size_t>(current_match) < matches.size()
            ? matches[static_cast<size_t>(current_match)]
            : -1;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%5d ", static_cast<int>(i + 1));
        text.assign(number);
        text.append(lines[i].text);
        const WidgetHandle label = host.create_label(text.c_str(), 0);
        // The current match's colour replaces the line's level colour.
        const bool current = static_cast<int32_t>(i) == current_line;
        host.set_text_color(label, current ? kCurrentMatchColor : level_color(lines[i].level));
        host.add_child(lines_column, label);
    }
    host.end_panel_update(panel_id);
    update_status();
}

std::string LogMonitor::status_text() const {
    // With no lines this gives "No file loaded" when no path is set, else "<path> — empty".
    if (lines.empty()) return path.empty() ? "No file loaded" : path + kEmDash + "empty";
    std::string text = path + kEmDash;
    if (!query.empty()) {
        // current_match is zero-based and shown one-based: index 1 of 5 matches reads "2/5 matches
        // | ". A query without matches reads "0/0".
        text += std::to_string(current_match + 1) + "/" + std::to_string(matches.size()) + " matches | ";
    }
    text += std::to_string(lines.size()) + " lines";
    if (follow) text += " | FOLLOW";
    // The status has always been formatted into 256 bytes.
    return std::string(utf8_prefix(text, 255));
}

// Does nothing until build_ui has made the label.
void LogMonitor::update_status() {
    if (status_label == 0) return;
    host.set_text(status_label, status_text().c_str());
}

// Called each frame. When the host reports the panel closed, the handles are dropped and
// panel_created turns false, so the next create_panel builds a fresh one.
void LogMonitor::update(double frame_seconds) {
    if (!panel_created) return;
    // A host that cannot tell keeps the panel open.
    if (host.is_panel_open(panel_id).value_or(1) == 0) {
        drop_widget_handles();
        return;
    }
    if (!path.empty()) {
        // Time adds up across frames and the file is polled once it reaches a second. Frames of
        // 0.4 s poll on the third (1.2 s), and the extra 0.2 s is discarded by the reset.
        poll_elapsed += frame_seconds;
        if (poll_elapsed >= 1.0) {
            poll_elapsed = 0.0;
            poll_file();
        }
    }
    if (dirty) {
        // The flag is cleared before render. Scrolling to the end comes after render, so it
        // reaches the labels just added.
        dirty = false;
        render();
        if (follow && scroll_view != 0) host.scroll_to_end(scroll_view);
    }
}

void LogMonitor::on_search_changed(const char* text) {
    // A null text counts as an empty query. The search reruns from the first match, and the redraw
    // waits for the next update.
    query = text != nullptr ? text : "";
    run_search();
    dirty = true;
}

void LogMonitor::on_follow_toggled(int32_t checked) {
    // The view only scrolls when follow turns on; the status then gains or loses " | FOLLOW".
    follow = checked != 0;
    if (follow && scroll_view != 0) host.scroll_to_end(scroll_view);
    update_status();
}

void LogMonitor::toggle_follow() {
    follow = !follow;
    if (follow && scroll_view != 0) host.scroll_to_end(scroll_view);
    update_status();
}

void LogMonitor::destroy_panel() {
    if (!panel_created) return;
    host.destroy_panel(panel_id);
    drop_widget_handles();
}

// Zero handles make render, update_status and the scroll calls skip their work until a panel is
// built again.
void LogMonitor::drop_widget_handles() {
    panel_created = false;
    panel_id = -1;
    search_input = follow_checkbox = status_label = scroll_view = lines_column = prev_button = next_button = 0;
}

}  // namespace kelvane::plugin::tallyo
