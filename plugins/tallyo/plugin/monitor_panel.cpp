// LogMonitor: its panel, the frame update and what the panel's widgets do.
#include "plugin_support/utf8_cut.h"
#include "tallyo/plugin/log_monitor.h"

namespace kelvane::plugin::tallyo {

void LogMonitor::create_panel() {
    if (panel_) return;
    auto panel = std::make_unique<LogPanel>(log_, query, follow,
                                            LogPanelActions{
                                                [this](std::string_view text) { on_search_changed_to(text); },
                                                [this] { on_prev_match(); },
                                                [this] { on_next_match(); },
                                                [this](bool checked) { on_follow_toggled(checked ? 1 : 0); },
                                            });
    if (!panel->created()) {
        log_.error("Failed to create widget panel");
        return;
    }
    panel_ = std::move(panel);
    if (lines.empty()) {
        update_status();  // an empty file has a status of its own
        return;
    }
    render();
    // The lines just built are the ones a pending rebuild would build again:
    // with a large file that second pass costs as much as the first.
    if (dirty) {
        dirty = false;
        if (follow) panel_->scroll_to_end();
    }
}

LogSearchView LogMonitor::search_view() const {
    return LogSearchView{query, matches, current_match};
}

LogView LogMonitor::view() const {
    LogView shown = make_log_view(lines, path, search_view(), follow);
    if (!read_failure_.empty()) {
        shown.status = std::string(utf8_prefix(read_failure_, 255));
    } else if (no_file_named_ && lines.empty() && path.empty()) {
        shown.status = kNoFileNamed;
    }
    return shown;
}

std::string LogMonitor::status_text() const {
    return view().status;
}

void LogMonitor::render() {
    if (panel_) panel_->show_lines(view());
}

void LogMonitor::update_status() {
    if (panel_) panel_->show_status(status_text());
}

void LogMonitor::update(double frame_seconds) {
    if (!panel_) return;
    if (!panel_->open_on_host()) {
        // The host closed it: nothing of it is destroyed again.
        panel_->closed_by_host();
        panel_.reset();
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
        if (follow && panel_) panel_->scroll_to_end();
    }
}

void LogMonitor::on_search_changed(const char* text) {
    on_search_changed_to(text != nullptr ? text : "");
}

void LogMonitor::on_search_changed_to(std::string_view text) {
    query = text;
    run_search();
    dirty = true;
}

void LogMonitor::on_follow_toggled(int32_t checked) {
    follow = checked != 0;
    if (follow && panel_) panel_->scroll_to_end();
    update_status();
}

void LogMonitor::show_search_and_follow() {
    if (!panel_) return;
    panel_->show_search(query);
    panel_->show_follow(follow);
    update_status();
}

void LogMonitor::toggle_follow() {
    on_follow_toggled(follow ? 0 : 1);
    // The command is not the checkbox: the box is told, so it says what the footer says.
    if (panel_) {
        panel_->show_follow(follow);
        return;
    }
    // Without a panel nothing else would answer the command.
    notices.tell(follow ? "Follow on: the Tallyo panel keeps to the end of the log" : "Follow off", NoticeLevel::info);
}

void LogMonitor::focus_search() {
    if (panel_) {
        panel_->focus_search();
        return;
    }
    notices.tell("Open the Tallyo panel to search: type in its \"Search...\" box", NoticeLevel::info);
}

void LogMonitor::destroy_panel() {
    panel_.reset();
}

}  // namespace kelvane::plugin::tallyo
