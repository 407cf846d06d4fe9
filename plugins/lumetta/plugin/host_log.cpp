#include "lumetta/plugin/host_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "lumetta/plugin/plugin_info.h"

namespace kelvane::plugin::lumetta {

void log_line(KelvaneHost* host, LogLevel level, size_t capacity, const char* format, ...) {
    char text[512];
    size_t size = std::clamp<size_t>(capacity, 1, sizeof text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, size, format, args);
    va_end(args);
    const KelvaneHostTable& t = *host->table;
    switch (level) {
        case LogLevel::info:
            t.log_info(host, kPluginName, text);
            break;
        case LogLevel::warning:
            t.log_warn(host, kPluginName, text);
            break;
        case LogLevel::error:
            t.log_error(host, kPluginName, text);
            break;
    }
}

}  // namespace kelvane::plugin::lumetta
