// LogMonitor: the panel built from host widgets, its frame update and the
// callbacks of its widgets.
#include <cstdio>

#include "plugin_support/utf8_cut.h"
#include "tallyo/log_monitor.h"
#include "tallyo/text_format.h"

namespace kelvane::plugin::tallyo {

namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";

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

void LogMonitor::create_panel() {
    if (panel_created) return;
    const KelvaneHostTable& t = *host->table;
    const int32_t id = t.create_widget_panel(host, "tab", 0.5f, "Tallyo");
    if (id < 0) {
        log(2, "Failed to create widget panel");
        return;
    }
    panel_id = id;
    panel_created = true;
    build_ui();
    if (!lines.empty()) render();
    else update_status();  // an empty file has a status of its own
}

void LogMonitor::build_ui() {
    const KelvaneHostTable& t = *host->table;
    search_input = t.create_text_input(host, "Search...");
    t.set_text_callback(host, search_input, search_changed, this);
    prev_button = t.create_button(host, "\xE2\x97\x80", 2);  // ◀
    t.set_click_callback(host, prev_button, prev_clicked, this);
    next_button = t.create_button(host, "\xE2\x96\xB6", 2);  // ▶
    t.set_click_callback(host, next_button, next_clicked, this);
    follow_checkbox = t.create_checkbox(host, "Follow", follow ? 1 : 0);
    t.set_toggle_callback(host, follow_checkbox, follow_toggled, this);

    const WidgetHandle toolbar = t.create_row(host, 8.0f);
    t.add_child(host, toolbar, search_input);
    t.add_child(host, toolbar, prev_button);
    t.add_child(host, toolbar, next_button);
    t.add_child(host, toolbar, follow_checkbox);

    lines_column = t.create_column(host, 0.0f);
    scroll_view = t.create_scroll_view(host);
    t.add_child(host, scroll_view, lines_column);

    status_label = t.create_label(host, "No file loaded", 3);

    const WidgetHandle root = t.create_header_footer_layout(host, toolbar, 36.0f, scroll_view, status_label, 24.0f);
    t.set_panel_root(host, panel_id, root);
}

void LogMonitor::render() {
    if (lines_column == 0) return;
    const KelvaneHostTable& t = *host->table;
    t.begin_panel_update(host, panel_id);
    t.clear_children(host, lines_column);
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
        const WidgetHandle label = t.create_label(host, text.c_str(), 0);
        const bool current = static_cast<int32_t>(i) == current_line;
        t.set_text_color(host, label, current ? kCurrentMatchColor : level_color(lines[i].level));
        t.add_child(host, lines_column, label);
    }
    t.end_panel_update(host, panel_id);
    update_status();
}

std::string LogMonitor::status_text() const {
    const char* suffix = follow ? " | FOLLOW" : "";
    const int line_count = static_cast<int>(lines.size());
    std::string text;
    if (lines.empty()) {
        if (path.empty()) return "No file loaded";
        text = formatted("%s %s empty", path.c_str(), kEmDash);
    } else if (!query.empty()) {
        text = formatted("%s %s %d/%d matches | %d lines%s", path.c_str(), kEmDash, current_match + 1,
                         static_cast<int>(matches.size()), line_count, suffix);
    } else {
        text = formatted("%s %s %d lines%s", path.c_str(), kEmDash, line_count, suffix);
    }
    // The status has always been formatted into 256 bytes.
    return std::string(utf8_prefix(text, 255));
}

void LogMonitor::update_status() {
    if (status_label == 0) return;
    host->table->set_text(host, status_label, status_text().c_str());
}

void LogMonitor::update(double frame_seconds) {
    if (!panel_created) return;
    const KelvaneHostTable& t = *host->table;
    if (t.is_panel_open(host, panel_id) == 0) {
        drop_widget_handles();
        return;
    }
    if (!path.empty()) {
        poll_elapsed += frame_seconds;
        if (poll_elapsed >= 1.0) {
            poll_elapsed = 0.0;
            poll_file();
        }
    }
    if (dirty) {
        dirty = false;
        render();
        if (follow && scroll_view != 0) t.scroll_to_end(host, scroll_view);
    }
}

void LogMonitor::on_search_changed(const char* text) {
    query = text != nullptr ? text : "";
    run_search();
    dirty = true;
}

void LogMonitor::on_follow_toggled(int32_t checked) {
    follow = checked != 0;
    if (follow && scroll_view != 0) host->table->scroll_to_end(host, scroll_view);
    update_status();
}

void LogMonitor::toggle_follow() {
    follow = !follow;
    if (follow && scroll_view != 0) host->table->scroll_to_end(host, scroll_view);
    update_status();
}

void LogMonitor::destroy_panel() {
    if (!panel_created) return;
    host->table->destroy_panel(host, panel_id);
    drop_widget_handles();
}

void LogMonitor::drop_widget_handles() {
    panel_created = false;
    panel_id = -1;
    search_input = follow_checkbox = status_label = scroll_view = lines_column = prev_button = next_button = 0;
}

}  // namespace kelvane::plugin::tallyo
