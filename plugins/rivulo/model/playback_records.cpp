/*
 * Names, parses and cycles the playback enumerations, and turns a chosen stream variant into what
 * the media player opens. The name functions return string literals, so their pointers stay valid
 * for the life of the program. parse_quality_policy reads back the names quality_policy_name
 * writes; "auto" reaches automatic only through the fallback that any unknown text takes.
 */
#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

const char* error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::resolve_tool_missing:
            return "resolve_tool_missing";
        case ErrorKind::resolve_failed:
            return "resolve_failed";
        case ErrorKind::unsupported_url:
            return "unsupported_url";
        case ErrorKind::authentication_required:
            return "authentication_required";
        case ErrorKind::rate_limited:
            return "rate_limited";
        case ErrorKind::network:
            return "network";
        case ErrorKind::expired_stream:
            return "expired_stream";
        case ErrorKind::playback_open_failed:
            return "playback_open_failed";
        case ErrorKind::playback_decode_failed:
            return "playback_decode_failed";
        case ErrorKind::cancelled:
            return "cancelled";
        case ErrorKind::none:
            break;
    }
    return "unknown";
}

const char* quality_policy_name(QualityPolicy policy) {
    switch (policy) {
        case QualityPolicy::best:
            return "best";
        case QualityPolicy::p1080:
            return "1080p";
        case QualityPolicy::p720:
            return "720p";
        case QualityPolicy::audio:
            return "audio";
        case QualityPolicy::automatic:
            break;
    }
    return "auto";
}

QualityPolicy parse_quality_policy(const std::string& text) {
    if (text == "best") return QualityPolicy::best;
    if (text == "1080p") return QualityPolicy::p1080;
    if (text == "720p") return QualityPolicy::p720;
    if (text == "audio") return QualityPolicy::audio;
    return QualityPolicy::automatic;
}

QualityPolicy next_quality_policy(QualityPolicy policy) {
    switch (policy) {
        case QualityPolicy::automatic:
        case QualityPolicy::best:
            return QualityPolicy::p1080;
        case QualityPolicy::p1080:
            return QualityPolicy::p720;
        case QualityPolicy::p720:
            return QualityPolicy::audio;
        // Audio wraps to automatic, so repeated calls cycle through p1080, p720, audio and
        // automatic; best is never returned, only left.
        case QualityPolicy::audio:
            break;
    }
    return QualityPolicy::automatic;
}

// Only the two fixed-height policies give a height; every other policy gives 0.
int32_t quality_target_height(QualityPolicy policy) {
    if (policy == QualityPolicy::p1080) return 1080;
    if (policy == QualityPolicy::p720) return 720;
    return 0;
}

const char* refresh_reason_name(RefreshReason reason) {
    switch (reason) {
        case RefreshReason::manual:
            return "manual";
        case RefreshReason::expiry:
            return "expiry";
        case RefreshReason::playback_failure:
            return "playback_failure";
        case RefreshReason::resolve_retry:
            return "resolve_retry";
    }
    // Reached only by values outside the enumeration, since every named reason returns above.
    return "unknown";
}

MediaOpenRequest make_media_open_request(const StreamVariant& variant, const std::string& title) {
    MediaOpenRequest request;
    // A variant with both a manifest and a direct address opens the manifest; the direct address
    // is used only when the manifest is empty.
    if (!variant.manifest_url.empty()) {
        request.url = variant.manifest_url;
    } else if (!variant.url.empty()) {
        request.url = variant.url;
    } else {
        // When all three are empty, the request's url stays empty.
        request.url = variant.fallback_url;
    }
    // The request headers are copied whole; the title comes from the caller rather than the
    // variant.
    request.user_agent = variant.user_agent;
    request.referer = variant.referer;
    request.cookies = variant.cookies;
    request.headers = variant.headers;
    request.is_live = variant.is_live;
    request.title = title;
    request.width = variant.width;
    request.height = variant.height;
    // The fps, ids, label and the audio-only and dual-input flags are not carried into the
    // request.
    request.tbr = variant.tbr;
    return request;
}

}  // namespace kelvane::plugin::rivulo
