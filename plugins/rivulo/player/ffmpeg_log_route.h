#pragma once
// FFmpeg writes its own lines (a connection refused, a file it cannot read)
// through av_log, to standard error unless told otherwise: in a terminal they
// land raw in the middle of the person's screen. While a route stands, its
// warnings and errors go to the plug-in's log instead, a whole line at a time
// ("[ffmpeg] tcp: Connection to tcp://127.0.0.1:9 failed: Connection
// refused"), each line cut to the log's length and its addresses written as
// the log writes addresses. What FFmpeg says below a warning (every segment a
// live stream opens, named by its signed address) goes nowhere.
//
// FFmpeg keeps one log callback for the whole process and calls it on any
// thread (the decode threads, its own decoder threads, the workers that open
// inputs); the log the route holds must accept every one of them.
// The player's own lines ("[media-player] First video frame decoded ...") go
// to the same log while the route stands (player_log.h).
#include "plugin_support/logger.h"

namespace kelvane::plugin::rivulo {

class FfmpegLogRoute {
public:
    // FFmpeg's lines and the player's go to `log` from now on (a route made
    // before is replaced).
    explicit FfmpegLogRoute(Logger log);
    // FFmpeg's own callback again; returns once no line is being written
    // through the route, so what it logged to may go.
    ~FfmpegLogRoute();
    FfmpegLogRoute(const FfmpegLogRoute&) = delete;
    FfmpegLogRoute& operator=(const FfmpegLogRoute&) = delete;
};

}  // namespace kelvane::plugin::rivulo
