#pragma once
#include <string>

#include "plugin_support/printf_format.h"

namespace kelvane::plugin::rivulo {

// The player's own lines ("[media-player] First video frame decoded ...")
// go where FFmpeg's lines go: to the plug-in's host log while it runs
// (player_log.h), to standard error for a player used without it.
void player_diag(const char* format, ...) KELVANE_PRINTF_FORMAT(1, 2);

// FFmpeg's text for an error code (av_strerror into a 64-byte buffer).
std::string av_error_text(int error);

}  // namespace kelvane::plugin::rivulo
