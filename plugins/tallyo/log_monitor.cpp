// LogMonitor: loading the file, classifying its lines and searching them.
#include "tallyo/log_monitor.h"

#include "tallyo/log_search.h"

namespace kelvane::plugin::tallyo {

LogMonitor::LogMonitor(KelvaneHost* host_object) : host(host_object), log_(host, kPluginName, 1024) {}

void LogMonitor::load_file(const char* file) {
    if (file == nullptr || *file == '\0') return;
    const std::string name(file);
    load_file_as(name, file_signature(host, name.c_str()));
}

bool LogMonitor::poll_file() {
    if (path.empty()) return false;
    std::optional<FileSignature> now = file_signature(host, path.c_str());
    if (now && shown_signature_ && *now == *shown_signature_) return false;
    // The path is copied: load_file_as assigns `path`.
    load_file_as(std::string(path), now);
    return true;
}

void LogMonitor::load_file_as(const std::string& file, std::optional<FileSignature> signature) {
    const bool reload = file == path;
    // The line the current match is on, to keep it there across a reload.
    int32_t current_line = -1;
    if (reload && !query.empty() && current_match >= 0 && static_cast<size_t>(current_match) < matches.size()) {
        current_line = matches[static_cast<size_t>(current_match)];
    }
    FileBytes bytes = read_file_bytes(host, file.c_str());
    if (bytes.outcome != ReadOutcome::read) {
        if (reload) shown_signature_.reset();
        report_read_failure(bytes.outcome == ReadOutcome::too_large
                                ? "Cannot read file: " + file + " (larger than 256 MiB)"
                                : "Cannot read file: " + file);
        return;
    }
    reported_failure_.clear();
    ShownText text(std::move(bytes.data), bytes.size);
    std::vector<LogLine> fresh = text.take_lines();
    // Any change of text counts, not only of the line count: a rewritten line
    // must be shown too.
    const bool changed = !same_texts(lines, fresh);
    // The old lines point into the old text: both go together.
    lines = std::move(fresh);
    text_ = std::move(text);
    path = file;
    shown_signature_ = signature;
    if (!reload) log_.infof("Loaded %d lines from %s", static_cast<int>(lines.size()), path.c_str());
    if (!query.empty()) {
        run_search();
        if (current_line >= 0) current_match = match_at_or_after(matches, current_line);
    }
    if (changed || !reload) dirty = true;
}

void LogMonitor::report_read_failure(const std::string& message) {
    if (message == reported_failure_) return;
    reported_failure_ = message;
    log_.warn(message);
}

void LogMonitor::run_search() {
    matches = find_matches(lines, query);
    current_match = matches.empty() ? -1 : 0;
}

void LogMonitor::on_next_match() {
    if (matches.empty()) return;
    dirty = true;
    current_match = (current_match + 1) % static_cast<int32_t>(matches.size());
    update_status();
}

void LogMonitor::on_prev_match() {
    if (matches.empty()) return;
    current_match = current_match - 1;
    if (current_match < 0) current_match = static_cast<int32_t>(matches.size()) - 1;
    dirty = true;
    update_status();
}

}  // namespace kelvane::plugin::tallyo
