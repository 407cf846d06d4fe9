/*
 * Keeps log lines and notifications in memory under one mutex, so other threads may add while the
 * host thread reads. Each added line can also be appended to a file opened once in append mode,
 * and echoed to a stream. start reports a file that could not be opened as a start-up problem.
 * lines() and notifications() hand out copies taken under the lock.
 */
#include "devhost/log_book.h"

#include <ctime>

#include "devhost/host.h"
#include "devhost/text_quote.h"
#include "platform/clock.h"

namespace kelvane::devhost {

const char* level_marker(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "INFO";
        case LogLevel::warn:
            return "WARN";
        case LogLevel::error:
            return "ERROR";
    }
    // Reached only for a value outside the three named levels.
    return "INFO";
}

std::string format_log_line(const LogLine& line) {
    // wall_ms is split into whole seconds and a millisecond remainder; for example, 1234 gives
    // second 1 and ".234". The time is rendered in local time.
    std::time_t secs = static_cast<std::time_t>(line.wall_ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(line.wall_ms % 1000));
    std::string out = stamp;
    out += ' ';
    out += level_marker(line.level);
    out += " [";
    out += line.source;
    out += "] ";
    // One line per entry, and nothing in it a terminal would act on.
    out += escape_controls(line.message);
    return out;
}

LogBook::LogBook(std::string file_path) : file_path_(std::move(file_path)) {
    if (!file_path_.empty()) file_ = std::fopen(file_path_.c_str(), "a");
}

LogBook::~LogBook() {
    if (file_) std::fclose(file_);
}

bool LogBook::file_ok() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void LogBook::set_echo(FILE* stream) {
    std::lock_guard lock(mutex_);
    echo_ = stream;
}

void LogBook::set_problem_echo(FILE* stream) {
    std::lock_guard lock(mutex_);
    problem_echo_ = stream;
}

void LogBook::add(LogLevel level, std::string source, std::string message, std::string plugin) {
    // The timestamp is taken before the lock, while seq is taken under it. seq therefore follows
    // the order in which lines are stored, even when wall times from two threads are slightly out
    // of that order.
    LogLine line{0, platform::wall_clock_ms(), level, std::move(source), std::move(message), std::move(plugin)};
    std::lock_guard lock(mutex_);
    line.seq = next_seq_++;
    FILE* echo = echo_;
    // When there is no general echo, a warning or error from the host itself still goes to the
    // problem stream. An info line, or any plug-in's line, does not.
    if (!echo && problem_echo_ && line.plugin == kHostPlugin && line.level != LogLevel::info) echo = problem_echo_;
    // The line is formatted only when it has somewhere to be written.
    if (file_ || echo) {
        std::string text = format_log_line(line);
        if (file_) {
            std::fprintf(file_, "%s\n", text.c_str());
            // Flushed after every line, so the file holds each line even if the process ends
            // without closing it.
            std::fflush(file_);
        }
        if (echo) std::fprintf(echo, "%s\n", text.c_str());
    }
    lines_.push_back(std::move(line));
}

std::vector<LogLine> LogBook::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// An empty source matches every source. The text is a substring test, so empty text matches any
// line that passes the source test.
bool LogBook::contains(std::string_view source, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const LogLine& l : lines_) {
        if (!source.empty() && l.source != source) continue;
        if (l.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void LogBook::add_notification(Notification notification) {
    std::lock_guard lock(mutex_);
    notifications_.push_back(std::move(notification));
}

std::vector<Notification> LogBook::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

void LogBook::start(Host& host) {
    // Only a given path can fail to open, so a log with no file never reports.
    if (!file_path_.empty() && !file_ok()) host.report_startup_problem("cannot open " + file_path_);
}

std::vector<std::string> LogBook::dump() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // One summary entry per part in use; the result is empty when there is no file and nothing
    // recorded.
    if (!file_path_.empty()) out.push_back("file " + file_path_ + (file_ ? "" : " (not open)"));
    if (!lines_.empty()) out.push_back(std::to_string(lines_.size()) + " line(s)");
    if (!notifications_.empty()) out.push_back(std::to_string(notifications_.size()) + " notification(s)");
    return out;
}

}  // namespace kelvane::devhost
