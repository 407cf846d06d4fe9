/*
 * Makes LogSink closures: one writing each prefixed line to standard error, the other handing the
 * numeric level and line to a callback.
 */
#include "plugin_support/log_sinks.h"

#include <cstdio>
#include <utility>

namespace kelvane {

LogSink stderr_log_sink(std::string prefix) {
    return [prefix = std::move(prefix)](LogLevel, const std::string& line) {
        std::string whole;
        whole.reserve(prefix.size() + line.size() + 1);
        // The whole line is built first so that one fwrite carries it.
        whole.append(prefix).append(line).push_back('\n');
        std::fwrite(whole.data(), 1, whole.size(), stderr);
    };
}

LogSink level_callback_sink(std::function<void(int level, const char* line)> callback) {
    if (!callback) return {};
    return [callback = std::move(callback)](LogLevel level, const std::string& line) {
        callback(log_level_to_int(level), line.c_str());
    };
}

}  // namespace kelvane
