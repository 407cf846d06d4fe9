/*
 * Writes the player's formatted lines to the player log, or to standard error when that write
 * fails. Also gives FFmpeg's text for an error code.
 */
#include "rivulo/player/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "plugin_support/log_sinks.h"
#include "rivulo/player/player_log.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kelvane::plugin::rivulo {

void player_diag(const char* format, ...) {
    // Lines keep the 1024-byte cut the prefix is put before.
    static const LogSink to_stderr = stderr_log_sink("[media-player] ");
    // Built once on the first call and shared by every later call.
    static const Logger diagnostics(
        [](LogLevel level, const std::string& line) {
            if (!write_player_log(level, "[media-player] " + line)) to_stderr(level, line);
        },
        1024);
    va_list args;
    va_start(args, format);
    diagnostics.vwritef(LogLevel::info, format, args);
    va_end(args);
}

std::string av_error_text(int error) {
    char text[64] = {};
    // An unknown code still yields a line, such as "error -5".
    if (av_strerror(error, text, sizeof text) < 0) std::snprintf(text, sizeof text, "error %d", error);
    return text;
}

}  // namespace kelvane::plugin::rivulo
