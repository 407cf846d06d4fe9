#pragma once
// What the person reads when a stream cannot be opened: the cause, the
// server it concerns (host and port only: a stream's address may carry
// signed tokens) and FFmpeg's own words.
#include <string>
#include <string_view>

#include "rivulo/player/media_open_error.h"

namespace kelvane::plugin::rivulo {

// "could not connect to 127.0.0.1:9 (Connection refused)", "its format was
// not recognised (...)": the cause behind "Failed to open media stream" for
// the stream at `url`.
std::string media_open_cause(const MediaOpenError& error, std::string_view url);

}  // namespace kelvane::plugin::rivulo
