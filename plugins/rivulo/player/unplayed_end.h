#pragma once
// What the player knows of an input that ended before any of it was seen or
// heard, for the words that say why (the session's).
#include <string>

namespace kelvane::plugin::rivulo {

struct UnplayedEnd {
    bool seekable = true;      // it could jump back: a file, or a server taking range requests
    bool mp4_family = false;   // MP4 or QuickTime, whose index may come after the media
    bool cut_short = false;    // its index names media past its end
    std::string unread_video;  // why a video stream in it could not be read; empty when none was unread
    std::string read_error;    // FFmpeg's words when the reading broke off; empty at a plain end
};

}  // namespace kelvane::plugin::rivulo
