#pragma once
// Where the media player's open of an input stands, and why one failed,
// sorted by what the person can do about it, with FFmpeg's own text for the
// detail. The words around it are the session's (it knows the address and
// what the person sees).
#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

enum class MediaOpenFailure : uint8_t {
    none = 0,
    unreachable,      // no connection to the server (refused, no route, name unknown)
    no_answer,        // timed out: nothing (or not enough to play) came before the open's time ran out
    needs_seeking,    // an MP4 whose index comes after its media, from an input that cannot seek
    index_missing,    // an MP4 whose index was not found (FFmpeg: "moov atom not found"): cut before it
    server_refused,   // the server answered with an HTTP error
    not_media,        // the bytes are of no format FFmpeg recognises
    unreadable,       // a format was recognised, but its streams could not be read
    no_streams,       // the input holds neither audio nor video
    unplayable,       // it holds audio or video, but none of it can be decoded here
    no_audio_output,  // audio only, and the host offers no audio output to play it on
    other,
};

// Where the open begun last stands, as the player's poll finds it.
enum class OpenProgress : uint8_t {
    none,     // no open under way, and none ended since the last poll
    opening,  // its worker is still at it
    opened,   // the input is open and stopped: play() starts it
    failed,   // the error says why
};

struct MediaOpenError {
    MediaOpenFailure kind = MediaOpenFailure::none;
    std::string detail;  // FFmpeg's text for the error, when it gave one
};

// The kind of an error code of avformat_open_input (an AVERROR value).
MediaOpenFailure open_failure_of(int averror);

}  // namespace kelvane::plugin::rivulo
