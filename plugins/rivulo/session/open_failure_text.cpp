#include "rivulo/session/open_failure_text.h"

#include "rivulo/playback/failure_causes.h"

namespace kelvane::plugin::rivulo {
namespace {

std::string in_brackets(std::string_view detail) {
    return detail.empty() ? std::string() : " (" + std::string(detail) + ")";
}

constexpr const char* kNoMedia = ": the link does not lead to audio or video";

}  // namespace

std::string media_open_cause(const MediaOpenError& error, std::string_view url) {
    switch (error.kind) {
        case MediaOpenFailure::unreachable:
            return connect_failure_text(url, error.detail) + ". Check the link and your connection";
        case MediaOpenFailure::server_refused:
            return "the server at " + server_of(url) + " refused it" + in_brackets(error.detail);
        case MediaOpenFailure::not_media:
            return "its format was not recognised" + in_brackets(error.detail) + kNoMedia;
        case MediaOpenFailure::unreadable:
            return "its streams could not be read" + in_brackets(error.detail);
        case MediaOpenFailure::no_streams:
            return std::string("no audio or video found in it") + kNoMedia;
        case MediaOpenFailure::unplayable:
            return "none of its audio or video can be decoded here (no decoder for its format)";
        case MediaOpenFailure::no_audio_output:
            return "it holds audio only, and the host offers no audio output to play it on";
        case MediaOpenFailure::other:
            return error.detail.empty() ? std::string("FFmpeg gave no reason") : error.detail;
        case MediaOpenFailure::none:
            break;
    }
    return "FFmpeg gave no reason";
}

}  // namespace kelvane::plugin::rivulo
