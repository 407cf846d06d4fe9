/*
 * Converts levels to and from numbers and implements Logger. Each write first checks that there is
 * somewhere to write. It then builds the prefixed line, cut to the buffer, and hands it to the
 * sink if one is set, or else to the host entry for its level. The printf-style members format the
 * whole text and go through the same write.
 */
#include "plugin_support/logger.h"

#include <utility>

#include "plugin_support/format_text.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane {

LogLevel log_level_from_int(int level) {
    if (level == 0) return LogLevel::info;
    if (level == 1) return LogLevel::warn;
    // Any value other than 0 or 1, negative ones too, reads as error.
    return LogLevel::error;
}

int log_level_to_int(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return 0;
        case LogLevel::warn:
            return 1;
        case LogLevel::error:
            break;
    }
    return 2;
}

Logger::Logger(HostApi host, std::string source, size_t buffer_bytes)
    : host_(host), source_(std::move(source)), buffer_bytes_(buffer_bytes) {}

Logger::Logger(LogSink sink, size_t buffer_bytes) : sink_(std::move(sink)), buffer_bytes_(buffer_bytes) {}

// The copy keeps the same host or sink, and tags add up: sub("[a] ").sub("[b] ") puts "[a] [b] "
// before every line.
Logger Logger::sub(std::string_view tag) const {
    Logger child = *this;
    child.prefix_.append(tag);
    return child;
}

Logger Logger::with_buffer(size_t buffer_bytes) const {
    Logger copy = *this;
    copy.buffer_bytes_ = buffer_bytes;
    return copy;
}

std::string Logger::line(std::string_view text) const {
    std::string out;
    out.reserve(prefix_.size() + text.size());
    out.append(prefix_);
    out.append(text);
    // With a buffer of 8, "[ui] hello" keeps at most 7 bytes, "[ui] he", cut on a character
    // boundary. A buffer of 0 is kUnlimited and never reaches this line, so the minus one never
    // wraps.
    if (buffer_bytes_ != kUnlimited) out.resize(utf8_cut_length(out, buffer_bytes_ - 1));
    return out;
}

void Logger::write(LogLevel level, std::string_view text) const {
    // Tested before the line is built: a logger with nowhere to write costs nothing.
    if (!logs()) return;
    const std::string full = line(text);
    // The host entries are reached only by a logger with no sink.
    if (sink_) {
        sink_(level, full);
        return;
    }
    switch (level) {
        case LogLevel::info:
            host_.log_info(source_.c_str(), full.c_str());
            break;
        case LogLevel::warn:
            host_.log_warn(source_.c_str(), full.c_str());
            break;
        case LogLevel::error:
            host_.log_error(source_.c_str(), full.c_str());
            break;
    }
}

void Logger::vwritef(LogLevel level, const char* format, va_list args) const {
    if (!logs() || format == nullptr) return;
    // Formatted whole, then cut by write() together with the prefix.
    write(level, vformat_text(kAnyLength, format, args));
}

// va_start needs the function's own last named parameter, so this body is expanded inside each
// variadic member instead of living in a helper.
#define KELVANE_LOGGER_FORMAT(level) \
    va_list args;                    \
    va_start(args, format);          \
    vwritef(level, format, args);    \
    va_end(args)

void Logger::infof(const char* format, ...) const {
    KELVANE_LOGGER_FORMAT(LogLevel::info);
}
void Logger::warnf(const char* format, ...) const {
    KELVANE_LOGGER_FORMAT(LogLevel::warn);
}
void Logger::errorf(const char* format, ...) const {
    KELVANE_LOGGER_FORMAT(LogLevel::error);
}
void Logger::writef(LogLevel level, const char* format, ...) const {
    KELVANE_LOGGER_FORMAT(level);
}

#undef KELVANE_LOGGER_FORMAT

}  // namespace kelvane
