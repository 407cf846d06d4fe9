#include "rivulo/player/diagnostics.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

namespace kelvane::plugin::rivulo {

void player_diag(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line keeps lines of several players whole.
    std::fprintf(stderr, "[media-player] %s\n", line);
}

std::string av_error_text(int error) {
    char text[64] = {};
    if (av_strerror(error, text, sizeof text) < 0) std::snprintf(text, sizeof text, "error %d", error);
    return text;
}

}  // namespace kelvane::plugin::rivulo
