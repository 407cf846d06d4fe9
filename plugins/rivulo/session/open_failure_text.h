#pragma once
// What the person reads when a link gives nothing to play: a stream that
// cannot be opened, a resolve with no playable variant, a stream that ended
// before anything played. The cause, the server it concerns (host and port
// only: a stream's address may carry signed tokens) and FFmpeg's own words.
#include <string>
#include <string_view>
#include <vector>

#include "rivulo/model/playback_records.h"
#include "rivulo/player/media_open_error.h"
#include "rivulo/player/unplayed_end.h"

namespace kelvane::plugin::rivulo {

// "could not connect to 127.0.0.1:9 (Connection refused)", "its format was
// not recognised (...)", "the server did not answer: ...": the cause behind
// "Failed to open media stream" for the stream at `url`.
std::string media_open_cause(const MediaOpenError& error, std::string_view url);

// Why none of the variants yt-dlp listed for a link can be played, to stand
// after "No playable variant found": none listed at all, only pictures
// without sound (which would need a second input), or none with an address.
std::string no_playable_variant_cause(const std::vector<StreamVariant>& variants);

// Why the stream at `url` ended before anything of it played, and what to
// do, to stand after "Playback failed: the stream ended before anything
// played": a server that does not allow seeking (and an MP4 that needs it),
// else that FFmpeg read nothing it could play, with FFmpeg's words.
std::string unplayed_end_cause(const UnplayedEnd& end, std::string_view url);

// "the file is cut short: ...": the cause of a stream that ends before the
// media its index names, and what to do.
extern const char* const kCutShort;

}  // namespace kelvane::plugin::rivulo
