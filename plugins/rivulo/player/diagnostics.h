#pragma once
#include <string>

#include "plugin_support/printf_format.h"

namespace kelvane::plugin::rivulo {

// Low-level player diagnostics go to standard error, not to the host log:
// they are written from the decode thread at rates the log is not meant for.
// Each line starts with "[media-player] " and ends with a line break.
void player_diag(const char* format, ...) KELVANE_PRINTF_FORMAT(1, 2);

// FFmpeg's text for an error code (av_strerror into a 64-byte buffer).
std::string av_error_text(int error);

}  // namespace kelvane::plugin::rivulo
