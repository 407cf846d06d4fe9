#pragma once
// Log lines to the host with the plug-in's name as source, at three levels.
// Sub-components get a sub-logger that puts their tag before every line
// ("[resolver] "); a logger may cut its lines to a fixed buffer size, as the
// plug-ins that format into one do. A logger made with a sink hands its lines
// to that instead of the host (a service's callback, standard error), so every
// printf-style line of the plug-ins is formatted and cut in one place.
// Immutable once made, so one logger may be used from several threads (the
// host's log entries accept any thread; a sink must too).

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"
#include "plugin_support/printf_format.h"

namespace kelvane {

enum class LogLevel : uint8_t { info, warn, error };

// The levels of a service logger callback: 0 info, 1 warning, any other value error.
LogLevel log_level_from_int(int level);
// The other way: 0, 1 or 2.
int log_level_to_int(LogLevel level);

// Where a sink logger's whole lines go (prefix added, already cut).
using LogSink = std::function<void(LogLevel level, const std::string& line)>;

class Logger {
public:
    static constexpr size_t kUnlimited = 0;

    Logger() = default;  // logs nothing
    // `buffer_bytes` as a C buffer counts it: lines keep at most buffer_bytes - 1
    // bytes (prefix included), cut on a character boundary. kUnlimited: any length.
    Logger(HostApi host, std::string source, size_t buffer_bytes = kUnlimited);
    // Lines go to `sink` (none: nothing is logged), cut as above.
    explicit Logger(LogSink sink, size_t buffer_bytes = kUnlimited);

    // A logger that puts `tag` after this one's prefix: sub("[search] ").
    Logger sub(std::string_view tag) const;
    Logger with_buffer(size_t buffer_bytes) const;

    void info(std::string_view text) const { write(LogLevel::info, text); }
    void warn(std::string_view text) const { write(LogLevel::warn, text); }
    void error(std::string_view text) const { write(LogLevel::error, text); }
    void write(LogLevel level, std::string_view text) const;

    void infof(const char* format, ...) const KELVANE_PRINTF_FORMAT(2, 3);
    void warnf(const char* format, ...) const KELVANE_PRINTF_FORMAT(2, 3);
    void errorf(const char* format, ...) const KELVANE_PRINTF_FORMAT(2, 3);
    void writef(LogLevel level, const char* format, ...) const KELVANE_PRINTF_FORMAT(3, 4);
    void vwritef(LogLevel level, const char* format, va_list args) const KELVANE_PRINTF_FORMAT(3, 0);

    // The whole line as it would be sent (prefix, then text, cut to the buffer).
    std::string line(std::string_view text) const;

    const HostApi& host() const { return host_; }  // empty for a sink logger
    const std::string& source() const { return source_; }
    const std::string& prefix() const { return prefix_; }
    size_t buffer_bytes() const { return buffer_bytes_; }

private:
    bool logs() const { return sink_ ? true : host_.table() != nullptr; }

    HostApi host_;
    LogSink sink_;
    std::string source_;
    std::string prefix_;
    size_t buffer_bytes_ = kUnlimited;
};

}  // namespace kelvane
