/*
 * Sorts an error code from opening an input with FFmpeg into the kind of failure the person can
 * act on: network faults are unreachable, time-outs are no_answer, HTTP errors are server_refused,
 * undecodable bytes are not_media, and any other code is other.
 */
#include "rivulo/player/media_open_error.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace kelvane::plugin::rivulo {

MediaOpenFailure open_failure_of(int averror) {
    switch (averror) {
        case AVERROR(ECONNREFUSED):
        case AVERROR(ECONNRESET):
        case AVERROR(EHOSTUNREACH):
        case AVERROR(ENETUNREACH):
        case AVERROR(ENETDOWN):
        // FFmpeg's TCP reports a host name it could not resolve as an I/O error.
        case AVERROR(EIO):
            return MediaOpenFailure::unreachable;
        case AVERROR(ETIMEDOUT):
            return MediaOpenFailure::no_answer;
        // Every HTTP status FFmpeg names maps to one kind, so which one it was survives only in
        // the error's detail text.
        case AVERROR_HTTP_BAD_REQUEST:
        case AVERROR_HTTP_UNAUTHORIZED:
        case AVERROR_HTTP_FORBIDDEN:
        case AVERROR_HTTP_NOT_FOUND:
        case AVERROR_HTTP_OTHER_4XX:
        case AVERROR_HTTP_SERVER_ERROR:
            return MediaOpenFailure::server_refused;
        case AVERROR_INVALIDDATA:
            return MediaOpenFailure::not_media;
        // Codes not listed here, including success or zero, all give other.
        default:
            return MediaOpenFailure::other;
    }
}

}  // namespace kelvane::plugin::rivulo
