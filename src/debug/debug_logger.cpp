/*
 * Implements the diagnostic logger: a filter by minimum level and per-category flags, plus a list
 * of owned sinks that each receive every dispatched record under the logger's mutex. debug_log
 * formats the message and stamps it with the thread hash, the wall clock and the thread's debug
 * context. It then dispatches the record without filtering, so callers test should_log first. The
 * thread-local debug context and the process-wide settings are handed out as function-local
 * statics.
 */
#include "debug/debug_logger.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "plugin_support/format_text.h"

namespace kelvane::debug {

namespace {

constexpr size_t kMessageCapacity = 2048;

// FNV-1a over the four bytes of the thread id's hash cut to 32 bits, low byte first, giving a
// stable tag for the thread within a run.
uint64_t thread_hash() {
    const auto id = static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 4; ++i) {
        h ^= (id >> (8 * i)) & 0xFFu;
        h *= 1099511628211ull;
    }
    return h;
}

// Unlike the ledger's helper, this returns a path with no separator whole; only null yields "?".
const char* base_name(const char* path) {
    if (path == nullptr) return "?";
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

}  // namespace

DebugContext& thread_debug_context() {
    thread_local DebugContext context;
    return context;
}

DebugSettings& debug_settings() {
    static DebugSettings settings;
    return settings;
}

const char* debug_level_name(uint8_t level) {
    switch (level) {
        case kLevelTrace:
            return "TRACE";
        case kLevelDebug:
            return "DEBUG";
        case kLevelInfo:
            return "INFO";
        case kLevelWarn:
            return "WARN";
        case kLevelError:
            return "ERROR";
        default:
            return "?";
    }
}

void StderrDebugSink::write(const DebugLogRecord& record) {
    // The message is printed by its length with %.*s, so exactly record.length bytes are written.
    std::fprintf(stderr, "[gl-debug] %s %.*s (%s:%d)\n", debug_level_name(record.level),
                 static_cast<int>(record.length), record.message, base_name(record.file), record.line);
}

DebugLogger& DebugLogger::instance() {
    static DebugLogger logger;
    // This runs on every access, so a minimum level set on the process-wide logger holds only
    // until the next instance() call.
    logger.set_min_level(kLevelInfo);
    return logger;
}

DebugLogger::DebugLogger() {
    // Every category starts enabled, and the standard-error sink is registered first, so it
    // receives each record before any sink added later.
    for (auto& flag : category_enabled_) flag.store(true);
    sinks_.push_back(std::make_unique<StderrDebugSink>());
}

bool DebugLogger::should_log(uint8_t level, uint8_t category) const {
    // A category at or above kCategoryCount never passes, rather than indexing past the flags.
    return level >= min_level_.load() && category < kCategoryCount && category_enabled_[category].load();
}

void DebugLogger::set_category_enabled(uint8_t category, bool on) {
    if (category < kCategoryCount) category_enabled_[category].store(on);
}

DebugLogSink* DebugLogger::add_sink(std::unique_ptr<DebugLogSink> sink) {
    std::lock_guard lock(mutex_);
    DebugLogSink* raw = sink.get();
    // A null sink is not stored, and null is returned.
    if (raw != nullptr) sinks_.push_back(std::move(sink));
    return raw;
}

std::unique_ptr<DebugLogSink> DebugLogger::remove_sink(DebugLogSink* sink) {
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->get() == sink) {
            std::unique_ptr<DebugLogSink> out = std::move(*it);
            sinks_.erase(it);
            return out;
        }
    }
    return nullptr;
}

size_t DebugLogger::sink_count() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

void DebugLogger::dispatch(const DebugLogRecord& record) {
    // Sinks run with the mutex held, so a sink that logged through the same logger would lock it
    // again.
    std::lock_guard lock(mutex_);
    for (const auto& sink : sinks_) sink->write(record);
}

void debug_vlog(DebugLogger& logger, uint8_t level, uint8_t category, const char* file, int32_t line,
                const char* format, va_list args) {
    // vformat_text cuts the text to kMessageCapacity; record.message points into it and stays
    // valid only until dispatch returns.
    const std::string text = vformat_text(kMessageCapacity, format, args);

    DebugLogRecord record;
    record.level = level;
    record.category = category;
    record.file = file;
    record.line = line;
    record.thread_hash = thread_hash();
    record.wall_ms = platform::wall_clock_ms();
    record.context = thread_debug_context();
    record.message = text.c_str();
    record.length = text.size();
    logger.dispatch(record);
}

void debug_log(DebugLogger& logger, uint8_t level, uint8_t category, const char* file, int32_t line, const char* format,
               ...) {
    va_list args;
    // va_end must follow debug_vlog, which consumes the argument list.
    va_start(args, format);
    debug_vlog(logger, level, category, file, line, format, args);
    va_end(args);
}

}  // namespace kelvane::debug
