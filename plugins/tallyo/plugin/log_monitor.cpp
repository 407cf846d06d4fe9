// LogMonitor: loading the file, classifying its lines and searching them.
#include "tallyo/plugin/log_monitor.h"

#include <new>

#include "tallyo/log/log_search.h"

namespace kelvane::plugin::tallyo {
namespace {

constexpr int32_t kNoticeDuration = 3;

}  // namespace

LogMonitor::LogMonitor(KelvaneHost* host_object, FileReader reader)
    : host(host_object),
      notices(host, "Tallyo", NoticeDurations::all(kNoticeDuration)),
      log_(host, kPluginName, 1024),
      read_(std::move(reader)) {}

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

std::optional<std::pair<ShownText, std::vector<LogLine>>> LogMonitor::read_lines(const std::string& file) {
    try {
        FileBytes bytes = read_(host, file.c_str(), kMaxLogFileBytes);
        if (bytes.outcome == ReadOutcome::too_large) {
            const std::string message = "Cannot read file: " + file + " (larger than 256 MiB)";
            report_read_failure(message);
            show_read_failure(file, message);
            return std::nullopt;
        }
        if (bytes.outcome != ReadOutcome::read) {
            report_read_failure("Cannot read file: " + file);
            show_read_failure(file, "Cannot read file: " + file + " (" + unreadable_reason(host, file.c_str()) + ")");
            return std::nullopt;
        }
        ShownText text(std::move(bytes.data), bytes.size);
        std::vector<LogLine> cut = text.take_lines();
        return std::pair{std::move(text), std::move(cut)};
    } catch (const std::bad_alloc&) {
        // What was read so far is freed by now; the lines on show stay.
        const std::string message = "Cannot read file: " + file + " (not enough memory)";
        report_read_failure(message);
        show_read_failure(file, message);
        return std::nullopt;
    }
}

void LogMonitor::load_file_as(const std::string& file, std::optional<FileSignature> signature) {
    const bool same_path = file == path;
    // A reload keeps the lines on show in view; a file that showed no lines loads as new.
    const bool reload = same_path && !lines.empty();
    // The line the current match is on, to keep it there across a reload.
    const int32_t current_line = reload ? current_match_line(search_view()) : -1;
    auto read = read_lines(file);
    if (!read) {
        if (same_path) shown_signature_.reset();
        return;
    }
    reported_failure_.clear();
    const bool status_was_taken = !read_failure_.empty() || no_file_named_;
    read_failure_.clear();
    no_file_named_ = false;
    // Any change of text counts, not only of the line count: a rewritten line
    // must be shown too.
    const bool changed = !same_texts(lines, read->second);
    // The old lines point into the old text: both go together.
    lines = std::move(read->second);
    text_ = std::move(read->first);
    path = file;
    shown_signature_ = signature;
    if (!reload) log_.info("Loaded " + count_of_lines(lines.size()) + " from " + path);
    if (!query.empty()) {
        run_search();
        if (current_line >= 0) current_match = match_at_or_after(matches, current_line);
    }
    if (changed || !reload) dirty = true;
    if (status_was_taken) update_status();
}

void LogMonitor::report_read_failure(const std::string& message) {
    if (message == reported_failure_) return;
    reported_failure_ = message;
    log_.warn(message);
}

void LogMonitor::show_read_failure(const std::string& file, const std::string& message) {
    // The lines still on show are said to be old, and whose they are.
    std::string shown = message;
    if (!lines.empty()) {
        shown += file == path ? kEmDashText + "showing the " + count_of_lines(lines.size()) + " read before"
                              : kEmDashText + "still showing " + path;
    }
    read_failure_ = std::move(shown);
    update_status();
}

Notice LogMonitor::open_named_file() {
    const std::string file = default_log_path();
    if (file.empty()) {
        no_file_named_ = true;
        update_status();
        return {std::string(kNoFileNamed), NoticeLevel::warn};
    }
    load_file(file.c_str());
    if (!read_failure_.empty()) return {read_failure_, NoticeLevel::warn};
    return {"Showing " + path + kEmDashText + (lines.empty() ? std::string("empty") : count_of_lines(lines.size())),
            NoticeLevel::info};
}

void LogMonitor::run_search() {
    matches = find_matches(lines, query);
    current_match = matches.empty() ? -1 : 0;
}

void LogMonitor::on_next_match() {
    if (matches.empty()) {
        tell_no_matches();
        return;
    }
    dirty = true;
    current_match = (current_match + 1) % static_cast<int32_t>(matches.size());
    update_status();
}

void LogMonitor::on_prev_match() {
    if (matches.empty()) {
        tell_no_matches();
        return;
    }
    current_match = current_match - 1;
    if (current_match < 0) current_match = static_cast<int32_t>(matches.size()) - 1;
    dirty = true;
    update_status();
}

void LogMonitor::tell_no_matches() const {
    notices.tell(
        query.empty() ? "No search to step through: type a text in the search box" : "No line holds \"" + query + "\"",
        NoticeLevel::info);
}

}  // namespace kelvane::plugin::tallyo
