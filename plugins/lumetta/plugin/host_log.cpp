#include "lumetta/plugin/host_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::lumetta {

void log_line(KelvaneHost* host, LogLevel level, size_t capacity, const char* format, ...) {
    // Formatted whole first, then cut on a character boundary: a path or a
    // driver's message cut inside a character would not be UTF-8 any more.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> whole(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(whole.data(), whole.size(), format, again);
    va_end(again);
    std::vector<char> text(capacity > 0 ? capacity : 1, '\0');
    utf8_copy_to_buffer(std::string_view(whole.data()), text.data(), text.size());

    const KelvaneHostTable& t = *host->table;
    switch (level) {
        case LogLevel::info:
            t.log_info(host, kPluginName, text.data());
            break;
        case LogLevel::warning:
            t.log_warn(host, kPluginName, text.data());
            break;
        case LogLevel::error:
            t.log_error(host, kPluginName, text.data());
            break;
    }
}

}  // namespace kelvane::plugin::lumetta
