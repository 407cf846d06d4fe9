#include "rivulo/player/ffmpeg_log_route.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "plugin_support/printf_format.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/player/player_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kelvane::plugin::rivulo {
namespace {

// One log line's worth: a longer FFmpeg line is written in pieces of this.
constexpr size_t kLineBytes = 1024;
constexpr size_t kNameBytes = 64;

// The line a thread is putting together: FFmpeg may write one line in several
// calls. Plain data, so that threads FFmpeg makes and ends leave nothing to destroy.
struct PendingLine {
    char text[kLineBytes];
    size_t length;
    char name[kNameBytes];  // who wrote it, as FFmpeg names the context
    int level;
};
thread_local PendingLine pending = {};

LogLevel level_of(int av_level) {
    return av_level <= AV_LOG_ERROR ? LogLevel::error : LogLevel::warn;
}

void write_pending() {
    std::string line = "[ffmpeg] ";
    if (pending.name[0] != '\0') {
        line += pending.name;
        line += ": ";
    }
    std::string_view text(pending.text, pending.length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    line += loggable_text(text);
    pending.length = 0;
    pending.name[0] = '\0';
    (void)write_player_log(level_of(pending.level), line);
}

void start_line(void* context, int level) {
    pending.level = level;
    pending.name[0] = '\0';
    const AVClass* const* cls = context != nullptr ? static_cast<const AVClass* const*>(context) : nullptr;
    if (cls != nullptr && *cls != nullptr && (*cls)->item_name != nullptr) {
        if (const char* name = (*cls)->item_name(context)) std::snprintf(pending.name, kNameBytes, "%s", name);
    }
}

void on_ffmpeg_line(void* context, int level, const char* format, va_list args) KELVANE_PRINTF_FORMAT(3, 0);
void on_ffmpeg_line(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || level > av_log_get_level() || format == nullptr) return;
    char piece[kLineBytes];
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(piece, sizeof piece, format, copy);
    va_end(copy);
    if (written <= 0) return;
    if (pending.length == 0) start_line(context, level);
    if (level < pending.level) pending.level = level;
    const size_t length = std::strlen(piece);
    for (size_t i = 0; i < length; ++i) {
        pending.text[pending.length++] = piece[i];
        if (piece[i] == '\n' || pending.length == kLineBytes) write_pending();
    }
}

}  // namespace

FfmpegLogRoute::FfmpegLogRoute(Logger log) {
    set_player_log(std::move(log));
    av_log_set_callback(&on_ffmpeg_line);
}

FfmpegLogRoute::~FfmpegLogRoute() {
    av_log_set_callback(&av_log_default_callback);
    set_player_log(std::nullopt);
}

}  // namespace kelvane::plugin::rivulo
