/*
 * Keeps the host log and the notification list in memory, bounded by count and by text bytes,
 * while appending every log line to an optional file and echoing it to chosen streams. add numbers
 * a line under the mutex, writes its formatted text to the file and to at most one echo stream,
 * then cuts long texts and hands the line to keep_latest, which evicts from the front.
 * add_notification takes the same bounded path with no file or echo. Readers copy snapshots out
 * under the same mutex, and lines_after relies on sequence numbers rising from front to back.
 */
#include "devhost/services/log_book.h"

#include <ctime>
#include <iterator>

#include "devhost/base/text_quote.h"
#include "devhost/services/service_context.h"
#include "platform/clock.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::devhost {

// The return after the switch covers a value outside the three enumerators, which a cast could
// produce.
const char* level_marker(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "INFO";
        case LogLevel::warn:
            return "WARN";
        case LogLevel::error:
            return "ERROR";
    }
    return "INFO";
}

std::string format_log_line(const LogLine& line) {
    // wall_ms is split into whole seconds for localtime_r and a remainder for the millisecond
    // field: 1700000000123 gives seconds 1700000000 and ".123".
    std::time_t secs = static_cast<std::time_t>(line.wall_ms / 1000);
    std::tm tm{};
    // localtime_r is the reentrant form, so concurrent formatting shares no static buffer.
    localtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(line.wall_ms % 1000));
    std::string out = stamp;
    out += ' ';
    out += level_marker(line.level);
    out += " [";
    // The source is escaped too, so it cannot break the line either.
    out += escape_controls(line.source);
    out += "] ";
    // One line per entry, and nothing in it a terminal would act on.
    out += escape_controls(line.message);
    return out;
}

namespace {

// Must stay the same sum that keep_latest adds and later subtracts on eviction, or the running
// total drifts; the plug-in name counts as well.
size_t text_bytes(const LogLine& line) {
    return line.source.size() + line.message.size() + line.plugin.size();
}

size_t text_bytes(const Notification& n) {
    return n.plugin.size() + n.title.size() + n.message.size() + n.level.size();
}

// A text longer than the book keeps, cut on a character boundary, saying how
// long it was.
void cut_to_kept(std::string& text) {
    // Longer texts are cut to at most 65536 bytes on a UTF-8 boundary, then get a suffix, so a
    // 100000-byte message keeps at most 65536 bytes plus " [cut: 100000 bytes in all]".
    if (text.size() <= LogBook::kMaxKeptTextBytes) return;
    const size_t whole = text.size();
    text.resize(utf8_cut_length(text, LogBook::kMaxKeptTextBytes));
    text += " [cut: " + std::to_string(whole) + " bytes in all]";
}

// Appends, letting the oldest go (and counting them) while more than
// `capacity` items or `byte_capacity` bytes of text would be kept.
template <class T>
void keep_latest(std::deque<T>& kept, T item, size_t capacity, size_t byte_capacity, size_t& bytes, uint64_t& dropped) {
    const size_t size = text_bytes(item);
    // With zero capacity, or one item larger than the whole byte budget, nothing could hold it: it
    // is counted as dropped and nothing already kept is evicted.
    if (capacity == 0 || size > byte_capacity) {
        ++dropped;
        return;
    }
    // Evicts oldest first until a slot and `size` bytes are free; an item that passed the check
    // above always fits once the deque is empty.
    while (!kept.empty() && (kept.size() >= capacity || bytes + size > byte_capacity)) {
        bytes -= text_bytes(kept.front());
        kept.pop_front();
        ++dropped;
    }
    bytes += size;
    kept.push_back(std::move(item));
}

}  // namespace

