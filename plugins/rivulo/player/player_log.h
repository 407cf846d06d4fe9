#pragma once
// The log the media player writes to: FFmpeg's own lines ("[ffmpeg] ...")
// and the player's ("[media-player] First video frame decoded ..."). The
// plug-in points it at its host log for as long as it runs (FfmpegLogRoute),
// so a person reads both in the host's log beside the session's lines; a
// player used without the plug-in (a test of its own) has no log here.
//
// Lines come from any thread (the decode threads, FFmpeg's own decoder
// threads, the workers that open inputs): the log set must accept every one
// of them, as the host's log does.
#include <optional>
#include <string_view>

#include "plugin_support/logger.h"

namespace kelvane::plugin::rivulo {

// Lines go to `log` from now on; nullopt: nowhere. Returns once no line is
// being written to the log set before, so what that one logged to may go.
void set_player_log(std::optional<Logger> log);

// Writes `line` (whole, without a line break) to the log set; false when none is.
bool write_player_log(LogLevel level, std::string_view line);

}  // namespace kelvane::plugin::rivulo
