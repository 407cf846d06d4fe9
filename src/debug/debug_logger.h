#pragma once
// A filter for low-level diagnostic records (GL object bookkeeping, context
// switches, render-surface lifecycle) and the sinks that receive what passes.
//
// Records below level 2 never pass. Every logger starts with one sink that
// writes each record to standard error as a line starting "[gl-debug] ": these
// records come from GL code that may run before the plug-in holds a host
// object or after it has let go of it (destructors at unload), so the host
// log is not always there to take them, while standard error always is.
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "plugin_support/printf_format.h"

namespace kelvane::debug {

// Levels, lowest first.
constexpr uint8_t kLevelTrace = 0;
constexpr uint8_t kLevelDebug = 1;
constexpr uint8_t kLevelInfo = 2;
constexpr uint8_t kLevelWarn = 3;
constexpr uint8_t kLevelError = 4;

// Categories in use; each has its own on/off flag.
constexpr uint8_t kCategoryContext = 2;
constexpr uint8_t kCategoryRegistry = 6;
constexpr uint8_t kCategoryRenderSurface = 9;
constexpr size_t kCategoryCount = 12;

// The calling thread's diagnostic context; `frame` is -1 until someone sets it.
struct DebugContext {
    int32_t frame = -1;
};
DebugContext& thread_debug_context();

// Process-wide switches of the diagnostics.
struct DebugSettings {
    // Dump the context ledger and stop the process when a GL object is
    // released in another context than the one that created it.
    std::atomic<bool> abort_on_wrong_context{false};
};
DebugSettings& debug_settings();

// What a sink receives; `message` lives only during the call.
struct DebugLogRecord {
    uint8_t level = 0;
    uint8_t category = 0;
    const char* file = nullptr;
    int32_t line = 0;
    uint64_t thread_hash = 0;  // FNV-1a of the thread's 32-bit id
    int64_t wall_ms = 0;
    DebugContext context;
    const char* message = nullptr;
    size_t length = 0;
};

class DebugLogSink {
public:
    virtual ~DebugLogSink() = default;
    // Called with the logger's mutex held: must not log again.
    virtual void write(const DebugLogRecord& record) = 0;
};

// Writes "[gl-debug] LEVEL message (file:line)" lines to standard error.
class StderrDebugSink : public DebugLogSink {
public:
    void write(const DebugLogRecord& record) override;
};

const char* debug_level_name(uint8_t level);

class DebugLogger {
public:
    // The process-wide logger. Every access resets the minimum level to 2.
    static DebugLogger& instance();

    // A logger of its own with the standard-error sink (tests).
    DebugLogger();
    DebugLogger(const DebugLogger&) = delete;
    DebugLogger& operator=(const DebugLogger&) = delete;

    bool should_log(uint8_t level, uint8_t category) const;
    void set_min_level(uint8_t level) { min_level_.store(level); }
    void set_category_enabled(uint8_t category, bool on);

    // The logger owns its sinks. remove_sink hands one back (null when unknown).
    DebugLogSink* add_sink(std::unique_ptr<DebugLogSink> sink);
    std::unique_ptr<DebugLogSink> remove_sink(DebugLogSink* sink);
    size_t sink_count() const;

    // Passes a finished record to every sink in registration order.
    void dispatch(const DebugLogRecord& record);

private:
    mutable std::mutex mutex_;
    std::atomic<uint8_t> min_level_{kLevelInfo};
    std::array<std::atomic<bool>, kCategoryCount> category_enabled_;
    std::vector<std::unique_ptr<DebugLogSink>> sinks_;
};

// Formats printf-style into a 2048-byte buffer (cut on a UTF-8 boundary when
// longer) and hands the record to the logger's sinks. Does not filter: callers
// test should_log first, so filtered records are never formatted.
void debug_log(DebugLogger& logger, uint8_t level, uint8_t category, const char* file, int32_t line, const char* format,
               ...) KELVANE_PRINTF_FORMAT(6, 7);
void debug_vlog(DebugLogger& logger, uint8_t level, uint8_t category, const char* file, int32_t line,
                const char* format, va_list args) KELVANE_PRINTF_FORMAT(6, 0);

}  // namespace kelvane::debug