LogBook::LogBook(std::string file_path, size_t capacity, size_t byte_capacity)
    : file_path_(std::move(file_path)), capacity_(capacity), byte_capacity_(byte_capacity) {
    // Append mode keeps earlier contents; a failed open leaves file_ null, which start reports.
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

void LogBook::set_plugin_problem_echo(FILE* stream) {
    std::lock_guard lock(mutex_);
    plugin_problem_echo_ = stream;
}

bool LogBook::prints_plugin_problems() const {
    std::lock_guard lock(mutex_);
    return echo_ != nullptr || plugin_problem_echo_ != nullptr;
}

void LogBook::add(LogLevel level, std::string source, std::string message, std::string plugin) {
    // The clock is read before locking; seq is given under the lock, so numbers rise in deque
    // order even when concurrent adds' wall times do not.
    LogLine line{0, platform::wall_clock_ms(), level, std::move(source), std::move(message), std::move(plugin)};
    std::lock_guard lock(mutex_);
    line.seq = next_seq_++;
    FILE* echo = echo_;
    // Without a full echo only warn and error lines are echoed: host lines to problem_echo_, all
    // others to plugin_problem_echo_.
    if (!echo && line.level != LogLevel::info) echo = line.plugin == kHostPlugin ? problem_echo_ : plugin_problem_echo_;
    // Formats only when some sink wants the text; flushing each line keeps the file whole if the
    // process stops.
    if (file_ || echo) {
        std::string text = format_log_line(line);
        if (file_) {
            std::fprintf(file_, "%s\n", text.c_str());
            std::fflush(file_);
        }
        if (echo) std::fprintf(echo, "%s\n", text.c_str());
    }
    // File and echoes got the full text; only the kept copy is cut, and the plug-in name is never
    // cut.
    cut_to_kept(line.source);
    cut_to_kept(line.message);
    keep_latest(lines_, std::move(line), capacity_, byte_capacity_, line_bytes_, dropped_lines_);
}

std::vector<LogLine> LogBook::lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

uint64_t LogBook::last_seq() const {
    std::lock_guard lock(mutex_);
    return next_seq_ - 1;
}

std::vector<LogLine> LogBook::lines_after(uint64_t seq) const {
    std::lock_guard lock(mutex_);
    std::vector<LogLine> out;
    // Newest last: walk back only over the lines that are new.
    auto first = lines_.end();
    while (first != lines_.begin() && std::prev(first)->seq > seq) --first;
    out.assign(first, lines_.end());
    return out;
}

uint64_t LogBook::dropped_lines() const {
    std::lock_guard lock(mutex_);
    return dropped_lines_;
}

size_t LogBook::kept_line_bytes() const {
    std::lock_guard lock(mutex_);
    return line_bytes_;
}

bool LogBook::contains(std::string_view source, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const LogLine& l : lines_) {
        // Matches as a substring of the kept message, so text past a cut is not found.
        if (!source.empty() && l.source != source) continue;
        if (l.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void LogBook::add_notification(Notification notification) {
    // Cut before locking, as it touches only this copy.
    cut_to_kept(notification.title);
    cut_to_kept(notification.message);
    std::lock_guard lock(mutex_);
    keep_latest(notifications_, std::move(notification), capacity_, byte_capacity_, notification_bytes_,
                dropped_notifications_);
}

std::vector<Notification> LogBook::notifications() const {
    std::lock_guard lock(mutex_);
    return {notifications_.begin(), notifications_.end()};
}

uint64_t LogBook::dropped_notifications() const {
    std::lock_guard lock(mutex_);
    return dropped_notifications_;
}

void LogBook::start(ServiceContext& context) {
    // Only a configured path that failed to open is a problem; a memory-only book never reports
    // one.
    if (!file_path_.empty() && !file_ok()) context.report_startup_problem("cannot open " + file_path_);
}

std::vector<std::string> LogBook::dump() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (!file_path_.empty()) out.push_back("file " + file_path_ + (file_ ? "" : " (not open)"));
    auto count = [](size_t kept, uint64_t dropped, const char* what) {
        std::string line = std::to_string(kept) + " " + what;
        if (dropped > 0) line += " (" + std::to_string(dropped) + " earlier dropped)";
        return line;
    };
    // Each count appears only when something was kept or dropped.
    if (!lines_.empty() || dropped_lines_ > 0) out.push_back(count(lines_.size(), dropped_lines_, "line(s)"));
    if (!notifications_.empty() || dropped_notifications_ > 0)
        out.push_back(count(notifications_.size(), dropped_notifications_, "notification(s)"));
    return out;
}

}  // namespace kelvane::devhost
