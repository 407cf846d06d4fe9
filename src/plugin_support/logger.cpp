#include "plugin_support/logger.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "plugin_support/utf8_cut.h"

namespace kelvane {

LogLevel log_level_from_int(int level) {
    if (level == 0) return LogLevel::info;
    if (level == 1) return LogLevel::warn;
    return LogLevel::error;
}

Logger::Logger(HostApi host, std::string source, size_t buffer_bytes)
    : host_(host), source_(std::move(source)), buffer_bytes_(buffer_bytes) {}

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
    if (buffer_bytes_ != kUnlimited) out.resize(utf8_cut_length(out, buffer_bytes_ - 1));
    return out;
}

void Logger::write(LogLevel level, std::string_view text) const {
    // The entries are tested before the line is built: a host without logging costs nothing.
    const KelvaneHostTable* t = host_.table();
    if (t == nullptr) return;
    const std::string full = line(text);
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
    if (host_.table() == nullptr || format == nullptr) return;
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) return;
    // Formatted whole, then cut by write(), so a cut never splits a character.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    write(level, std::string_view(text.data(), static_cast<size_t>(needed)));
}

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
