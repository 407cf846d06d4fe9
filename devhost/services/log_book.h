#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

enum class LogLevel { info, warn, error };

// The plug-in name of the lines the host logs itself.
inline constexpr std::string_view kHostPlugin = "host";

// "INFO", "WARN" or "ERROR": the marker every line of the log file carries.
const char* level_marker(LogLevel level);

struct LogLine {
    uint64_t seq = 0;
    int64_t wall_ms = 0;
    LogLevel level = LogLevel::info;
    std::string source;
    std::string message;
    std::string plugin;  // the calling plug-in ("host" for the host's own lines)
};

struct Notification {
    std::string plugin;
    std::string title;
    std::string message;
    std::string level;
    int32_t duration = 0;  // as passed; the unit is the caller's
    int32_t flags = 0;
};

// One log line as written to the file: "2024-05-01 12:34:56.789 WARN [source] message",
// line breaks inside the message written as "\n".
std::string format_log_line(const LogLine& line);

// The host log and the notifications shown, in the order they came. Lines may
// come from any thread; each is numbered and, with a file, appended at once,
// whole. Memory keeps the latest lines and notifications, at most `capacity`
// of each and at most `byte_capacity` bytes of their texts, and counts what it
// let go (the file keeps everything); a text longer than kMaxKeptTextBytes is
// kept cut to that, saying how long it was. So a host left running for hours,
// or a plug-in that logs a whole document at every key, costs no more than
// one that just started.
class LogBook : public Service {
public:
    static constexpr size_t kDefaultCapacity = 5000;
    // Of the lines' texts, and of the notifications' texts: with each text cut
    // to 64 KiB, at least 64 lines are kept, and the book holds about 8 MiB.
    static constexpr size_t kDefaultByteCapacity = size_t{4} << 20;
    static constexpr size_t kMaxKeptTextBytes = size_t{64} << 10;

    // An empty path keeps the log in memory only.
    explicit LogBook(std::string file_path = {}, size_t capacity = kDefaultCapacity,
                     size_t byte_capacity = kDefaultByteCapacity);
    ~LogBook() override;
    LogBook(const LogBook&) = delete;
    LogBook& operator=(const LogBook&) = delete;

    void add(LogLevel level, std::string source, std::string message, std::string plugin);
    // The lines kept, oldest first.
    std::vector<LogLine> lines() const;
    // Lines let go to keep within the bounds, oldest first.
    uint64_t dropped_lines() const;
    // The bytes of text (source, message, plug-in) the lines kept hold.
    size_t kept_line_bytes() const;
    // The number of the latest line (0 before the first), and the lines kept after one.
    uint64_t last_seq() const;
    std::vector<LogLine> lines_after(uint64_t seq) const;
    // True when some line (of `source`, any when empty) contains `text`.
    bool contains(std::string_view source, std::string_view text) const;
    const std::string& file_path() const { return file_path_; }
    bool file_ok() const;
    void set_echo(FILE* stream);  // also print each line there; null to stop
    // Print the host's own warnings and errors there (a configuration or vault
    // write that failed...), unless set_echo prints every line already.
    void set_problem_echo(FILE* stream);
    // Print the plug-ins' warnings and errors there as they come, unless set_echo prints every line already.
    void set_plugin_problem_echo(FILE* stream);
    // The plug-ins' warnings and errors are printed as they come (with every line, or on their own).
    bool prints_plugin_problems() const;

    void add_notification(Notification notification);
    std::vector<Notification> notifications() const;
    uint64_t dropped_notifications() const;
    size_t capacity() const { return capacity_; }

    // ---- Service ----
    const char* name() const override { return "log"; }
    void start(ServiceContext& context) override;  // a log file that cannot be opened is a startup problem
    void forget(Plugin&) override {}               // lines outlive their plug-ins
    size_t count_owned_by(const Plugin*) const override { return 0; }
    std::vector<std::string> dump() const override;

private:
    mutable std::mutex mutex_;
    std::string file_path_;
    FILE* file_ = nullptr;
    FILE* echo_ = nullptr;
    FILE* problem_echo_ = nullptr;
    FILE* plugin_problem_echo_ = nullptr;
    size_t capacity_;
    size_t byte_capacity_;
    std::deque<LogLine> lines_;
    std::deque<Notification> notifications_;
    size_t line_bytes_ = 0;
    size_t notification_bytes_ = 0;
    uint64_t dropped_lines_ = 0;
    uint64_t dropped_notifications_ = 0;
    uint64_t next_seq_ = 1;
};

}  // namespace kelvane::devhost
